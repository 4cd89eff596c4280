// The multipart boundary stack: opening boundaries (quoted, encoded, refused, capped),
// classifying "--" lines, and the token streams of nested multiparts, boundaries that are
// prefixes of each other, transport padding, missing close delimiters and a part header that
// runs straight into a delimiter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/CDecoderException.h"
#include "GrammarScannerHarness.h"

using namespace scantest;

namespace {

using Kind = BoundaryStack::LineKind;

// Wraps the text in the variant type that Push takes. A push can be refused without any error, so
// callers look at Entries() or Depth() to see whether it took effect. Null is a legal argument and
// opens an empty boundary.
void PushBstr(BoundaryStack& stack, const char16_t* text) {
  stack.Push(CComVariant(text));
}

// The lines handed to Peek and Match lack the two leading dashes: "--abc" in a message is "abc"
// here. Peek only classifies, whereas Match also records what it found, so the table runs on Peek
// and leaves the stack unchanged from row to row.
TEST(GrammarScannerBoundary, LinesAreClassifiedAgainstTheInnermostBoundary) {
  BoundaryStack stack;
  EXPECT_EQ(stack.Peek("abc\r\n"), Kind::Text);
  PushBstr(stack, u"abc");
  // Blanks and tabs may follow the boundary or the closing dashes, and may also stand between the
  // two. A delimiter needs its line end, so a bare "abc" is text, but "abc--" closes even at the
  // end of input. Anything else after the boundary makes the line text, such as the single dash in
  // "abc-", and letter case counts.
  const std::vector<std::pair<const char*, Kind>> cases = {
      {"abc\r\n", Kind::Delimiter},       {"abc\n", Kind::Delimiter},
      {"abc \t \r\n", Kind::Delimiter},   {"abc--\r\n", Kind::CloseDelimiter},
      {"abc-- \t\r\n", Kind::CloseDelimiter}, {"abc  --\r\n", Kind::CloseDelimiter},
      {"abc--", Kind::CloseDelimiter},    {"abcdef\r\n", Kind::Text},
      {"abc-x\r\n", Kind::Text},          {"abc--x\r\n", Kind::Text},
      {"ABC\r\n", Kind::Text},            {"ab\r\n", Kind::Text},
      {"abc", Kind::Text},                {"abc-\r\n", Kind::Text},
  };
  for (const auto& [line, kind] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(stack.Peek(line), kind);
  }
  // Several rows above were delimiters, yet the entry is still unseen, because Peek must not
  // change it.
  EXPECT_FALSE(stack.Entries().back().seen);
  EXPECT_EQ(stack.Match("abc\r\n"), Kind::Delimiter);
  EXPECT_TRUE(stack.Entries().back().seen);
  // Matching the close delimiter pops the entry, so the caller has no Pop of its own to make.
  EXPECT_EQ(stack.Match("abc--\r\n"), Kind::CloseDelimiter);
  EXPECT_TRUE(stack.Empty());
}

// Push strips the quotes and decodes encoded words before storing, so the stored text compares
// directly with the bytes of a line.
TEST(GrammarScannerBoundary, PushedBoundariesAreUnquotedAndDecoded) {
  BoundaryStack stack;
  PushBstr(stack, u"\"a b\"");
  EXPECT_EQ(stack.Entries().back().boundary, "a b");
  // Marks "a b" as seen. Without this the next push would be refused and back() would still show
  // "a b".
  stack.Match("a b\r\n");
  // In q encoding =5F is the byte 0x5F, an underscore, so the stored boundary is "x_y".
  PushBstr(stack, u"=?us-ascii?q?x=5Fy?=");
  EXPECT_EQ(stack.Entries().back().boundary, "x_y");
  stack.Match("x_y\r\n");
  PushBstr(stack, nullptr);
  EXPECT_EQ(stack.Entries().back().boundary, "");
  // With an empty boundary nothing has to precede the line end, so a line holding just the two
  // dashes counts as a delimiter.
  EXPECT_EQ(stack.Peek("\r\n"), Kind::Delimiter);
}

// A variant holding a number is ignored, and so is "two" while "one" is unseen. Neither raises an
// error. Once "one" has matched, the same push succeeds. Pop does not ask whether an entry was
// seen: it removes the unseen "two" as well, and returns false when the stack is empty.
TEST(GrammarScannerBoundary, ABoundaryOpensOnlyAfterTheInnermostWasSeen) {
  BoundaryStack stack;
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 5;
  stack.Push(number);
  EXPECT_TRUE(stack.Empty());
  PushBstr(stack, u"one");
  PushBstr(stack, u"two");
  ASSERT_EQ(stack.Depth(), 1u);
  EXPECT_EQ(stack.Entries().back().boundary, "one");
  stack.Match("one\r\n");
  PushBstr(stack, u"two");
  EXPECT_EQ(stack.Depth(), 2u);
  EXPECT_TRUE(stack.Pop());
  EXPECT_TRUE(stack.Pop());
  EXPECT_FALSE(stack.Pop());
}

TEST(GrammarScannerBoundary, NestingIsCappedAtAHundredOpenBoundaries) {
  BoundaryStack stack;
  for (size_t i = 0; i < BoundaryStack::kMaxDepth; ++i) {
    PushBstr(stack, u"b");
    // Each boundary must be seen before the next opens. Without this line the depth would stay at
    // 1 and the cap would never be reached.
    stack.Match("b\r\n");
  }
  ASSERT_EQ(stack.Depth(), 100u);
  try {
    // The innermost entry was seen in the last loop round, so this push is not quietly refused but
    // runs into the cap. It throws before adding anything, which the depth check below confirms.
    PushBstr(stack, u"b");
    FAIL() << "no exception";
  } catch (const CDecoderException& e) {
    EXPECT_STREQ(e.Message(), "multipart nesting too deep");
  }
  EXPECT_EQ(stack.Depth(), 100u);
}

// The input is a whole message with CRLF line ends; tokens is the blank-separated short form that
// Scan returns.
struct ScanCase {
  const char* note;
  std::string input;
  std::string tokens;
};

TEST(GrammarScannerBoundary, MultipartBodies) {
  const std::string outerHead =
      "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n";
  // Ends in a blank so that a row can append its own tokens. The value still carries its quotes
  // here, since the scanner passes them on and Push removes them.
  const std::string outerTokens =
      R"(ContentType Multipart '/' mixed ';' Boundary QUOTED_STRING="\"o\"" BEGIN_MULTIPART_BODY )";
  // Only the innermost open boundary is compared. With "i" open inside "o", the line "--o" is
  // text, and it counts again once "--i--" has popped "i". In the last row b2 is pushed while b1
  // is still unseen, so it is refused: "--b2" becomes text and "--b1" is the delimiter.
  const std::vector<ScanCase> cases = {
      {"nested multiparts",
       outerHead + "pre\r\n--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n"
                   "--i\r\n\r\none\r\n--i--\r\n--o\r\n\r\ntwo\r\n--o--\r\nepi\r\n",
       outerTokens + R"(TEXT="pre\r\n" Delimiter ContentType Multipart '/' alternative ';' )"
                     R"(Boundary BoundValue="i" BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY )"
                     R"(TEXT="one\r\n" CloseDelimiter Delimiter BEGIN_TEXT_BODY TEXT="two\r\n" )"
                     R"(CloseDelimiter TEXT="epi\r\n")"},
      {"an enclosing delimiter is text while the inner multipart is open",
       outerHead + "--o\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\n\r\n"
                   "--o\r\n--i--\r\n",
       outerTokens + R"(Delimiter ContentType Multipart '/' mixed ';' Boundary BoundValue="i" )"
                     R"(BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY TEXT="--o\r\n" )"
                     R"(CloseDelimiter CloseDelimiter)"},
      {"inner boundary extends the outer one",
       "Content-Type: multipart/mixed; boundary=ab\r\n\r\n--ab\r\n"
       "Content-Type: multipart/mixed; boundary=abc\r\n\r\n--abc\r\n\r\nx\r\n--ab\r\n"
       "--abc--\r\n--ab--\r\n",
       R"(ContentType Multipart '/' mixed ';' Boundary BoundValue="ab" BEGIN_MULTIPART_BODY )"
       R"(Delimiter ContentType Multipart '/' mixed ';' Boundary BoundValue="abc" )"
       R"(BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY TEXT="x\r\n" TEXT="--ab\r\n" )"
       R"(CloseDelimiter CloseDelimiter)"},
      {"inner boundary a prefix of the outer one",
       "Content-Type: multipart/mixed; boundary=abc\r\n\r\n--abc\r\n"
       "Content-Type: multipart/mixed; boundary=ab\r\n\r\n--ab\r\n\r\nx\r\n--abc\r\n"
       "--ab--\r\n--abc--\r\n",
       R"(ContentType Multipart '/' mixed ';' Boundary BoundValue="abc" BEGIN_MULTIPART_BODY )"
       R"(Delimiter ContentType Multipart '/' mixed ';' Boundary BoundValue="ab" )"
       R"(BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY TEXT="x\r\n" TEXT="--abc\r\n" )"
       R"(CloseDelimiter CloseDelimiter)"},
      {"transport padding after delimiters",
       outerHead + "--o \t\r\n\r\na\r\n--o--  \r\n",
       outerTokens + R"(Delimiter BEGIN_TEXT_BODY TEXT="a\r\n" CloseDelimiter)"},
      {"missing close delimiters: the end line closes each open multipart",
       outerHead + "--o\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\n\r\nx\r\n",
       outerTokens + R"(Delimiter ContentType Multipart '/' mixed ';' Boundary BoundValue="i" )"
                     R"(BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY TEXT="x\r\n" )"
                     R"(CloseDelimiter CloseDelimiter)"},
      {"a part header running into the next delimiter has an empty body",
       outerHead + "--o\r\nX: y\r\n--o\r\n\r\nz\r\n--o--\r\n",
       outerTokens + R"(Delimiter ExtField="X" FIELDCONTENT=~"y" BEGIN_TEXT_BODY Delimiter )"
                     R"(BEGIN_TEXT_BODY TEXT="z\r\n" CloseDelimiter)"},
      {"a part header running into the close delimiter is an empty part",
       outerHead + "--o\r\nX: y\r\n--o--\r\nafter\r\n",
       outerTokens + R"(Delimiter ExtField="X" FIELDCONTENT=~"y" BEGIN_TEXT_BODY )"
                     R"(CloseDelimiter TEXT="after\r\n")"},
      {"a second multipart type in one header opens nothing",
       "Content-Type: multipart/mixed; boundary=b1\r\n"
       "Content-Type: multipart/mixed; boundary=b2\r\n\r\n--b2\r\n--b1\r\n\r\n--b1--\r\n",
       R"(ContentType Multipart '/' mixed ';' Boundary BoundValue="b1" ContentType Multipart )"
       R"('/' mixed ';' Boundary BoundValue="b2" BEGIN_MULTIPART_BODY TEXT="--b2\r\n" )"
       R"(Delimiter BEGIN_TEXT_BODY CloseDelimiter)"},
  };
  ScanOptions options;
  // The scanner does not open boundaries by itself. With this flag the harness pushes the value
  // after scanning the token that follows it, here mostly BEGIN_MULTIPART_BODY, and so before the
  // first body line is read.
  options.grammarPushes = true;
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Scan(c.input, options), c.tokens);
    // A second scan with one byte per read splits tokens and boundary lines across reads, and the
    // tokens must come out the same.
    options.perRead = 1;
    EXPECT_EQ(Scan(c.input, options), c.tokens);
    // Back to the default, so that the next row starts with reads the stream does not cut short.
    options.perRead = 1 << 20;
  }
}

}  // namespace
