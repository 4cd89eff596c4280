// The bodies of the fuzz targets, shared with the regression test that replays their findings
// in the normal suite. Each returns an empty string when the input behaved, or what went wrong.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coders/CUUCoder.h"
#include "coders/CoderFactory.h"
#include "coders/EncodedWords.h"
#include "model/CISSHelper.h"

namespace fuzzcases {

// A memory stream that hands out at most `perRead` bytes per Read, so a coder meets its input
// cut at every place a real stream may cut it.
class SmallReads : public CISSHelper {
 public:
  explicit SmallReads(ULONG perRead) : perRead_(perRead ? perRead : 1) {}
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    return CISSHelper::Read(pv, std::min(cb, perRead_), pcbRead);
  }

 private:
  ULONG perRead_;
};

inline const char* const kCharsets[] = {
    "utf-8",  "utf-fss", "iso-8859-1", "windows-1252", "iso-2022-jp",    "shift-jis",
    "euc-jp", "gb2312",  "big5",       "koi8-r",       "hz-gb-2312",     "utf-16",
    "ks_c_5601-1987", "x-no-such-charset"};
inline constexpr size_t kCharsetCount = sizeof(kCharsets) / sizeof(kCharsets[0]);
// Transfer types 0..4, the copying coder (-1), the uuencode coder, then every charset narrow
// and wide.
inline constexpr size_t kCoderCount = 7 + 2 * kCharsetCount;

inline std::unique_ptr<CMIMECode> MakeCoder(size_t choice) {
  if (choice < 5) return MakeTransferCoder(static_cast<LONG>(choice));
  if (choice == 5) return MakeTransferCoder(-1);
  if (choice == 6) return std::make_unique<CUUCoder>();
  choice -= 7;
  return MakeCharsetCoder(kCharsets[choice / 2], choice % 2 == 1);
}

inline std::string Contents(const CISSHelper& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// Byte 0 chooses the coder, byte 1 the read size of the second pass; the rest is the input.
// Decode must give the same bytes whole, cut into small reads, and through DecodeBuffer.
inline std::string CoderDecode(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  std::unique_ptr<CMIMECode> coder = MakeCoder(data[0] % kCoderCount);
  if (!coder) return {};
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  ULONG length = static_cast<ULONG>(size - 2);

  CISSHelper input;
  CISSHelper whole;
  input.Write(bytes, length, nullptr);
  coder->Decode(&input, &whole);

  SmallReads cut(data[1] % 17 + 1);
  CISSHelper pieces;
  cut.Write(bytes, length, nullptr);
  coder->Decode(&cut, &pieces);
  if (Contents(whole) != Contents(pieces)) return "small reads decode differently";

  LONG need = coder->DecodeBuffer(bytes, nullptr, static_cast<LONG>(length));
  if (need < 0) return "negative decoded length";
  std::vector<char> room(static_cast<size_t>(need) + 1);
  LONG got = coder->DecodeBuffer(bytes, room.data(), static_cast<LONG>(length));
  if (got != need) return "DecodeBuffer sizes differ between its two calls";
  if (std::string(room.data(), static_cast<size_t>(got)) != Contents(whole))
    return "DecodeBuffer differs from Decode";
  return {};
}

inline std::string HeaderText(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string text = raw;
  std::u16string wide;
  DecodeHeaderText(text, &wide);

  std::string narrowOnly = raw;
  DecodeHeaderText(narrowOnly);
  if (narrowOnly != text) return "the UTF-16 copy changes the narrow result";

  std::string unstructured = raw;
  std::u16string unstructuredWide;
  DecodeUnstructuredText(unstructured, &unstructuredWide);

  std::u16string word;
  DecodeEncodedWord(raw, word);
  return {};
}

}  // namespace fuzzcases
