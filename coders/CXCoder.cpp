// CXCoder: whole-text conversions with a size query first; a conversion that cannot be made
// writes nothing.
#include "coders/CXCoder.h"

#include <bit>
#include <climits>
#include <vector>

#include "coders/CharsetConversion.h"
#include "coders/CharsetLookup.h"
#include "coders/CodersInternal.h"

CXCoder::CXCoder(const char* charset) : codePage(CharsetToCodePage(charset)) {}

void CXCoder::Decode(IStream* input, IStream* output) {
  std::string bytes = coders::ReadAll(input);
  if (bytes.empty() || bytes.size() > INT_MAX) return;
  int length = static_cast<int>(bytes.size());
  // No code page gives more UTF-16 units than bytes, so one conversion into that room
  // usually does; the size query is the fallback.
  std::vector<WCHAR> units(bytes.size() + 1);
  int count = ConvertToUnicode(codePage, bytes.data(), length, units.data(), length + 1);
  if (count <= 0) {
    int needed = ConvertToUnicode(codePage, bytes.data(), length, nullptr, 0);
    if (needed <= 0 || needed == INT_MAX) return;
    units.assign(static_cast<size_t>(needed) + 1, 0);
    count = ConvertToUnicode(codePage, bytes.data(), length, units.data(), needed + 1);
  }
  if (count <= 0) return;
  // UTF-16LE is the host's own order here: the units go out as they are.
  if constexpr (std::endian::native == std::endian::little) {
    if (output) output->Write(units.data(), static_cast<ULONG>(count) * 2, nullptr);
    return;
  }
  std::string out(static_cast<size_t>(count) * 2, '\0');
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  coders::WriteAll(output, out);
}

void CXCoder::Encode(IStream* input, IStream* output) {
  std::string bytes = coders::ReadAll(input);
  size_t unitCount = bytes.size() / 2;  // a last odd byte is ignored
  if (unitCount == 0 || unitCount > INT_MAX) return;
  std::vector<WCHAR> units(unitCount);
  for (size_t i = 0; i < unitCount; ++i)
    units[i] = static_cast<WCHAR>(static_cast<BYTE>(bytes[2 * i]) | (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
  int length = static_cast<int>(unitCount);
  int needed = ConvertFromUnicode(codePage, units.data(), length, nullptr, 0);
  if (needed <= 0 || needed == INT_MAX) return;
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  int count = ConvertFromUnicode(codePage, units.data(), length, out.data(), needed + 1);
  out.resize(static_cast<size_t>(count > 0 ? count : 0));
  coders::WriteAll(output, out);
}
