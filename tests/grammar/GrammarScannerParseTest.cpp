// The scanner under the real grammar: whole messages parse through one instance, the grammar's
// boundary pushes reach the scanner, a syntax error is reported with its token text and line,
// and multipart nesting past the cap ends the parse.
#include <gtest/gtest.h>

#include <string>

#include "grammar/CDecoderException.h"
#include "grammar/GrammarHooks.h"
#include "grammar/IDecoderSink.h"
#include "GrammarScannerHarness.h"

using namespace scantest;

namespace {

// The shape of a value: kinds, with the children of lists.
std::string Shape(const CHeaderValue& value) {
  // Scalars give one letter and lists nest in brackets, so a trace pins the structure of the tree
  // but not its text. A list holding a stream and an empty list comes out as "[S []]".
  switch (value.kind) {
    case HeaderValueKind::List: {
      std::string out = "[";
      for (size_t i = 0; i < value.list().size(); ++i) out += (i ? " " : "") + Shape(value.list()[i]);
      return out + "]";
    }
    case HeaderValueKind::Stream: return "S";
    case HeaderValueKind::Text: return "T";
    case HeaderValueKind::Number: return "N";
    case HeaderValueKind::Map: return "M";
    case HeaderValueKind::Named: return "A";
    case HeaderValueKind::None: return "-";
    default: return "?";
  }
}

// Records the sink calls by name; the message tree by its shape.
class RecordingSink : public IDecoderSink {
 public:
  void SetReturnPath(const CHeaderValue&) override { Add("ReturnPath"); }
  void SetReplyTo(const CHeaderValue&) override { Add("ReplyTo"); }
  void SetSender(const CHeaderValue&) override { Add("Sender"); }
  void SetResentSender(const CHeaderValue&) override { Add("ResentSender"); }
  // From, To, Date and Body add the shape of their value and Subject adds its text. The other
  // recorded calls leave the name alone, so for them a test sees that they came and in which
  // order, not what they carried.
  void AddFrom(CHeaderValue&& v) override { Add("From " + Shape(v)); }
  void AddResentFrom(CHeaderValue&&) override { Add("ResentFrom"); }
  void AddResentReplyTo(CHeaderValue&&) override { Add("ResentReplyTo"); }
  void AddTo(CHeaderValue&& v) override { Add("To " + Shape(v)); }
  void AddResentTo(CHeaderValue&&) override { Add("ResentTo"); }
  void AddCc(CHeaderValue&&) override { Add("Cc"); }
  void AddResentCc(CHeaderValue&&) override { Add("ResentCc"); }
  void AddBcc(CHeaderValue&&) override { Add("Bcc"); }
  void AddResentBcc(CHeaderValue&&) override { Add("ResentBcc"); }
  void AddReturnReceiptTo(CHeaderValue&&) override { Add("ReturnReceiptTo"); }
  void SetDate(const CHeaderValue& v) override { Add("Date " + Shape(v)); }
  void SetResentDate(const CHeaderValue&) override { Add("ResentDate"); }
  void SetSubject(const CHeaderValue& v) override { Add(std::string("Subject ") + v.ToText()); }
  void SetMessageID(const CHeaderValue&) override { Add("MessageID"); }
  void SetMimeVersion(const CHeaderValue&, const CHeaderValue&) override { Add("Version"); }
  void AddReceived(const CHeaderValue&, const CHeaderValue&) override { Add("Received"); }
  void AddReceivedRaw(const CHeaderValue&) override { Add("ReceivedRaw"); }
  void SetBody(const CHeaderValue& tree) override { Add("Body " + Shape(tree)); }
  void SetInternalResult(const CHeaderValue&) override { Add("Internal"); }
  // These four calls add nothing, so a trace does not show whether they happened.
  void UuValueInit(CHeaderValue&) override {}
  void UuValueAddText(CHeaderValue&, const CHeaderValue&) override {}
  void UuValueBeginSection(CHeaderValue&, const CHeaderValue&) override {}
  void UuValueEndSection(CHeaderValue&, const CHeaderValue&) override {}

  std::string trace;

 private:
  void Add(const std::string& line) { trace += line + "\n"; }
};

// result starts at -1, which differs from both values the tests expect of yyparse, 0 and 1. error
// stays empty unless the instance reported one.
struct ParseRun {
  int result = -1;
  std::string trace;
  std::string error;
};

// The default of 1 << 20 bytes per read is larger than any message here, so each arrives in one
// piece; 1 feeds the scanner byte by byte.
ParseRun Parse(const std::string& message, size_t perRead = 1 << 20) {
  ChunkedStream stream(message, perRead);
  TestSource source(&stream, true, true);
  RecordingSink sink;
  ParserInstance instance;
  // Source and sink are bound first, then the instance is reset, then the parse runs. The instance
  // works with the addresses of locals declared before it, so they outlive it.
  instance.Bind(&source, &sink);
  yy_reset_instance(instance);
  ParseRun run;
  run.result = yyparse(instance);
  run.trace = sink.trace;
  if (instance.ErrorReported())
    run.error = instance.ErrorText() + " @" + std::to_string(instance.ErrorLine());
  instance.Unbind();
  return run;
}

TEST(GrammarScannerParse, AMessageWithRawFieldsParses) {
  const ParseRun run = Parse("From: a@b\r\nTo: c@d\r\nSubject: hi\r\n\r\nbody\r\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.error, "");
  // The addresses arrive as streams and the subject as text. The body is a pair: the list of
  // content fields, empty here because the message has none, and the stream of the body.
  EXPECT_EQ(run.trace, "From S\nTo S\nSubject hi\nBody [[] S]\n");
}

TEST(GrammarScannerParse, NestedMultipartsReachTheScannerThroughTheGrammar) {
  const std::string message =
      "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\npre\r\n--o\r\n"
      "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n\r\none\r\n--i\r\n"
      "X: y\r\n--i--\r\n--o\r\n\r\ntwo\r\n--o--\r\nepilogue\r\n";
  // The message is read with a quoted outer boundary and a bare inner one. After "--i--" the
  // scanner has to be back at the outer boundary, or "--o" would not start the part that holds
  // "two". A part without fields shows "-" where its field list would be, and neither "pre" nor
  // "epilogue" has a node in the tree.
  const ParseRun run = Parse(message);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.error, "");
  // The outer multipart: the inner multipart (a part, and a part with one field), then a part.
  EXPECT_EQ(run.trace,
            "Body [[[T [N N M]]] [[[[T [N N M]]] [[- S] [[[T [T S]]] S]]] [- S]]]\n");
  // Short reads build the same tree.
  EXPECT_EQ(Parse(message, 1).trace, run.trace);
}

TEST(GrammarScannerParse, APartHeaderRunningIntoTheCloseDelimiterIsAnEmptyPart) {
  // Here a blank line ends the part's header and an empty body follows. In the second message
  // "--b--" comes straight after the field. Both have to give the same tree.
  const ParseRun closed = Parse(
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: y\r\n\r\n\r\n--b--\r\n");
  const ParseRun direct =
      Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: y\r\n--b--\r\n");
  EXPECT_EQ(direct.result, 0);
  EXPECT_EQ(direct.error, "");
  // The part keeps its one field, [T [T S]], and still gets a stream for the body it does not
  // have.
  EXPECT_EQ(direct.trace, "Body [[[T [N N M]]] [[[[T [T S]]] S]]]\n");
  EXPECT_EQ(direct.trace, closed.trace);
  EXPECT_EQ(closed.error, "");
}

TEST(GrammarScannerParse, ASyntaxErrorIsReportedWithTheLastValueAndItsLine) {
  const ParseRun run = Parse("Subject: s\r\nContent-Type: multipart/mixed\r\nX-Next: y\r\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.error, "parse error, expecting `';'' \"X-Next\" @3");
}

TEST(GrammarScannerParse, NestingPastTheCapEndsTheParse) {
  std::string message;
  // Each turn opens a multipart with its own boundary, b0 to b100, inside the first part of the
  // one before. The count has to stay above BoundaryStack::kMaxDepth, or no push is refused and
  // the test ends at FAIL.
  for (int i = 0; i < 101; ++i)
    message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
               std::to_string(i) + "\r\n";
  ChunkedStream stream(message, 1 << 20);
  TestSource source(&stream, true, true);
  // The instance is set up by hand because Parse keeps its own to itself, and the depth has to be
  // read after the throw.
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  try {
    yyparse(instance);
    FAIL() << "no exception";
  } catch (const CDecoderException& e) {
    EXPECT_STREQ(e.Message(), "multipart nesting too deep");
  }
  // The refused push leaves the stack full and not one deeper.
  EXPECT_EQ(instance.boundaries.Depth(), BoundaryStack::kMaxDepth);
}

}  // namespace
