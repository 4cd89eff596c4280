// CMIMECodeRaw: a byte-for-byte copy in chunks of at most 64 KiB, up to the first read that
// delivers nothing. It does not seek the input, so it also copies from streams that cannot.
#include "coders/CMIMECodeRaw.h"

#include "coders/CodersInternal.h"

namespace {

class CopyCore : public coders::CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override {
    out.append(reinterpret_cast<const char*>(data), length);
  }
  void Finish(std::string&) override {}
  void Reset() override {}
};

}  // namespace

void CMIMECodeRaw::Decode(IStream* input, IStream* output) {
  CopyCore core;
  coders::RunCore(core, input, output, /*learnLength=*/false);
}

void CMIMECodeRaw::Encode(IStream* input, IStream* output) { Decode(input, output); }
