// CQuotedPrintable: the quoted-printable transfer encoding (body mode) and, through its buffer
// operations in header-word mode, the "Q" form of RFC 2047 encoded words. A "." that starts a
// line never leaves the encoder unescaped, since the text may travel as SMTP data.
#pragma once

#include "coders/CMIMECode.h"
#include "coders/CodersInternal.h"

namespace coders {

// Bytes to quoted-printable text, lines of at most 76 characters with soft breaks. Runs of
// blanks and line ends are held until the next byte shows whether the last blank ends a line
// (then it is escaped) or whether a "." follows a line end (then the dot is escaped).
class QuotedPrintableEncodeCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  enum State { kInside = 0, kAfterCr = 1, kLineStart = 2, kAfterSpace = 10, kAfterSpaceCr = 11,
               kAfterTab = 20, kAfterTabCr = 21 };

  void Byte(BYTE b, std::string& out);
  void Plain(BYTE b, std::string& out);
  void AsInside(BYTE b, std::string& out);
  void EscapeHeldDot(std::string& out);
  void EscapeHeldBlankLineEnd(const char* escape, std::string& out);
  void Flush(std::string& out);
  void WriteUnit(std::string unit, std::string& out);

  std::string held_;
  State state_ = kLineStart;
  size_t column_ = 0;
  bool wroteAny_ = false;
  char lastWritten_ = '\n';
};

// Quoted-printable text to bytes. A trailing line end is dropped, as is a construct cut short
// by the end of the input; the line ".." after a line end reads as ".".
class QuotedPrintableDecodeCore : public CoderCore {
 public:
  void Step(const BYTE* data, size_t length, std::string& out) override;
  void Finish(std::string& out) override;
  void Reset() override;

 private:
  enum State { kText, kEquals, kEqualsCr, kEqualsDigit, kDot, kDotDot, kDotDotCr };

  // rest: how many input bytes follow this one (counted up to 2).
  void Byte(BYTE b, int rest, std::string& out);
  void Text(BYTE b, int rest, std::string& out);
  void Run(const BYTE* data, size_t length, std::string& out);

  BYTE held_[2] = {};
  size_t heldCount_ = 0;
  State state_ = kText;
  BYTE previous_ = 0;
  BYTE digit_ = 0;
};

}  // namespace coders

class CQuotedPrintable : public CMIMECode {
 public:
  static constexpr LONG kBodyMode = 0;
  static constexpr LONG kHeaderWordMode = 1;

  explicit CQuotedPrintable(LONG mode = kBodyMode) : mode(mode) {}

  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
  // In header-word mode: the "Q" text of one encoded word to bytes ("_" is a space).
  LONG DecodeBuffer(const char* source, char* destination, LONG srcLen) override;
  // In header-word mode: bytes to "=?iso-8859-1?Q?...?=" words folded with CR LF TAB.
  void EncodeBuffer(const char* source, LONG srcLen, std::string& output) override;

  // Only the buffer operations look at the mode.
  LONG mode;
};
