// Token streams of the header start conditions, driven straight through the scanner over a
// memory stream, in full reads and one byte per read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "grammar/CDecoderException.h"
#include "grammar/MessageParser.hh"
#include "grammar/ScannerState.h"
#include "model/CISSHelper.h"

namespace {

using Tok = grammar::MessageParser::token;

// Forces the scanner to refill after each byte, so that a token, a fold or a line end is split
// wherever it can be. Tokens picks this stream or a plain CISSHelper, runs the scanner over it and
// turns each token into a line of text through Describe. The header cases expect the same lines
// from both streams.
class OneByteStream : public CISSHelper {
 public:
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // A request for 0 bytes stays 0; anything larger is cut to 1.
    return CISSHelper::Read(pv, cb < 1 ? cb : 1, pcbRead);
  }
};

// Tokens with a value show it after a short prefix. A token without a name here prints as its
// number, so an unexpected one makes the comparison fail visibly instead of vanishing.
std::string Describe(int code, const CHeaderValue& value) {
  switch (code) {
    case Tok::tok_ATOM: return "ATOM:" + std::string(value.ToText());
    case Tok::tok_QUOTED_STRING: return "QS:" + std::string(value.ToText());
    case Tok::tok_DOMAIN_LITERAL: return "DL:" + std::string(value.ToText());
    case Tok::tok_TEXT: return "TEXT:" + std::string(value.ToText());
    case Tok::tok_ExtField: return "EXT:" + std::string(value.ToText());
    case Tok::tok_FIELDCONTENT: return "RAW:" + std::string(value.ToText());
    case Tok::tok_From: return "From";
    case Tok::tok_To: return "To";
    case Tok::tok_cc: return "cc";
    case Tok::tok_Subject: return "Subject";
    case Tok::tok_ContentType: return "ContentType";
    case Tok::tok_BEGIN_TEXT_BODY: return "BODY";
    default: break;
  }
  // Single-character tokens use the character's own code, so a comma arrives as 44 and prints as
  // itself.
  if (code > 0 && code < 128) return std::string(1, static_cast<char>(code));
  return std::to_string(code);
}

// The tokens up to the body start or the end of input, one per line of the result.
std::string Tokens(const std::string& text, bool deferFields, bool oneByte = false,
                   int* lineOut = nullptr) {
  OneByteStream oneByteStream;
  CISSHelper fullStream;
  // Both streams exist, and the reference decides which one is filled and read. Read is virtual,
  // so the scanner gets the one-byte version through the base type.
  CISSHelper& stream = oneByte ? oneByteStream : fullStream;
  stream.Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  ScannerState state;
  // With true, the content of an address field comes as one raw FIELDCONTENT; with false, it comes
  // as separate tokens. Extension fields come raw in both modes.
  state.deferFields = deferFields;
  // The scanner works on this state through a pointer, so state has to outlive it.
  ScannerHandle scanner = ScannerCreate(&state);
  yy_reset_instance(scanner, &stream, nullptr);
  std::string out;
  // The bound keeps a scanner that never returns 0 from hanging the test.
  for (int i = 0; i < 100; ++i) {
    int code = ScannerNextToken(scanner);
    if (code == 0) break;
    // The value lies in the shared state, so it is copied out before the next token is asked for.
    out += Describe(code, state.yylval) + "\n";
    // The MIME value and body conditions come later: stop where they begin.
    if (code == Tok::tok_BEGIN_TEXT_BODY || code == Tok::tok_ContentType) break;
  }
  if (lineOut != nullptr) *lineOut = state.lineno;
  ScannerDestroy(scanner);
  return out;
}

struct TokenCase {
  const char* name;
  bool deferFields;
  std::string in;
  std::string tokens;
};

class ScannerHeaderTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(ScannerHeaderTokens, Stream) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(Tokens(c.in, c.deferFields), c.tokens) << c.name;
  EXPECT_EQ(Tokens(c.in, c.deferFields, true), c.tokens) << c.name << " one byte per read";
}

// A comment, even a nested one, yields no token, and an unclosed comment or quote stops at the
// line end, so the Subject after "a (x" is still found. In a Subject a parenthesis is plain text.
// A raw field keeps its fold, "a\r\n b", and yields an empty RAW when nothing follows the colon.
// The line with the dotted name a.b is skipped whole. A Content-Type line after an empty line
// continues the header, so no BODY comes between. Empty input still gives BODY.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerHeaderTokens,
    testing::Values(
        TokenCase{"from_caps_blank", false, "FROM : a\r\n\r\n", "From\nATOM:a\nBODY\n"},
        TokenCase{"from_fold", false, "From:\r\n a\r\n\r\n", "From\nATOM:a\nBODY\n"},
        TokenCase{"list", false, "To: a, b\r\n\r\n", "To\nATOM:a\n,\nATOM:b\nBODY\n"},
        TokenCase{"addr", false, "To: \"J D\" <j@x.org>\n\n",
                  "To\nQS:\"J D\"\n<\nATOM:j\n@\nATOM:x\n.\nATOM:org\n>\nBODY\n"},
        TokenCase{"encoded_word", false, "To: =?utf-8?q?a_b?= <a@b>\r\n\r\n",
                  "To\nQS:=?utf-8?q?a_b?=\n<\nATOM:a\n@\nATOM:b\n>\nBODY\n"},
        TokenCase{"comment", false, "To: a (x (y) z) b\r\n\r\n", "To\nATOM:a\nATOM:b\nBODY\n"},
        TokenCase{"open_comment", false, "To: a (x\r\nSubject: s\r\n\r\n",
                  "To\nATOM:a\nSubject\nTEXT:s\nBODY\n"},
        TokenCase{"literal", false, "To: a@[1.2.3.4]\r\n\r\n", "To\nATOM:a\n@\nDL:[1.2.3.4]\nBODY\n"},
        TokenCase{"unterminated_quote", false, "To: \"ab\r\n\r\n", "To\nQS:\"ab\nBODY\n"},
        TokenCase{"subject_paren", false, "Subject: a (b\r\n\r\n", "Subject\nTEXT:a (b\nBODY\n"},
        TokenCase{"subject_fold", false, "Subject: a\r\n  b\r\n\r\n",
                  "Subject\nTEXT:a\nTEXT:b\nBODY\n"},
        TokenCase{"raw_from", true, "From: a\r\n b\r\n\r\n", "From\nRAW:a\r\n b\nBODY\n"},
        TokenCase{"raw_empty", true, "cc:\r\n\r\n", "cc\nRAW:\nBODY\n"},
        TokenCase{"ext_field", false, "X-Thing: abc\r\n\r\n", "EXT:X-Thing\nRAW:abc\nBODY\n"},
        TokenCase{"ext_inner_blank", false, "My Field : v\n\n", "EXT:My Field\nRAW:v\nBODY\n"},
        TokenCase{"dotted_name_dropped", false, "a.b: c\r\nTo: d\r\n\r\n", "To\nATOM:d\nBODY\n"},
        TokenCase{"lf_cr_line_ends", false, "To: a\n\rSubject: s\n\r\n\r", "To\nATOM:a\nSubject\nTEXT:s\nBODY\n"},
        TokenCase{"cr_line_ends", false, "To: a\rSubject: s\r\r", "To\nATOM:a\nSubject\nTEXT:s\nBODY\n"},
        TokenCase{"empty_line_then_content_type", false, "To: a\r\n\r\nContent-Type: text/plain\r\n",
                  "To\nATOM:a\nContentType\n"},
        TokenCase{"empty_input", false, "", "BODY\n"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(ScannerTokens, EndLineEndsTheInputAndLinesAreCounted) {
  int line = 0;
  // The line with a single dot ends the input, so no BODY follows. The text has three line ends,
  // which leaves the count at 4.
  EXPECT_EQ(Tokens("To: a\r\nX: b\r\n.\r\n", false, false, &line), "To\nATOM:a\nEXT:X\nRAW:b\n");
  EXPECT_EQ(line, 4);
}

// The same header with its end placed across the 8192-byte read boundary.
TEST(ScannerTokens, HeaderEndAtTheReadBoundary) {
  for (size_t at : {8190u, 8191u, 8192u, 8193u}) {
    // "Subject: " is 9 characters long, so the CR that ends the subject lies at index at. With
    // 8191 it is the last byte of the first full read.
    std::string subject(at - 9, 'x');
    std::string text = "Subject: " + subject + "\r\n\r\nbody";
    EXPECT_EQ(Tokens(text, false), "Subject\nTEXT:" + subject + "\nBODY\n") << at;
  }
}

TEST(ScannerTokens, FailingReadIsFatal) {
  class Failing : public CISSHelper {
   public:
    // Reports no bytes along with the failure, so the scanner has nothing to return before the
    // error.
    HRESULT Read(void*, ULONG, ULONG* n) override { *n = 0; return E_FAIL; }
  } stream;
  ScannerState state;
  ScannerHandle scanner = ScannerCreate(&state);
  yy_reset_instance(scanner, &stream, nullptr);
  try {
    ScannerNextToken(scanner);
    // Unlike FAIL, this does not leave the test, so the scanner is destroyed on either path.
    ADD_FAILURE() << "no exception";
  } catch (const CDecoderException& e) {
    EXPECT_STREQ(e.Text(), "input stream read failed");
  }
  ScannerDestroy(scanner);
}

}  // namespace
