// CUUCoder: decodes the body lines of one uuencoded section. A line that does not have the
// exact shape of a data line (declared length, data, allowed trailing bytes) is dropped whole,
// so "begin" and "end" lines never reach the output. Encoding is not offered.
#pragma once

#include "coders/CMIMECode.h"
#include "coders/CodersInternal.h"

namespace coders {

class UUDecodeCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  enum State { kFirst, kSkipLineEnds, kData, kTrailing };

  void Byte(BYTE b, std::string& out);
  void StartLine(BYTE b, std::string& out);
  void DataChar(BYTE b);
  void EndLine(std::string& out);

  State state_ = kFirst;
  bool passing_ = false;
  int groupsLeft_ = 0;
  int remainder_ = 0;
  int quad_[4] = {};
  int quadCount_ = 0;
  std::string line_;
};

}  // namespace coders

class CUUCoder : public CMIMECode {
 public:
  void Decode(IStream* input, IStream* output) override;
  // Writes nothing and reads nothing.
  void Encode(IStream* input, IStream* output) override;
};
