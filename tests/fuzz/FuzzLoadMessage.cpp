// libFuzzer target, not built yet: loading a message from a memory stream, then walking every
// part, reading every header property, exporting each part and saving. It joins the build of
// tests/fuzz (option TV_FUZZ_LOAD) once the decoder object and its loader link without the
// module; until then this entry point only feeds the bytes to the memory stream.
#include <cstddef>
#include <cstdint>

#include "model/CISSHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CISSHelper input;
  input.Write(data, static_cast<ULONG>(size), nullptr);
  // Load from `input`, walk the tree, read each header property, Export each part, save.
  return 0;
}
