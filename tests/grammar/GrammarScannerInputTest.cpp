// The scanner's input side: line-end and NUL normalisation, the raw copy, the supplied end
// line, read sizes and chunking, failing reads, buffer growth and its limit, push-back, the
// start-condition stack, the line counter and the per-parse reset.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "grammar/CDecoderException.h"
#include "GrammarScannerHarness.h"

using namespace scantest;

namespace {

// A token stream with adjacent text tokens joined: where a run of body lines ends depends on
// what the buffer holds at the time.
std::string Joined(std::string tokens) {
  const std::string join = "\" TEXT=\"";
  for (size_t at = tokens.find(join); at != std::string::npos; at = tokens.find(join, at))
    tokens.erase(at, join.size());
  return tokens;
}

// The body of an input that starts with an empty line, token by token.
std::string Body(const std::string& bytes, size_t perRead = 1 << 20) {
  ScanOptions options;
  options.perRead = perRead;
  return Joined(Scan("\r\n" + bytes, options));
}

// Drains the scanner so that the failure may come at any token. An input that ends normally gives
// the placeholder text, which makes the caller's comparison fail instead of passing unnoticed.
std::string ThrownText(ParserInstance& instance) {
  try {
    while (yylex(instance) != 0) {
    }
  } catch (const CDecoderException& e) {
    return e.Message();
  }
  return "(no exception)";
}

struct LineEndCase {
  const char* note;
  std::string bytes;
  std::string tokens;
};

TEST(GrammarScannerInput, LineEndsAndNulsAreNormalisedWhateverTheReadSize) {
  const std::vector<LineEndCase> cases = {
      {"CR LF stays", "A\r\nB\r\n", R"(BEGIN_TEXT_BODY TEXT="A\r\nB\r\n")"},
      {"LF stays", "A\nB\n", R"(BEGIN_TEXT_BODY TEXT="A\nB\n")"},
      {"lone CR becomes LF, at the end too", "A\rB\r",
       R"(BEGIN_TEXT_BODY TEXT="A\nB\n")"},
      {"CRs after LF vanish", "A\n\r\rX\n", R"(BEGIN_TEXT_BODY TEXT="A\nX\n")"},
      {"CR CR between bytes", "A\r\rB\n",
       R"(BEGIN_TEXT_BODY TEXT="A\n\nB\n")"},
      {"CR CR LF stays", "A\r\r\nB", R"(BEGIN_TEXT_BODY TEXT="A\r\r\nB\r\n")"},
      {"LF CR at the end of the input stays", "A\n\r",
       R"(BEGIN_TEXT_BODY TEXT="A\n\r\r\n")"},
      // After the header's empty line a NUL is a byte of the body like any other.
      {"CR NUL LF in a body is a lone CR, a NUL and an LF", std::string("A\r\0\nB\n", 6),
       std::string(R"(BEGIN_TEXT_BODY TEXT="A\n)") + '\0' + R"(\nB\n")"},
      {"NULs of a body stay", std::string("A\0\0B\n\0", 6),
       std::string(R"(BEGIN_TEXT_BODY TEXT="A)") + std::string(2, '\0') + R"(B\n)" + '\0' +
           R"(\r\n")"},
      {"LF CR before a byte vanishes, even across reads", "A\n\rB\n",
       R"(BEGIN_TEXT_BODY TEXT="A\nB\n")"},
      {"CR LF pairs next to lone CRs", "A\r\nB\rC\r\n\rD\r\r\n",
       R"(BEGIN_TEXT_BODY TEXT="A\r\nB\nC\r\nD\r\r\n")"},
      {"LF CR LF keeps its CR LF", "A\n\r\nB\n",
       R"(BEGIN_TEXT_BODY TEXT="A\n\r\nB\n")"},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Body(c.bytes), c.tokens);
    for (size_t perRead : {1, 2, 3}) {
      SCOPED_TRACE(perRead);
      EXPECT_EQ(Body(c.bytes, perRead), c.tokens);
    }
  }
}

TEST(GrammarScannerInput, AnEmptyStreamScansAsTheEndLineAlone) {
  // The supplied end line is CR LF, a dot and CR LF. Its first CR LF acts as the empty line that
  // ends the header, hence the body token; the dot line then ends the input.
  EXPECT_EQ(Scan(""), "BEGIN_TEXT_BODY");
  // Unbound, the input reads as exhausted too.
  ParserInstance instance;
  // No Bind comes before this reset, so the instance has no source to read from.
  yy_reset_instance(instance);
  EXPECT_EQ(yylex(instance), token::tok_BEGIN_TEXT_BODY);
  EXPECT_EQ(yylex(instance), 0);
}

TEST(GrammarScannerInput, TheRawCopyHoldsTheBytesAsReadWithoutTheEndLine) {
  const std::string message("Subj\0ect: a\rb\r\n\r\nbody", 21);
  for (size_t perRead : {1, 5, 8192}) {
    SCOPED_TRACE(perRead);
    ChunkedStream stream(message, perRead);
    TestSource source(&stream, true, true);
    ParserInstance instance;
    EXPECT_EQ(ScanWith(instance, source),
              R"(Subject TEXT="a" BEGIN_TEXT_BODY TEXT="body\r\n")");
    EXPECT_EQ(source.RawBytes(), message);
  }
}

TEST(GrammarScannerInput, OnlyATopLevelParseWritesTheRawCopy) {
  ChunkedStream stream("X: y\r\n", 100);
  // Both flags are false here, while the test above passes true for both; the input and the way it
  // is scanned are otherwise of the same kind.
  TestSource source(&stream, false, false);
  ParserInstance instance;
  ScanWith(instance, source);
  EXPECT_EQ(source.RawBytes(), "");
}

TEST(GrammarScannerInput, ReadsAskForAtMost8192BytesAndLongLinesGrowTheBuffer) {
  // With its line end the line takes 40002 bytes. That is more than 32768, so the next power of
  // two, 65536, is the size expected below. The line must come out as a single token, since a body
  // line is not split at a refill.
  const std::string line(40000, 'x');
  ChunkedStream stream("\r\n" + line + "\r\nend\r\n", 1 << 20);
  TestSource source(&stream);
  ParserInstance instance;
  const std::string tokens = ScanWith(instance, source);
  EXPECT_EQ(tokens, "BEGIN_TEXT_BODY TEXT=\"" + line + "\\r\\n\" UUENCODE_END=\"end\\r\\n\"");
  EXPECT_LE(stream.largestRequest, 8192u);
  EXPECT_EQ(ScannerBufferSize(instance.Scanner()), 65536);
}

// The message with one feature starting at a given offset of the input; the first read ends
// at 8192.
std::string WithFeatureAt(size_t offset, const std::string& head, const std::string& feature,
                          const std::string& tail) {
  const std::string padStart = "X-Pad: ";
  // The 2 is the CR LF that closes the pad line. With an empty head and offset 8192, fixed is 7 +
  // 2 = 9, so 8183 p's put the feature at exactly 8192. The offset must not be below fixed, or the
  // unsigned subtraction wraps round.
  const size_t fixed = head.size() + padStart.size() + 2;
  std::string pad = padStart + std::string(offset - fixed, 'p') + "\r\n";
  return head + pad + feature + tail;
}

struct FeatureCase {
  const char* note;
  // Comes before the pad line. Where it already ends the header, the pad becomes a body line;
  // otherwise it is one more header field.
  std::string head;
  std::string feature;
  std::string tail;
  const char* expect;  // a part of the token stream the feature must give
};

TEST(GrammarScannerInput, FeaturesAcrossTheFirstReadEndScanAsInOneRead) {
  const std::vector<FeatureCase> cases = {
      {"header end", "", "\r\n", "body\r\n", "BEGIN_TEXT_BODY TEXT=\"body\\r\\n\""},
      {"boundary", "Content-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n", "--b\r\n",
       "X: y\r\n\r\nz\r\n--b--\r\n", "p\\r\\n\" Delimiter ExtField=\"X\""},
      {"CR LF pair", "\r\n", "\r\n", "last\r\n", "p\\r\\n\\r\\nlast\\r\\n\""},
      {"encoded word", "", "To: =?utf-8?q?J=C3=B6rg?= <j@x>\r\n", "\r\n",
       "To QUOTED_STRING=\"=?utf-8?q?J=C3=B6rg?=\" '<'"},
      {"soft line break", "Content-Transfer-Encoding: quoted-printable\r\n\r\n",
       "ab=\r\ncd\r\n", "", "p\\r\\nab=\\r\\ncd\\r\\n\""},
  };
  for (const FeatureCase& c : cases) {
    for (size_t offset : {8191, 8192, 8193}) {
      SCOPED_TRACE(std::string(c.note) + " at " + std::to_string(offset));
      const std::string message = WithFeatureAt(offset, c.head, c.feature, c.tail);
      ASSERT_EQ(message.compare(offset, c.feature.size(), c.feature), 0);
      ScanOptions options;
      options.boundaries = {u"b"};
      const std::string full = Joined(Scan(message, options));
      EXPECT_NE(full.find(c.expect), std::string::npos) << full.substr(full.size() - 300);
      options.perRead = 1;
      EXPECT_EQ(Joined(Scan(message, options)), full);
      options.perRead = 4097;
      EXPECT_EQ(Joined(Scan(message, options)), full);
    }
  }
}

TEST(GrammarScannerInput, TheEndLineNeverWritesPastTheBuffer) {
  // A body line without a line end whose length leaves 0 to 6 bytes of room when the input runs
  // out: the end line goes in as it fits, the rest at the next refill.
  for (size_t length = 16370; length <= 16390; ++length) {
    SCOPED_TRACE(length);
    // Body puts a CR LF in front, so the input runs out after 16372 to 16392 bytes, on either side
    // of 16384.
    const std::string line(length, 'a');
    EXPECT_EQ(Body(line), "BEGIN_TEXT_BODY TEXT=\"" + line + "\\r\\n\"");
  }
}

// Everything the refill delivers for a stream, up to the first end line, with `room` bytes
// asked for each time; a sentinel after the room must stay untouched.
std::string Refilled(const std::string& bytes, size_t perRead, int room) {
  ChunkedStream stream(bytes, perRead);
  TestSource source(&stream);
  ScannerInput input;
  std::string got;
  // Until the input has ended; the end line comes in full, or without its line end after an
  // empty line.
  for (int calls = 0; calls < 100000; ++calls) {
    std::vector<char> out(static_cast<size_t>(room) + 1, '#');
    const int n = input.Fill(&source, out.data(), room, 0);
    if (n == 0) break;
    EXPECT_LE(n, room);
    EXPECT_EQ(out[static_cast<size_t>(room)], '#');
    got.append(out.data(), static_cast<size_t>(n));
  }
  const std::string full = ScannerInput::kEndLine, bare = full.substr(2);
  // The full form has to be tried first, because it ends with the bare one. For "A\r\nB" the
  // refill gives "A\r\nB\r\n.\r\n"; removing only the bare form would leave a CR LF that the
  // stream never had.
  if (got.size() >= full.size() && got.compare(got.size() - full.size(), full.size(), full) == 0)
    return got.substr(0, got.size() - full.size());
  EXPECT_EQ(got.compare(got.size() - bare.size(), bare.size(), bare), 0) << Quote(got);
  return got.substr(0, got.size() - bare.size());
}

TEST(GrammarScannerInput, TheRefillNormalisesAcrossReadsAndWritesOnlyItsRoom) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A\r\nB", "A\r\nB"},
      {"A\rB\r", "A\nB\n"},
      {"A\n\rB\n", "A\nB\n"},
      {"A\n\r\r", "A\n\r\r"},
      {"A\r\r\r\nB", "A\r\r\r\nB"},
      {std::string("A\r\0\0\nB\0", 7), "A\r\nB"},
      {std::string("\r\0\r", 3), "\n\n"},
      {"\n\r\r\rX", "\nX"},
  };
  for (const auto& [bytes, normalised] : cases) {
    for (size_t perRead : {1, 2, 3, 100}) {
      // With room for one byte, "A\r\r\r\nB" needs a call for each of its three CRs and one for
      // the LF, so the refill must remember how many it still owes.
      for (int room : {1, 2, 3, 8192}) {
        SCOPED_TRACE(Quote(bytes) + " per read " + std::to_string(perRead) + " room " +
                     std::to_string(room));
        EXPECT_EQ(Refilled(bytes, perRead, room), normalised);
      }
    }
  }
}

// The end line comes once; after it the input has ended, so that a token that swallows it
// cannot ask for more for ever. Its line end is left out after a body line that has one.
TEST(GrammarScannerInput, TheEndLineIsSuppliedOnceThenTheInputEnds) {
  // Outside a body the CR LF of the end line is needed even after a finished line, as it forms the
  // empty line that ends the header; only an input that already ends in an empty line goes
  // without. In a body it would show up as an extra empty text line. After "ab\n\r" the kept CR
  // leaves the line open, so the full form is used.
  struct Case {
    const char* text;
    bool inBody;
    const char* refilled;
  } cases[] = {
      {"ab", false, "ab\r\n.\r\n"},
      {"ab", true, "ab\r\n.\r\n"},
      {"ab\r\n", false, "ab\r\n\r\n.\r\n"},
      {"ab\r\n\r\n", false, "ab\r\n\r\n.\r\n"},
      {"ab\n\n", false, "ab\n\n.\r\n"},
      {"ab\r\n", true, "ab\r\n.\r\n"},
      {"ab\n", true, "ab\n.\r\n"},
      {"ab\r", true, "ab\n.\r\n"},
      {"ab\n\r", true, "ab\n\r\r\n.\r\n"},
      {"", true, "\r\n.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quote(c.text) + (c.inBody ? " in a body" : ""));
    for (size_t perRead : {1, 100}) {
      ChunkedStream stream(c.text, perRead);
      TestSource source(&stream);
      ScannerInput input;
      std::string got;
      // The longest expected result has 9 bytes, so 20 calls of one byte leave enough to see the
      // end, and a repeated end line would show in the comparison.
      for (int i = 0; i < 20; ++i) {
        char out[2] = {'#', '#'};
        const int n = input.Fill(&source, out, 1, 0, c.inBody);
        if (n == 0) break;
        ASSERT_EQ(n, 1);
        EXPECT_EQ(out[1], '#');
        got += out[0];
      }
      EXPECT_EQ(got, c.refilled);
      char out[1];
      EXPECT_EQ(input.Fill(&source, out, 1, 0, c.inBody), 0) << "and stays ended";
    }
  }
}

TEST(GrammarScannerInput, AFailedReadEndsTheParseAfterItsBytesReachTheRawCopy) {
  const std::string message = "Subject: one\r\nX: " + std::string(9000, 'x') + "\r\n\r\n";
  // The message has 9021 bytes, so each of these offsets lies inside it: before the first byte,
  // within the X field, after a full first request of 8192, and in the second request.
  for (size_t failAt : {0, 20, 8192, 9000}) {
    SCOPED_TRACE(failAt);
    ChunkedStream stream(message, 1 << 20);
    stream.FailAt(failAt);
    TestSource source(&stream, true, true);
    ParserInstance instance;
    instance.Bind(&source, nullptr);
    yy_reset_instance(instance);
    EXPECT_EQ(ThrownText(instance), "input stream read failed");
    // Bytes read before the failure must be in the raw copy even though the scanner never turned
    // them all into tokens.
    EXPECT_EQ(source.RawBytes(), message.substr(0, failAt));
  }
}

TEST(GrammarScannerInput, ShortReadsAndSFalseAreNotFailures) {
  const std::string message = "Subject: a\r\n\r\nb\r\n";
  const std::string tokens = Scan(message);
  EXPECT_EQ(tokens, R"(Subject TEXT="a" BEGIN_TEXT_BODY TEXT="b\r\n")");
  // A read that gives fewer bytes than asked for must not count as the end. At 7 the first read
  // delivers just "Subject", without its colon, and the field name still has to be recognised.
  for (size_t perRead : {1, 7, 8191}) {
    ScanOptions options;
    options.perRead = perRead;
    EXPECT_EQ(Scan(message, options), tokens);
  }
}

TEST(GrammarScannerInput, AReadOfOnlyNulBytesDoesNotEndTheInput) {
  ScanOptions options;
  // The first read then holds exactly the two leading NULs. Nothing is left of it after
  // normalisation, and handing that on as 0 bytes would tell the scanner that the input has ended.
  options.perRead = 2;
  EXPECT_EQ(Scan(std::string("\0\0Subject: a\0\0\r\n", 17), options), R"(Subject TEXT="a" BEGIN_TEXT_BODY)");
}

TEST(GrammarScannerInput, ABufferThatWouldPassItsLimitEndsTheParseAndTheInstanceRecovers) {
  ChunkedStream big("\r\n" + std::string(70000, 'a'), 1 << 20);
  TestSource source(&big);
  ParserInstance instance;
  // The body line of 70000 bytes cannot fit into 40000, so the scanner has to stop with an
  // exception while the line is still unfinished.
  instance.maxBufferBytes = 40000;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  EXPECT_EQ(ThrownText(instance), "fatal error - scanner input buffer overflow");

  ChunkedStream small("Subject: b\r\n", 100);
  TestSource again(&small);
  // The same instance is used again, so the scanner state left by the exception must not reach the
  // next parse.
  EXPECT_EQ(ScanWith(instance, again), R"(Subject TEXT="b" BEGIN_TEXT_BODY)");
}

TEST(GrammarScannerInput, PushingBackMoreThanTheBufferHoldsIsAFatalError) {
  ChunkedStream stream("Subject: a\r\n", 100);
  TestSource source(&stream);
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  ASSERT_EQ(yylex(instance), token::tok_Subject);
  // Push-back does not grow the buffer the way a refill does: a line of 40002 bytes that is read
  // gets a larger buffer, while 20000 bytes pushed back throw.
  const std::string text(20000, 'z');
  try {
    yy_unput_string(instance, text.c_str());
    // FAIL leaves the test at once, so the second parse below runs only after the expected
    // exception.
    FAIL() << "no exception";
  } catch (const CDecoderException& e) {
    EXPECT_STREQ(e.Message(), "flex scanner push-back overflow");
  }
  ChunkedStream next("Subject: c\r\n", 100);
  TestSource again(&next);
  EXPECT_EQ(ScanWith(instance, again), R"(Subject TEXT="c" BEGIN_TEXT_BODY)");
}

TEST(GrammarScannerInput, PushedBackTextIsScannedNextInItsOwnOrder) {
  ChunkedStream stream("a\r\n", 100);
  TestSource source(&stream);
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  // With nothing saved the pop keeps the start condition but still pushes its text back.
  yy_pop_state(instance, "Subject: xy ");
  EXPECT_EQ(ScannerStartCondition(instance.Scanner()), 0);
  // Null and empty text push nothing back; the exact "xy a" below would show any stray byte.
  yy_unput_string(instance, nullptr);
  yy_unput_string(instance, "");
  ASSERT_EQ(yylex(instance), token::tok_Subject);
  ASSERT_EQ(yylex(instance), token::tok_TEXT);
  EXPECT_EQ(instance.yylval.text, "xy a");
  EXPECT_EQ(ScannerStartCondition(instance.Scanner()), static_cast<int>(StartCondition::Text));
}

TEST(GrammarScannerInput, ResetStartsAFreshParse) {
  ChunkedStream first("Content-Type: multipart/mixed; boundary=\"b\"\r\nTo: (open", 100);
  TestSource source(&first);
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  // The eight tokens are ContentType, Multipart, '/', mixed, ';', Boundary, the quoted value and
  // To. The header has not ended by then, so the announced multipart body token is still pending.
  for (int i = 0; i < 8; ++i) yylex(instance);
  instance.boundaries.Push(CComVariant(u"b"));
  // Both checks make sure that there is state to clear; without it the expectations after the
  // reset would hold even if the reset did nothing.
  ASSERT_FALSE(instance.startStack.empty());
  ASSERT_NE(instance.pendingBodyToken, ParserInstance::kNoBodyToken);

  ChunkedStream second("\r\n", 100);
  TestSource again(&second);
  instance.Bind(&again, nullptr);
  yy_reset_instance(instance);
  EXPECT_TRUE(instance.startStack.empty());
  EXPECT_TRUE(instance.boundaries.Empty());
  EXPECT_EQ(instance.pendingBodyToken, ParserInstance::kNoBodyToken);
  EXPECT_EQ(instance.commentDepth, 0);
  EXPECT_EQ(instance.lineNumber, 1);
  EXPECT_EQ(ScannerStartCondition(instance.Scanner()), 0);
  EXPECT_TRUE(ScannerAtLineStart(instance.Scanner()));
  // A pending token left over from the first message would give BEGIN_MULTIPART_BODY here.
  EXPECT_EQ(yylex(instance), token::tok_BEGIN_TEXT_BODY);
}

// Token and line number of each token, "name@line".
std::string LinesOf(const std::string& message, std::vector<std::u16string> boundaries = {}) {
  ChunkedStream stream(message, 1 << 20);
  TestSource source(&stream);
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  for (const std::u16string& text : boundaries) instance.boundaries.Push(CComVariant(text.c_str()));
  std::string out;
  for (int code; (code = yylex(instance)) != 0;) {
    std::string name = TokenForm(code, instance.yylval);
    // Cuts the value off at the first '=', so a '=' token itself would lose its name; the messages
    // used here give none.
    name = name.substr(0, name.find('='));
    // The counter is read after the match, so a token that takes its line end with it shows the
    // number of the following line.
    out += (out.empty() ? "" : " ") + name + "@" + std::to_string(instance.lineNumber);
  }
  return out + " end@" + std::to_string(instance.lineNumber);
}

TEST(GrammarScannerInput, LinesAreCountedByTheRulesThatCountThem) {
  EXPECT_EQ(LinesOf("Subject: a\r\n b\r\nX: (c\r\n d)\r\n\r\nl1\r\nl2\r\n"),
            "Subject@1 TEXT@1 TEXT@2 TEXT@2 ExtField@3 FIELDCONTENT@5 BEGIN_TEXT_BODY@6 TEXT@8 "
            "end@9");
  // A run of body lines counts each of its lines; the lines around it count as before.
  EXPECT_EQ(LinesOf("\r\na\r\nb\r\nc\r\nBEGIN\t644 a\r\nd\r\nEnd\r\ne\r\n"),
            "BEGIN_TEXT_BODY@2 TEXT@5 UUENCODE_BEGIN@6 TEXT@7 UUENCODE_END@8 TEXT@9 end@10");
  // A delimiter line in a header counts in the header and again as the body's first line.
  EXPECT_EQ(LinesOf("X: y\r\n--b\r\nZ: w\r\n", {u"b"}),
            "ExtField@1 FIELDCONTENT@2 BEGIN_TEXT_BODY@3 Delimiter@4 ExtField@4 FIELDCONTENT@5 "
            "BEGIN_TEXT_BODY@6 CloseDelimiter@6 end@7");
}

// A report on a run names its first line, the token the lines one by one would have given; a
// later token that sets no value sees the run's last line.
TEST(GrammarScannerInput, AReportOnARunNamesItsFirstLine) {
  ChunkedStream stream("\r\na\r\nb\r\nc\r\n", 1 << 20);
  TestSource source(&stream);
  ParserInstance instance;
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  ASSERT_EQ(yylex(instance), token::tok_BEGIN_TEXT_BODY);
  ASSERT_EQ(yylex(instance), token::tok_TEXT);
  EXPECT_EQ(instance.lineNumber, 5);
  instance.ReportSyntaxError("stop");
  EXPECT_EQ(instance.ErrorText(), "stop \"a\r\n\"");
  EXPECT_EQ(instance.ErrorLine(), 3);
  ASSERT_EQ(yylex(instance), 0);
  EXPECT_STREQ(instance.yylval.ToText(), "c\r\n");
}

TEST(GrammarScannerInput, NumbersSaturate) {
  // 2147483648 is one above the largest 32-bit int and the other number far above it; both stop at
  // 2147483647 instead of wrapping round.
  EXPECT_EQ(Scan("MIME-Version: 99999999999.2147483648\r\n"),
            "Version INTEGER=#2147483647 '.' INTEGER=#2147483647 BEGIN_TEXT_BODY");
  // The negative limit is one further from zero than the positive one, so clamping the digits
  // first and negating afterwards would wrongly give -2147483647 for the first two numbers.
  EXPECT_EQ(Scan("Date: -2147483648 -99999999999 -2147483647\r\n"),
            "Date INTEGER=#-2147483648 INTEGER=#-2147483648 INTEGER=#-2147483647 BEGIN_TEXT_BODY");
}

}  // namespace
