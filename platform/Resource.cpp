// Module resource tables, LoadStringA and the icons LoadImageA makes from icon groups. Icon
// handles are looked up in a table of live icons, so a stale or foreign handle is refused
// instead of being read.
#include "platform/Resource.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/IconInternal.h"
#include "platform/Module.h"
#include "platform/SystemMetrics.h"

namespace {

// Keeps two process-wide maps, module handle to resource table and icon handle to owned pixel
// data, each behind its own mutex. String and icon loads look up the module's table under the
// first lock, then walk it after that lock is released, so a table must outlive any load still
// reading it. An icon load picks one image of the group, turns its palette indices into colours
// and a 0/1 mask, scales that and hands it to the live icon map. That map owns the icon until it
// is destroyed.
std::mutex& ResourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HMODULE, const TvModuleResources*>& Tables() {
  static std::map<HMODULE, const TvModuleResources*> tables;
  return tables;
}

// Registering, unregistering and lookup all pass through here, so a null module meets the same map
// key in each.
HMODULE Normalised(HMODULE module) { return module ? module : GetModuleOfAddress(nullptr); }

const TvModuleResources* TableOf(HMODULE module) {
  std::lock_guard<std::mutex> guard(ResourceMutex());
  auto it = Tables().find(Normalised(module));
  return it == Tables().end() ? nullptr : it->second;
}

std::mutex& IconMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HICON, std::unique_ptr<tv_icon::Icon>>& LiveIcons() {
  static std::map<HICON, std::unique_ptr<tv_icon::Icon>> icons;
  return icons;
}

tv_icon::Icon FromImage(const TvIconResource& group, const TvIconImage& image) {
  tv_icon::Icon icon;
  icon.width = image.width;
  icon.height = image.height;
  size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  icon.pixels.resize(count);
  icon.mask.resize(count);
  for (size_t i = 0; i < count; ++i) {
    BYTE index = image.pixels[i];
    // The palette holds 16 colours, so an index of 16 or more is masked out instead of being read
    // past its end. Index 3 gives palette[3] with mask 0; index 16 gives pixel 0 with mask 1.
    bool transparent = index == kTvTransparentPixel || index >= 16;
    icon.mask[i] = transparent ? 1 : 0;
    icon.pixels[i] = transparent ? 0 : group.palette[index];
  }
  return icon;
}

// The image of the group whose size is nearest the request (exact first).
const TvIconImage* NearestImage(const TvIconResource& group, LONG cx, LONG cy) {
  const TvIconImage* best = nullptr;
  LONG bestDistance = 0;
  for (UINT i = 0; i < group.imageCount; ++i) {
    const TvIconImage& image = group.images[i];
    LONG distance = std::abs(image.width - cx) + std::abs(image.height - cy);
    // Strictly less keeps the earlier image on a tie: for a 32x32 request, 16x16 and 48x48 both
    // lie at distance 32, and the one listed first wins.
    if (!best || distance < bestDistance) {
      best = &image;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

namespace tv_icon {

HICON Adopt(Icon&& icon) {
  auto owned = std::unique_ptr<Icon>(new (std::nothrow) Icon(std::move(icon)));
  if (!owned) return nullptr;
  // The handle is the icon's own address, taken before the move below empties owned.
  HICON handle = owned.get();
  std::lock_guard<std::mutex> guard(IconMutex());
  LiveIcons()[handle] = std::move(owned);
  return handle;
}

// Copies under the lock, so a DestroyIcon on another thread cannot free the pixels midway. On
// false, out is left untouched.
bool CopyOf(HICON handle, Icon& out) {
  std::lock_guard<std::mutex> guard(IconMutex());
  auto it = LiveIcons().find(handle);
  if (it == LiveIcons().end()) return false;
  out = *it->second;
  return true;
}

Icon Scaled(const Icon& icon, LONG width, LONG height) {
  if (icon.width == width && icon.height == height) return icon;
  Icon out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  out.mask.resize(out.pixels.size());
  for (LONG y = 0; y < height; ++y) {
    // Integer division rounds down, so the source row stays below icon.height. From 16 rows to 32,
    // rows 0 and 1 read row 0, and row 31 reads row 15.
    LONG sy = y * icon.height / height;
    for (LONG x = 0; x < width; ++x) {
      LONG sx = x * icon.width / width;
      size_t from = static_cast<size_t>(sy) * icon.width + sx;
      size_t to = static_cast<size_t>(y) * width + x;
      out.pixels[to] = icon.pixels[from];
      out.mask[to] = icon.mask[from];
    }
  }
  return out;
}

}  // namespace tv_icon

BOOL TvRegisterModuleResources(HMODULE module, const TvModuleResources* table) {
  if (!table) return FALSE;
  std::lock_guard<std::mutex> guard(ResourceMutex());
  Tables()[Normalised(module)] = table;
  return TRUE;
}

void TvUnregisterModuleResources(HMODULE module) {
  std::lock_guard<std::mutex> guard(ResourceMutex());
  Tables().erase(Normalised(module));
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int cchBufferMax) {
  if (!buffer || cchBufferMax < 1) return 0;
  buffer[0] = '\0';
  const TvModuleResources* table = TableOf(instance);
  if (!table) return 0;
  for (UINT i = 0; i < table->stringCount; ++i) {
    const TvStringResource& entry = table->strings[i];
    // An entry with the right id but null text is passed over, and a later one with that id can
    // still match.
    if (entry.id != id || !entry.text) continue;
    size_t length = std::strlen(entry.text);
    size_t room = static_cast<size_t>(cchBufferMax) - 1;
    // Longer text is cut, not refused: "Hello" with cchBufferMax 4 gives "Hel" and returns 3.
    if (length > room) length = room;
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || !IS_INTRESOURCE(name)) return nullptr;
  if (cx < 0 || cy < 0 || cx > tv_icon::kMaxIconSide || cy > tv_icon::kMaxIconSide) return nullptr;
  UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  const TvModuleResources* table = TableOf(instance);
  if (!table) return nullptr;
  for (UINT i = 0; i < table->iconCount; ++i) {
    const TvIconResource& group = table->icons[i];
    // Skipping groups without images or palette keeps images[0] valid below and NearestImage from
    // returning null.
    if (group.id != id || group.imageCount == 0 || !group.palette) continue;
    // Each side is settled on its own: cx 0 and cy 48 with a 32x32 first image ask for 32x48.
    if (cx == 0)
      cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : group.images[0].width;
    if (cy == 0)
      cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : group.images[0].height;
    const TvIconImage* image = NearestImage(group, cx, cy);
    tv_icon::Icon icon = tv_icon::Scaled(FromImage(group, *image), cx, cy);
    return tv_icon::Adopt(std::move(icon));
  }
  return nullptr;
}

HICON TvCreateIcon(LONG width, LONG height, const DWORD* pixels, const BYTE* mask) {
  if (!pixels || !mask || width < 1 || height < 1 || width > tv_icon::kMaxIconSide ||
      height > tv_icon::kMaxIconSide)
    return nullptr;
  tv_icon::Icon icon;
  icon.width = width;
  icon.height = height;
  size_t count = static_cast<size_t>(width) * height;
  icon.pixels.assign(pixels, pixels + count);
  icon.mask.resize(count);
  // Any non-zero mask byte becomes 1, the form FromImage also produces. Colours under transparent
  // pixels are kept here, whereas FromImage sets them to 0.
  for (size_t i = 0; i < count; ++i) icon.mask[i] = mask[i] ? 1 : 0;
  return tv_icon::Adopt(std::move(icon));
}

BOOL DestroyIcon(HICON icon) {
  // Declared before the guard, so it is destroyed after it, and the icon's memory is freed once
  // the lock is released.
  std::unique_ptr<tv_icon::Icon> gone;
  std::lock_guard<std::mutex> guard(IconMutex());
  auto it = LiveIcons().find(icon);
  if (it == LiveIcons().end()) return FALSE;
  gone = std::move(it->second);
  LiveIcons().erase(it);
  return TRUE;
}

BOOL TvGetIconBits(HICON icon, LONG* width, LONG* height, std::vector<DWORD>* pixels,
                   std::vector<BYTE>* mask) {
  // The vectors belong to this private copy, so moving them out leaves the live icon intact.
  tv_icon::Icon copy;
  if (!tv_icon::CopyOf(icon, copy)) return FALSE;
  if (width) *width = copy.width;
  if (height) *height = copy.height;
  if (pixels) *pixels = std::move(copy.pixels);
  if (mask) *mask = std::move(copy.mask);
  return TRUE;
}
