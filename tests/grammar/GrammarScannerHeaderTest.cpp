// Token streams of header fields: field names, raw field capture, addresses, route addresses,
// dates, Received lines, unstructured text, comments, quoted strings, encoded words, domain
// literals, MIME-Version, the nested-parse markers and the default rule's echo.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GrammarScannerHarness.h"

using namespace scantest;

namespace {

// One row of a token table. Rows share no scanner state, because Scan builds a new stream, source
// and ParserInstance for each, so they can be reordered, added or removed freely.
struct ScanCase {
  const char* note;
  // Handed to the scanner byte for byte, so line ends are spelled out as \r\n and 8-bit bytes as
  // hex escapes. The conversion from a literal stops at the first zero byte.
  std::string input;
  // The whole scan in TokenForm's notation, compared as one string, so a missing, extra or
  // reordered token fails the row. The mark after '=' gives the value's kind: #1 is a number, "a"
  // is text and ~"a" is a stream. TEXT is the exception, printing its bytes the same way for text
  // and stream.
  std::string tokens;
};

// Runs the rows under one set of options. The check is an EXPECT, so a failing row does not hide
// those after it. With the default perRead of 1 << 20 bytes these short inputs are not split
// across reads, so the tables say nothing about tokens that straddle two reads.
void ExpectScans(const std::vector<ScanCase>& cases, const ScanOptions& options) {
  for (const ScanCase& c : cases) {
    // Quote makes CR, LF and tab visible in the failure message. The trace lives for one pass of
    // the loop, so a failure names just its own row.
    SCOPED_TRACE(std::string(c.note) + ": " + Quote(c.input));
    EXPECT_EQ(Scan(c.input, options), c.tokens);
  }
}

// Every header here ends at the supplied end line, whose empty line starts a text body.
constexpr const char* kEnd = " BEGIN_TEXT_BODY";

// For inputs that stop after their last field. kEnd brings its own leading blank, so tokens must
// not be empty: ScanWith writes no blank before the first token. Ended("Date INTEGER=#-12") gives
// "Date INTEGER=#-12 BEGIN_TEXT_BODY".
std::string Ended(const std::string& tokens) { return tokens + kEnd; }

// With fields deferred, a structured field comes as its name and one FIELDCONTENT stream instead
// of atoms. The blanks or fold after the colon and the final line end are cut, while inner folds
// stay: "To: a,\r\n\tb\r\n" yields a,\r\n\tb. An empty value still yields an empty FIELDCONTENT.
// Unknown fields take this form without the flag too, as the X fields in the later tables show.
TEST(GrammarScannerHeader, FieldNamesAndRawCapture) {
  ScanOptions raw;
  // Reaches the scanner through TestSource::DeferFields. Without it the row "To: x" would give an
  // ATOM, as in the address table below.
  raw.deferFields = true;
  // Rows that write out BEGIN_TEXT_BODY themselves carry body text after it, which Ended cannot
  // express. They pin down that an empty or blank line closes the header for good: a Content-
  // field after it is plain TEXT, and a boundary named there opens nothing.
  ExpectScans(
      {
          {"address field stored raw", "From: a@b\r\n", Ended(R"(From FIELDCONTENT=~"a@b")")},
          {"capitals and a blank before the colon", "FROM : a\r\n",
           Ended(R"(From FIELDCONTENT=~"a")")},
          {"colon followed by a fold", "From:\r\n a\r\n", Ended(R"(From FIELDCONTENT=~"a")")},
          {"empty value", "cc:\r\nTo: x\r\n",
           Ended(R"(cc FIELDCONTENT=~"" To FIELDCONTENT=~"x")")},
          {"folds are kept byte for byte", "To: a,\r\n\tb\r\n",
           Ended(R"(To FIELDCONTENT=~"a,\r\n\tb")")},
          {"every raw field", "Return-Path: a\r\nReceived: a\r\nReply-To: a\r\nSender: a\r\n"
                              "Resent-Reply-To: a\r\nResent-From: a\r\nResent-Sender: a\r\n"
                              "Date: a\r\nResent-Date: a\r\nResent-To: a\r\nResent-cc: a\r\n"
                              "bcc: a\r\nResent-bcc: a\r\nReturn-Receipt-To: a\r\n",
           Ended("ReturnPath FIELDCONTENT=~\"a\" Received FIELDCONTENT=~\"a\" ReplyTo "
                 "FIELDCONTENT=~\"a\" Sender FIELDCONTENT=~\"a\" ResentReplyTo "
                 "FIELDCONTENT=~\"a\" ResentFrom FIELDCONTENT=~\"a\" ResentSender "
                 "FIELDCONTENT=~\"a\" Date FIELDCONTENT=~\"a\" ResentDate FIELDCONTENT=~\"a\" "
                 "ResentTo FIELDCONTENT=~\"a\" Resentcc FIELDCONTENT=~\"a\" bcc "
                 "FIELDCONTENT=~\"a\" Resentbcc FIELDCONTENT=~\"a\" ReturnReceiptTo "
                 "FIELDCONTENT=~\"a\"")},
          {"subject is never raw", "Subject: hi\r\n", Ended(R"(Subject TEXT="hi")")},
          {"unknown field", "X-Foo: abc\r\n", Ended(R"(ExtField="X-Foo" FIELDCONTENT=~"abc")")},
          {"unknown field with inner blanks and a blank before the colon", "My Field : v\r\n",
           Ended(R"(ExtField="My Field" FIELDCONTENT=~"v")")},
          {"unknown field with an empty value", "X-E:\r\nX-F: 1\r\n",
           Ended(R"(ExtField="X-E" FIELDCONTENT=~"" ExtField="X-F" FIELDCONTENT=~"1")")},
          {"a blank-led line with no field open is dropped", "  X-Lead: v\r\nTo: a\r\n",
           Ended(R"(To FIELDCONTENT=~"a")")},
          {"the continuation of a dropped line goes with it",
           "Sub\r\n\tMIME-Version: 1.0\r\n Content-Type: text/html\r\n\tFrom: b\r\nTo: a\r\n",
           Ended(R"(To FIELDCONTENT=~"a")")},
          {"a field name with a dot drops the line", "X.Foo: abc\r\nTo: a\r\n",
           Ended(R"(To FIELDCONTENT=~"a")")},
          {"a Content- name after dropped text drops the line too",
           "X.Content-Type: text/html\r\nTo: a\r\n", Ended(R"(To FIELDCONTENT=~"a")")},
          {"a line without a colon is dropped", "garbage\r\nTo: a\r\n",
           Ended(R"(To FIELDCONTENT=~"a")")},
          {"a field ending the header with a line of blanks", "X-A: 1\r\n  \r\nbody\r\n",
           R"(ExtField="X-A" FIELDCONTENT=~"1" BEGIN_TEXT_BODY TEXT="body\r\n")"},
          {"a dash line without an open boundary is dropped", "--x\r\nTo: a\r\n",
           Ended(R"(To FIELDCONTENT=~"a")")},
          {"an empty line before a Content- field ends the header",
           "X: a\r\n\r\nContent-Transfer-Encoding: 7bit\r\n\r\nb\r\n",
           R"(ExtField="X" FIELDCONTENT=~"a" BEGIN_TEXT_BODY )"
           R"(TEXT="Content-Transfer-Encoding: 7bit\r\n\r\nb\r\n")"},
          {"a line of blanks before a Content- field ends the header",
           "X: a\r\n \r\nContent-ID: <x>\r\nb\r\n",
           R"(ExtField="X" FIELDCONTENT=~"a" BEGIN_TEXT_BODY )"
           R"(TEXT="Content-ID: <x>\r\nb\r\n")"},
          {"so does an empty line at the start, before a multipart Content-Type",
           "\r\nContent-Type: multipart/mixed; boundary=b\r\n",
           R"(BEGIN_TEXT_BODY TEXT="Content-Type: multipart/mixed; boundary=b\r\n")"},
      },
      raw);
}

TEST(GrammarScannerHeader, AddressesAndRouteAddresses) {
  // Quoted strings keep their quotes and backslashes, and Quote escapes them once more, hence the
  // doubled marks in the expected text. The 8-bit rows use ordinary literals because a raw literal
  // would not turn \xfc into a byte. A hex escape swallows following hex digits, so the character
  // after it must not be 0-9 or a-f; here it is r, l or a dot.
  ExpectScans(
      {
          {"comma list", "To: a, b\r\n", Ended(R"(To ATOM="a" ',' ATOM="b")")},
          {"address with phrase", "From: Joe Q <j.q@x.org>\r\n",
           Ended(R"(From ATOM="Joe" ATOM="Q" '<' ATOM="j" '.' ATOM="q" '@' ATOM="x" '.' )"
                 R"(ATOM="org" '>')")},
          {"quoted phrase", "To: \"A \\\"B\\\"\" <a@b>\r\n",
           Ended(R"(To QUOTED_STRING="\"A \\\"B\\\"\"" '<' ATOM="a" '@' ATOM="b" '>')")},
          {"encoded word", "To: =?utf-8?q?J=C3=B6rg?= <j@x>\r\n",
           Ended(R"(To QUOTED_STRING="=?utf-8?q?J=C3=B6rg?=" '<' ATOM="j" '@' ATOM="x" '>')")},
          {"nested comments", "To: a (x (y) z) b\r\n", Ended(R"(To ATOM="a" ATOM="b")")},
          {"an unclosed comment ends at the line end", "To: (open a@b\r\nX: y\r\n",
           Ended(R"(To ExtField="X" FIELDCONTENT=~"y")")},
          {"a line starting with a comma continues the list", "To: a\r\n, b\r\n",
           Ended(R"(To ATOM="a" ',' ATOM="b")")},
          {"commas in a row are one", "To: a,, ,b\r\n", Ended(R"(To ATOM="a" ',' ATOM="b")")},
          {"a folded list", "To: a,\r\n b\r\n", Ended(R"(To ATOM="a" ',' ATOM="b")")},
          {"domain literal", "To: a@[1.2.3.4]\r\n",
           Ended(R"(To ATOM="a" '@' DOMAIN_LITERAL="[1.2.3.4]")")},
          {"route address", "Return-Path: <a@b>\r\n",
           Ended(R"(ReturnPath '<' ATOM="a" '@' ATOM="b" '>')")},
          {"route address ends at its '>'", "Return-Path: <a> x\r\n",
           Ended(R"(ReturnPath '<' ATOM="a" '>')")},
          {"an atom starting with '=' holds no '?'", "To: =ab?c\r\n",
           Ended(R"(To ATOM="=ab" ATOM="?c")")},
          {"an unterminated quoted string ends at the line end", "To: \"abc\r\nX: y\r\n",
           Ended(R"(To QUOTED_STRING="\"abc" ExtField="X" FIELDCONTENT=~"y")")},
          {"a fold inside a quoted string keeps its blanks", "To: \"a\r\n b\"\r\n",
           Ended(R"(To QUOTED_STRING="\"a b\"")")},
          {"a dot before a blank ends a word of a phrase", "From: John X. Doe <j@x>\r\n",
           Ended(R"(From ATOM="John" ATOM="X." ATOM="Doe" '<' ATOM="j" '@' ATOM="x" '>')")},
          {"dotted initials before a blank are one word", "From: J.R.R. Tolkien <t@x>\r\n",
           Ended(R"(From ATOM="J.R.R." ATOM="Tolkien" '<' ATOM="t" '@' ATOM="x" '>')")},
          {"a dot before '<' ends a phrase", "From: Doe Jr.<d@x>\r\n",
           Ended(R"(From ATOM="Doe" ATOM="Jr." '<' ATOM="d" '@' ATOM="x" '>')")},
          {"8-bit bytes stay inside the words of a phrase", "From: J\xfcrgen M\xfcller <j@x>\r\n",
           Ended("From ATOM=\"J\xfcrgen\" ATOM=\"M\xfcller\" '<' ATOM=\"j\" '@' ATOM=\"x\" '>'")},
          {"an 8-bit initial with its dot is one word", "To: \xc9. Zola <a@x>\r\n",
           Ended("To ATOM=\"\xc9.\" ATOM=\"Zola\" '<' ATOM=\"a\" '@' ATOM=\"x\" '>'")},
          {"an unterminated encoded word ends at the line end", "To: =?a?q?b c\r\n",
           Ended(R"(To QUOTED_STRING="=?a?q?b c")")},
          {"an unterminated domain literal ends at the line end", "To: [a\r\n",
           Ended(R"(To DOMAIN_LITERAL="[a")")},
          {"marker of an address", "__$$InternalAddress$$__: a@b\r\n",
           Ended(R"(InternalAddress ATOM="a" '@' ATOM="b")")},
      },
      {});
}

// Week days count from Monday as 0, so Tue is 1 and "Do" is 3; months count from 1, so "Mai" is 5.
// Numbers lose leading zeros: "00" prints as #0. Zones are text, with names turned into offsets
// (est gives "-0500") but a lone military letter kept. A sign with four digits is a zone, while
// "-12" is a number. In "monday" the final "ay" leaves no token.
TEST(GrammarScannerHeader, DatesAndVersions) {
  ExpectScans(
      {
          {"plain date", "Date: 1 Jan 1997 10:00 GMT\r\n",
           Ended(R"(Date INTEGER=#1 Date_Month=#1 INTEGER=#1997 INTEGER=#10 ':' INTEGER=#0 )"
                 R"(Date_Zone="-0000")")},
          {"week day and numeric zone", "Date: Mon, 2 Feb 2004 10:00:01 +0100\r\n",
           Ended(R"(Date Date_WeekDay=#0 ',' INTEGER=#2 Date_Month=#2 INTEGER=#2004 )"
                 R"(INTEGER=#10 ':' INTEGER=#0 ':' INTEGER=#1 Date_Zone="+0100")")},
          {"German names", "Date: Do, 3 Mai 1999 okt dez\r\n",
           Ended(R"(Date Date_WeekDay=#3 ',' INTEGER=#3 Date_Month=#5 INTEGER=#1999 )"
                 R"(Date_Month=#10 Date_Month=#12)")},
          {"mesz", "Date: mesz\r\n", Ended(R"(Date Date_Zone="+0200")")},
          {"MEZ", "Date: MEZ\r\n", Ended(R"(Date Date_Zone="+0100")")},
          {"named zones", "Date: est\r\nDate: PDT\r\nDate: ut\r\n",
           Ended(R"(Date Date_Zone="-0500" Date Date_Zone="-0700" Date Date_Zone="-0000")")},
          {"military zone as written", "Date: Z\r\n", Ended(R"(Date Date_Zone="Z")")},
          {"a dash and four digits is a zone", "Date: -0500\r\n",
           Ended(R"(Date Date_Zone="-0500")")},
          {"negative number", "Date: -12\r\n", Ended("Date INTEGER=#-12")},
          {"monday is mon, then the zone d", "Date: monday\r\n",
           Ended(R"(Date Date_WeekDay=#0 Date_Zone="d")")},
          {"comment in a date", "Date: 1 (x) 2\r\n", Ended("Date INTEGER=#1 INTEGER=#2")},
          {"version", "MIME-Version: 1.0\r\n", Ended("Version INTEGER=#1 '.' INTEGER=#0")},
          {"version with comment and junk", "MIME-Version: 1.0 (produced by x) ;\r\n",
           Ended("Version INTEGER=#1 '.' INTEGER=#0")},
      },
      {});
}

// The word "at" yields the same ';' token as a real semicolon, so the grammar sees one form of
// date introduction, and "; at 3" still yields a single ';'. A host such as "a.b" after "from" is
// one ATOM, unlike in an address field, but the address after "for" is split at '@'. An id becomes
// a MSGID with or without angle brackets.
TEST(GrammarScannerHeader, ReceivedLines) {
  ExpectScans(
      {
          {"full line",
           "Received: from a.b by c with SMTP id <x@y> for <u@v>; Tue, 1 Jan 2002 00:00:00 "
           "-0000\r\n",
           Ended(R"(Received Received_from ATOM="a.b" Received_by ATOM="c" Received_with )"
                 R"(ATOM="SMTP" Received_id MSGID="<x@y>" Received_for '<' ATOM="u" '@' )"
                 R"(ATOM="v" '>' ';' Date_WeekDay=#1 ',' INTEGER=#1 Date_Month=#1 )"
                 R"(INTEGER=#2002 INTEGER=#0 ':' INTEGER=#0 ':' INTEGER=#0 Date_Zone="-0000")")},
          {"folded, with a bare id and 'at' for the date",
           "Received: from x (helo)\r\n\tby y via z id abc at 2 Feb 2003\r\n",
           Ended(R"(Received Received_from ATOM="x" Received_by ATOM="y" Received_via )"
                 R"(ATOM="z" Received_id MSGID="abc" ';' INTEGER=#2 Date_Month=#2 )"
                 R"(INTEGER=#2003)")},
          {"keywords need a blank after them", "Received: fromage; 1\r\n",
           Ended(R"(Received ATOM="fromage" ';' INTEGER=#1)")},
          {"'; at' introduces the date once", "Received: by x; at 3\r\n",
           Ended(R"(Received Received_by ATOM="x" ';' INTEGER=#3)")},
      },
      {});
}

// A folded value comes as several TEXT tokens: the line, the blanks of the fold, then the next
// line. The line ends are in none of them, so joining the pieces gives "a  b\tc". An empty subject
// yields no TEXT at all, unlike a raw field, which yields an empty FIELDCONTENT.
TEST(GrammarScannerHeader, UnstructuredText) {
  ExpectScans(
      {
          {"subject keeps parentheses", "Subject: a (b\r\n", Ended(R"(Subject TEXT="a (b")")},
          {"a folded subject keeps the blanks of its folds", "Subject: a\r\n  b\r\n\tc\r\n",
           Ended(R"(Subject TEXT="a" TEXT="  " TEXT="b" TEXT="\t" TEXT="c")")},
          {"message id is text", "Message-ID: <a@b>\r\n", Ended(R"(MessageID TEXT="<a@b>")")},
          {"content description and id", "Content-Description: d\r\nContent-ID: <i>\r\n",
           Ended(R"(ContentDescription TEXT="d" ContentID TEXT="<i>")")},
          {"an empty subject", "Subject:\r\nX: 1\r\n",
           Ended(R"(Subject ExtField="X" FIELDCONTENT=~"1")")},
      },
      {});
}

// A marker in place of a field name selects the rules for what follows and is reported as the
// first token. In the comma list row "To: x:" is skipped, so the words start at a. The uuencode
// row goes without Ended, since no header and no BEGIN_TEXT_BODY appear there, and its lines keep
// their \r\n undecoded.
TEST(GrammarScannerHeader, NestedParseMarkers) {
  ExpectScans(
      {
          {"comma list after the field name up to its last colon",
           "__$$InternalKommaSep$$__To: x: a, \"b c\" ,d\r\n",
           Ended(R"(InternalKommaSep KommaSepWord="a" ',' QUOTED_STRING="\"b c\"" ',' )"
                 R"(KommaSepWord="d")")},
          {"a one-byte word", "__$$InternalKommaSep$$__To: a,b\r\n",
           Ended(R"(InternalKommaSep KommaSepWord="a" ',' KommaSepWord="b")")},
          {"content type marker", "__$$InternalCTTYPE$$__: text/html\r\n",
           Ended("InternalCTTYPE Text '/' Html")},
          {"disposition marker", "__$$InternalDisposition$$__: inline\r\n",
           Ended(R"(InternalDisposition TOKEN="inline")")},
          {"uuencode marker", "__$$InternalUUEncode$$__\r\nbegin 644 f\r\nM86)C\r\nend\r\n",
           R"(InternalUUEnc UUENCODE_BEGIN="begin 644 f\r\n" TEXT="M86)C\r\n" )"
           R"(UUENCODE_END="end\r\n")"},
      },
      {});
}

// Sets up the parts by hand instead of calling Scan, because the echo stream has to be set on the
// instance before scanning starts. The LF yields no token and does not end the id part, so "Z"
// comes out as a second MSGID.
TEST(GrammarScannerHeader, TheDefaultRuleEchoesToTheInstanceStream) {
  // An LF after the Received id is the one byte no rule takes.
  ChunkedStream stream("Received: by a id <x>\nZ\r\n", 100);
  // Keeps a bare pointer to the stream, so the stream must be declared first and outlive it.
  TestSource source(&stream);
  ParserInstance instance;
  std::ostringstream echo;
  // ScanWith binds and resets the instance after this call; the echo check below holds only if the
  // setting survives both.
  instance.SetEchoStream(&echo);
  // This comparison also runs the scan, so it has to come before the look at echo.
  EXPECT_EQ(ScanWith(instance, source),
            Ended(R"(Received Received_by ATOM="a" Received_id MSGID="<x>" MSGID="Z")"));
  // Exactly one byte: the regular line ends of the input are consumed by rules and must not show
  // up here.
  EXPECT_EQ(echo.str(), "\n");
}

TEST(GrammarScannerHeader, TheDefaultRuleWritesNothingToStandardOutput) {
  // A Received line folded with a bare LF right after its id: a host's own output must not
  // gain that byte.
  ChunkedStream stream("Received: by a id <x>\n\tfor <c@d>; 1 Jan 2024 10:00 GMT\r\n", 100);
  TestSource source(&stream);
  // No echo stream is set, which is the case under test: the unmatched byte must then go nowhere.
  ParserInstance instance;
  // Capturing starts right before the scan and ends right after it, so output from elsewhere in
  // the test cannot blur the result.
  testing::internal::CaptureStdout();
  // The tokens are ignored on purpose; only what reaches standard output counts here.
  ScanWith(instance, source);
  // Fetching the text also ends the capture and restores standard output, so it must be called
  // once per CaptureStdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
