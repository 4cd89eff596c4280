// libFuzzer target: DecodeHeaderText (quoted strings and encoded words) on arbitrary text, with
// and without the UTF-16 copy, and the one-word decoder on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "coders/EncodedWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);

  std::string text = raw;
  std::u16string wide;
  DecodeHeaderText(text, &wide);

  std::string narrowOnly = raw;
  DecodeHeaderText(narrowOnly);

  std::u16string word;
  DecodeEncodedWord(raw, word);
  return 0;
}
