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

// Reads the input line by line without holding a line: a line that is exactly "..\r\n" becomes
// ".\r\n" whatever its length around it, and the last line loses one trailing LF, then one
// trailing CR. Only a line start that may still become "..\r\n" and a final line end are held.
class DotUnstuffCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  void Put(char c, std::string& out);

  bool lineStart_ = true;
  std::string candidate_;  // the line so far while it is a beginning of "..\r\n"
  std::string lineEnd_;    // "", "\r", "\n" or "\r\n": written once more input follows
};

}  // namespace coders

class CDefaultCoder : public CMIMECode {
 public:
  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
};
