// libFuzzer target: a message loaded from the component's memory stream, then every header
// property of the decoder and of each part read, each part exported and saved, and the
// message saved (see FuzzLoadCase.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzLoadCase.h"

namespace {

// TV_FUZZ_SETTLE=0 keeps a message that does not save, or a saved text that does not settle,
// from stopping the run, so that a short run stops only for crashes, leaks, hangs and sanitizer
// reports.
bool g_faultsStop = true;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcases::WarmUp();
  const char* settle = std::getenv("TV_FUZZ_SETTLE");
  if (settle && settle[0] == '0') g_faultsStop = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = fuzzcases::LoadMessage(data, size);
  if (fault.empty() || !g_faultsStop) return 0;
  std::fprintf(stderr, "load: %s\n", fault.c_str());
  std::abort();
}
