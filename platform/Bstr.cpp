// BSTR allocation: one heap block holding the 32-bit byte length, the text and a terminating
// NUL, with the BSTR pointing just past the length. Every Sys* function accepts a null BSTR as
// the empty text.
#include "platform/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Distance from the start of the heap block to the text; allocation, length reads and freeing all
// rely on it.
constexpr size_t kPrefix = sizeof(uint32_t);
// Room for a wide NUL after the text even when the byte length is odd.
constexpr size_t kSuffix = 3;
// Keeps prefix, text and suffix together within 32 bits: the limit is 0xFFFFFFF0 bytes, and adding
// 4 and 3 gives 0xFFFFFFF7 without wrapping.
constexpr uint32_t kMaxBytes = 0xFFFFFFFFu - kPrefix - kSuffix - 8;

// Needs a non-null BSTR made by this allocator; callers test for null first.
char* BlockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefix; }

uint32_t StoredBytes(BSTR text) {
  uint32_t bytes;
  std::memcpy(&bytes, BlockOf(text), sizeof bytes);
  return bytes;
}

// A new BSTR of `bytes` bytes, copied from `source` (zero-filled when null).
BSTR AllocateBytes(const void* source, uint32_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + kSuffix));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  if (source)
    std::memcpy(block + kPrefix, source, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  // With 3 bytes of text, offsets 3 to 5 become zero, so the aligned unit at 4 is a full NUL; two
  // zero bytes would cover only half of it.
  std::memset(block + kPrefix + bytes, 0, kSuffix);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

BSTR AllocateUnits(const OLECHAR* text, UINT length) {
  // Tested before the multiplication, since a length of 0x80000000 would double to 0 in 32 bits
  // and yield an empty string.
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(text, length * static_cast<uint32_t>(sizeof(OLECHAR)));
}

}  // namespace

size_t OleStrLen(const OLECHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

BSTR SysAllocString(const OLECHAR* text) {
  // Null stays null, while an empty text gets a real block of length zero.
  if (!text) return nullptr;
  size_t length = OleStrLen(text);
  // Checked while still a size_t; the cast to UINT could otherwise cut a huge length down to a
  // small one.
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocateUnits(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) { return AllocateUnits(text, length); }

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocateBytes(bytes, length); }

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  // Allocate before freeing: text may point into the old string.
  BSTR fresh = AllocateUnits(text, length);
  if (!fresh) return FALSE;
  // The old value may be null but must not be uninitialised, because it is freed here.
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  // The target ends up as an allocated empty string, not as null.
  if (!text) return SysReAllocStringLen(target, u"", 0);
  size_t length = OleStrLen(text);
  if (length > kMaxBytes / sizeof(OLECHAR)) return FALSE;
  return SysReAllocStringLen(target, text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
  // The heap knows the block by its start, so the text pointer itself must never go to free.
  if (text) std::free(BlockOf(text));
}

// Integer division drops an odd last byte: 5 stored bytes count as 2 units.
UINT SysStringLen(BSTR text) { return text ? StoredBytes(text) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? StoredBytes(text) : 0; }

BSTR SysAllocStringU16(const std::u16string& text) {
  if (text.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocateUnits(text.data(), static_cast<UINT>(text.size()));
}

std::u16string BstrToU16(BSTR text) {
  if (!text) return {};
  return std::u16string(text, SysStringLen(text));
}

BSTR BstrFromMultiByte(LPCSTR text, int length, UINT codePage) {
  if (!text) return nullptr;
  // An explicit count keeps the terminator out of the conversion; passing -1 on would include it
  // in the result.
  if (length < 0) length = static_cast<int>(std::strlen(text));
  // The conversion call treats a zero length as an error, so empty text is answered here with an
  // allocated empty BSTR.
  if (length == 0) return SysAllocStringLen(nullptr, 0);
  // The first call only measures; the second fills a BSTR of exactly that many units.
  int units = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  if (units <= 0) return nullptr;
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (!result) return nullptr;
  // The stored length is already fixed, so a different count would leave it wrong and the string
  // is discarded.
  if (MultiByteToWideChar(codePage, 0, text, length, result, units) != units) {
    SysFreeString(result);
    return nullptr;
  }
  return result;
}

std::string BstrToMultiByte(BSTR text, UINT codePage) {
  UINT units = SysStringLen(text);
  if (units == 0) return {};
  int count = static_cast<int>(units);
  // Measures first, as in the other direction. Failure gives an empty string, which callers can't
  // tell from empty text.
  int bytes = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  int written = WideCharToMultiByte(codePage, 0, text, count, out.data(), bytes, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}
