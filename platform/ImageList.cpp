// Image lists over the platform's icons, with their stream form. Handles are looked up in a
// table of live lists so a stale handle is refused.
#include "platform/ImageList.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/IconInternal.h"

struct TvImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  std::vector<tv_icon::Icon> images;
};

namespace {

constexpr char kMagic[4] = {'T', 'V', 'I', 'L'};
constexpr WORD kVersion = 1;
constexpr DWORD kMaxImages = 4096;

std::mutex& ListMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HIMAGELIST, std::unique_ptr<TvImageList>>& LiveLists() {
  static std::map<HIMAGELIST, std::unique_ptr<TvImageList>> lists;
  return lists;
}

// Runs fn on the live list under the lock; false for a handle that is none.
template <class Fn>
bool WithList(HIMAGELIST handle, Fn&& fn) {
  std::lock_guard<std::mutex> guard(ListMutex());
  auto it = LiveLists().find(handle);
  if (it == LiveLists().end()) return false;
  fn(*it->second);
  return true;
}

bool ValidSide(int side) { return side >= 1 && side <= tv_icon::kMaxIconSide; }

class Writer {
 public:
  explicit Writer(IStream* stream) : m_stream(stream) {}
  void Bytes(const void* data, size_t size) {
    if (!m_ok || size == 0) return;
    ULONG written = 0;
    m_ok = SUCCEEDED(m_stream->Write(data, static_cast<ULONG>(size), &written)) && written == size;
  }
  void U16(WORD v) {
    BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
    Bytes(b, 2);
  }
  void U32(DWORD v) {
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Bytes(b, 4);
  }
  bool Ok() const { return m_ok; }

 private:
  IStream* m_stream;
  bool m_ok = true;
};

class Reader {
 public:
  explicit Reader(IStream* stream) : m_stream(stream) {}
  bool Bytes(void* data, size_t size) {
    if (!m_ok) return false;
    ULONG read = 0;
    m_ok = SUCCEEDED(m_stream->Read(data, static_cast<ULONG>(size), &read)) && read == size;
    return m_ok;
  }
  bool U16(WORD& v) {
    BYTE b[2];
    if (!Bytes(b, 2)) return false;
    v = WORD(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(DWORD& v) {
    BYTE b[4];
    if (!Bytes(b, 4)) return false;
    v = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    return true;
  }

 private:
  IStream* m_stream;
  bool m_ok = true;
};

bool ReadImage(Reader& in, int cx, int cy, tv_icon::Icon& icon) {
  size_t count = static_cast<size_t>(cx) * cy;
  icon.width = cx;
  icon.height = cy;
  icon.pixels.resize(count);
  icon.mask.resize(count);
  for (DWORD& pixel : icon.pixels)
    if (!in.U32(pixel)) return false;
  if (!in.Bytes(icon.mask.data(), count)) return false;
  for (BYTE& m : icon.mask) m = m ? 1 : 0;
  return true;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int /*grow*/) {
  if (!ValidSide(cx) || !ValidSide(cy)) return nullptr;
  auto list = std::unique_ptr<TvImageList>(new (std::nothrow) TvImageList);
  if (!list) return nullptr;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  if (initial > 0 && static_cast<DWORD>(initial) <= kMaxImages) list->images.reserve(initial);
  HIMAGELIST handle = list.get();
  std::lock_guard<std::mutex> guard(ListMutex());
  LiveLists()[handle] = std::move(list);
  return handle;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  std::unique_ptr<TvImageList> gone;
  std::lock_guard<std::mutex> guard(ListMutex());
  auto it = LiveLists().find(list);
  if (it == LiveLists().end()) return FALSE;
  gone = std::move(it->second);
  LiveLists().erase(it);
  return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  tv_icon::Icon source;
  if (!tv_icon::CopyOf(icon, source)) return -1;
  int result = -1;
  WithList(list, [&](TvImageList& l) {
    tv_icon::Icon image = tv_icon::Scaled(source, l.cx, l.cy);
    if (index == -1) {
      if (l.images.size() >= kMaxImages) return;
      l.images.push_back(std::move(image));
      result = static_cast<int>(l.images.size()) - 1;
    } else if (index >= 0 && static_cast<size_t>(index) < l.images.size()) {
      l.images[index] = std::move(image);
      result = index;
    }
  });
  return result;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  int count = 0;
  WithList(list, [&](TvImageList& l) { count = static_cast<int>(l.images.size()); });
  return count;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!cx || !cy) return FALSE;
  return WithList(list, [&](TvImageList& l) {
    *cx = l.cx;
    *cy = l.cy;
  });
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT /*flags*/) {
  tv_icon::Icon copy;
  bool found = false;
  WithList(list, [&](TvImageList& l) {
    if (index < 0 || static_cast<size_t>(index) >= l.images.size()) return;
    copy = l.images[index];
    found = true;
  });
  return found ? tv_icon::Adopt(std::move(copy)) : nullptr;
}

BOOL ImageList_Write(HIMAGELIST list, IStream* stream) {
  if (!stream) return FALSE;
  TvImageList copy;
  if (!WithList(list, [&](TvImageList& l) { copy = l; })) return FALSE;
  Writer out(stream);
  out.Bytes(kMagic, sizeof kMagic);
  out.U16(kVersion);
  out.U16(static_cast<WORD>(copy.flags));
  out.U32(static_cast<DWORD>(copy.cx));
  out.U32(static_cast<DWORD>(copy.cy));
  out.U32(static_cast<DWORD>(copy.images.size()));
  for (const tv_icon::Icon& image : copy.images) {
    for (DWORD pixel : image.pixels) out.U32(pixel);
    out.Bytes(image.mask.data(), image.mask.size());
  }
  return out.Ok() ? TRUE : FALSE;
}

HIMAGELIST ImageList_Read(IStream* stream) {
  if (!stream) return nullptr;
  Reader in(stream);
  char magic[4];
  WORD version = 0, flags = 0;
  DWORD cx = 0, cy = 0, count = 0;
  if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    return nullptr;
  if (!in.U16(version) || version != kVersion || !in.U16(flags)) return nullptr;
  if (!in.U32(cx) || !in.U32(cy) || !in.U32(count)) return nullptr;
  if (!ValidSide(static_cast<int>(cx)) || !ValidSide(static_cast<int>(cy)) || cx > 256 ||
      cy > 256 || count > kMaxImages)
    return nullptr;
  std::vector<tv_icon::Icon> images;
  // Images are read one at a time, so a count the data does not back allocates little.
  for (DWORD i = 0; i < count; ++i) {
    tv_icon::Icon image;
    if (!ReadImage(in, static_cast<int>(cx), static_cast<int>(cy), image)) return nullptr;
    images.push_back(std::move(image));
  }
  HIMAGELIST list = ImageList_Create(static_cast<int>(cx), static_cast<int>(cy), flags, 0, 1);
  if (!list) return nullptr;
  WithList(list, [&](TvImageList& l) { l.images = std::move(images); });
  return list;
}
