// libFuzzer target: a message loaded from the component's memory stream, then every header
// property of the decoder and of each part read, each part exported and saved, and the
// message saved (see FuzzLoadCase.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzLoadCase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcases::WarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = fuzzcases::LoadMessage(data, size);
  if (fault.empty()) return 0;
  std::fprintf(stderr, "load: %s\n", fault.c_str());
  std::abort();
}
