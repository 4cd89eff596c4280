// Windows-1252, built in: the five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D)
// map to the C1 controls of the same value, so every byte survives a trip through UTF-16.
#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

// Bytes 0x80-0x9F; every other byte is the Latin-1 character of the same value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The byte of a unit, or -1 when the code page lacks it.
int ByteOf(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == unit) return 0x80 + i;
  return -1;
}

}  // namespace

void Decode1252(std::string_view in, std::u16string& out) {
  out.reserve(out.size() + in.size());
  for (char c : in) {
    auto b = static_cast<unsigned char>(c);
    out.push_back(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
  }
}

void Encode1252(std::u16string_view in, std::string_view defaultChar, std::string& out,
                bool& usedDefault) {
  out.reserve(out.size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    int b = ByteOf(in[i]);
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // A surrogate pair is one character: one default character stands for both units.
    if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;
    out.append(defaultChar);
    usedDefault = true;
  }
}

}  // namespace tvplatform::codepage
