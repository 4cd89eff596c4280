// libFuzzer target: DecodeHeaderText (quoted strings and encoded words) on arbitrary text, with
// and without the UTF-16 copy, DecodeUnstructuredText, and the one-word decoder on the same
// bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = fuzzcases::HeaderText(data, size);
  if (fault.empty()) return 0;
  std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}
