// libFuzzer target: the coders' Decode on arbitrary bytes, the input given through the
// component's memory stream whole and in small reads, and DecodeBuffer on the same bytes. The
// first byte chooses the coder (see FuzzCases.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = fuzzcases::CoderDecode(data, size);
  if (fault.empty()) return 0;
  std::fprintf(stderr, "coder %zu: %s\n", static_cast<size_t>(data[0] % fuzzcases::kCoderCount),
               fault.c_str());
  std::abort();
}
