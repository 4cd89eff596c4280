// CBase64: the Base64 transfer encoding (standard alphabet, 76-character lines ended by CR LF,
// or one line without breaks for encoded words). Its two cores are also used directly by the
// encoded-word code.
#pragma once

#include "coders/CMIMECode.h"
#include "coders/CodersInternal.h"

namespace coders {

// Bytes to Base64 text. Lines hold 76 characters; the text always ends with one CR LF unless
// single-line is set, in which case no line end is written at all.
class Base64EncodeCore : public CoderCore {
 public:
  explicit Base64EncodeCore(bool singleLine = false) : singleLine_(singleLine) {}
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  void Emit(unsigned value, std::string& out);

  bool singleLine_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  uint32_t written_ = 0;
  int column_ = 0;
  bool endsWithBreak_ = false;
};

// Base64 text to bytes: every byte outside the alphabet is skipped, padding included; bits
// left over at the end are dropped.
class Base64DecodeCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string&) override {}
  void Reset() override;

 private:
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace coders

class CBase64 : public CMIMECode {
 public:
  explicit CBase64(bool singleLine = false) : singleLine(singleLine) {}

  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;

  // When set, Encode writes no line breaks and no final line end.
  bool singleLine;
};
