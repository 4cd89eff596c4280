// CUTF8Coder: UTF-8 arithmetic of its own between UTF-8 bytes (the encoded side) and either
// ANSI bytes or UTF-16 code units (the decoded side). Serves the charsets "utf-2" and "utf-fss"
// and the UTF-8 encoded words.
#pragma once

#include "coders/CMIMECode.h"
#include "coders/CodersInternal.h"

// One UTF-16 code unit in the system ANSI code page: the first byte of the conversion
// (characters the code page lacks become its default character), 0 when it gives nothing.
BYTE WideCharToAnsiByte(WCHAR unit);

namespace coders {

// Units to UTF-8. A surrogate pair becomes one four-byte sequence; a lone surrogate is written
// as the three-byte form of its own value.
class Utf8EncodeCore : public CoderCore {
 public:
  explicit Utf8EncodeCore(bool wide) : wide_(wide) {}
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  void Unit(uint32_t unit, std::string& out);

  bool wide_;
  int partial_ = -1;          // first byte of a UTF-16 unit still missing its second
  uint32_t highSurrogate_ = 0;  // a high surrogate waiting for its partner
};

// UTF-8 to units. Continuation bytes are not checked and overlong forms are accepted; stray
// continuation bytes, FE and FF are skipped; a sequence cut short by the end is dropped.
// Values above FFFF (up to 10FFFF) become surrogate pairs in UTF-16 mode.
class Utf8DecodeCore : public CoderCore {
 public:
  explicit Utf8DecodeCore(bool wide) : wide_(wide) {}
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string&) override { Reset(); }
  void Reset() override;

 private:
  void Emit(uint32_t value, std::string& out);

  bool wide_;
  uint32_t value_ = 0;
  int needed_ = 0;
};

}  // namespace coders

class CUTF8Coder : public CMIMECode {
 public:
  static constexpr LONG kAnsiMode = 0;
  static constexpr LONG kWideMode = 1;

  explicit CUTF8Coder(LONG mode = kAnsiMode) : mode(mode) {}

  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
  bool IsWideOutput() override { return mode == kWideMode; }

  // 0: the decoded side is bytes of the system ANSI code page; 1: UTF-16 code units, LE.
  LONG mode;
};
