// CDefaultCoder: the identity transfer encodings 7bit, 8bit and binary. Content passes
// unchanged except for dot stuffing (a "." that starts a line is doubled on the way out, the
// line ".." reads as ".") and the line end of the last line.
#pragma once

#include "coders/CMIMECode.h"
#include "coders/CodersInternal.h"

namespace coders {

// Doubles a "." at the start of the input and after every CR or LF (a bare CR or LF counts as
// a line end too: the writer turns a bare LF into CR LF and our reader ends a line at a lone
// CR), and closes text that does not end with LF with CR LF.
class DotStuffCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  bool lineStart_ = true;
  bool wroteAny_ = false;
  char lastWritten_ = '\n';
};

// Cuts the input into chunks that end after an LF or at 4096 bytes; a chunk that is exactly
// "..\r\n" becomes ".\r\n", and the last chunk loses one trailing LF, then one trailing CR.
class DotUnstuffCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  void Emit(std::string& chunk, bool last, std::string& out);

  std::string chunk_;
  std::string complete_;  // a finished chunk that is written once it is known not to be last
  bool haveComplete_ = false;
};

}  // namespace coders

class CDefaultCoder : public CMIMECode {
 public:
  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
};
