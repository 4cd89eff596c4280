// Token streams of MIME values and bodies: content types with their keywords and parameters,
// boundary, charset, access-type and partial values, transfer encodings, raw content fields and
// the rules of body lines (uuencode lines, the end line, dash lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarScannerHarness.h"

using namespace scantest;

namespace {

// One table row, filled by position in braces, so the order note, input, tokens matters. A
// std::string made from a bare literal ends at its first NUL; a row with NUL bytes would have to
// pass the length too.
struct ScanCase {
  const char* note;
  // The whole message with its line ends, header first. A body case must therefore begin with an
  // empty line, as the rows of BodyLines do.
  std::string input;
  // The complete stream, tokens separated by one blank, numbers marked with =#. Values are
  // compared in escaped form: inside a raw literal \r\n is four characters, and a quote that
  // belongs to the value is written \".
  std::string tokens;
};

// Runs the rows one after another with the same options, so a row that needs other options belongs
// in a separate call. The default options object is a temporary that lives until the call returns,
// long enough for the reference.
void ExpectScans(const std::vector<ScanCase>& cases, const ScanOptions& options = {}) {
  for (const ScanCase& c : cases) {
    // All rows fail at the same source line, so the trace is what tells them apart. It is scoped
    // to one pass of the loop and does not leak into the next row.
    SCOPED_TRACE(std::string(c.note) + ": " + Quote(c.input));
    // Compares the stream as one string, so an extra, missing or reordered token fails the row. A
    // mismatch does not stop the loop, and the remaining rows still run.
    EXPECT_EQ(Scan(c.input, options), c.tokens);
  }
}

// For inputs that stop inside the header. The end line supplied at the end of the input begins
// with a line end there, which acts as the empty line and gives BEGIN_TEXT_BODY; its dot line then
// ends the stream. Rows that announce a multipart body, or meet a dot line in the header, must
// spell out their stream instead.
std::string Ended(const std::string& tokens) { return tokens + " BEGIN_TEXT_BODY"; }

// A known parameter name takes its '=' with it, while any other name leaves '=' as a token:
// charset=x gives Charset and a value, but y=z gives TOKEN, '=', TOKEN. An unquoted boundary loses
// its outer blanks, keeps inner ones and runs up to the ';'. An expiration is scanned with the
// date tokens, so Fri gives 4, Jun gives 6 and GMT gives "-0000"; a value there is followed by a
// "z" that the input does not contain, an empty one is not.
TEST(GrammarScannerMime, ContentTypesAndParameters) {
  ExpectScans({
      {"type, subtype and charset", "Content-Type: text/plain; charset=us-ascii\r\n",
       Ended(R"(ContentType Text '/' Plain ';' Charset TOKEN="us-ascii")")},
      {"a blank separates like ';'", "Content-Type: text/plain charset=us-ascii\r\n",
       Ended(R"(ContentType Text '/' Plain ';' Charset TOKEN="us-ascii")")},
      {"multipart with a quoted boundary announces a multipart body",
       "Content-Type: multipart/mixed; boundary=\"b 1\"\r\n\r\n",
       R"(ContentType Multipart '/' mixed ';' Boundary QUOTED_STRING="\"b 1\"" )"
       R"(BEGIN_MULTIPART_BODY)"},
      {"unquoted boundary with blanks inside", "Content-Type: multipart/alternative; "
                                               "boundary= =_a b'(c)+,-./:=? ;x\r\n",
       R"(ContentType Multipart '/' alternative ';' Boundary BoundValue="=_a b'(c)+,-./:=?" )"
       R"(';' ';' TOKEN="x" BEGIN_MULTIPART_BODY)"},
      {"keywords win only as whole tokens", "Content-Type: texts/plainer\r\n",
       Ended(R"(ContentType TOKEN="texts" '/' TOKEN="plainer")")},
      {"extension tokens", "Content-Type: application/x-foo; x-a=b\r\n",
       Ended(R"(ContentType Application '/' XTOKEN="x-foo" ';' XTOKEN="x-a" '=' TOKEN="b")")},
      {"an encoded word right after the parameter's '='",
       "Content-Type: image/gif; name==?utf-8?q?a=20b?=\r\n",
       Ended(R"(ContentType Image '/' Gif ';' Name QUOTED_STRING="=?utf-8?q?a=20b?=")")},
      {"an '=' before an encoded word stays one '='", "Content-Type: x; y= ==?a?b?Yg==?=\r\n",
       Ended(R"(ContentType TOKEN="x" ';' TOKEN="y" '=' QUOTED_STRING="=?a?b?Yg==?=")")},
      {"a colon stands for '='", "Content-Type: x; y:z\r\n",
       Ended(R"(ContentType TOKEN="x" ';' TOKEN="y" '=' TOKEN="z")")},
      {"repeated separators are one", "Content-Type: a//b;; c== d\r\n",
       Ended(R"(ContentType TOKEN="a" '/' TOKEN="b" ';' TOKEN="c" '=' TOKEN="d")")},
      {"invalid bytes", "Content-Type: a<b>@\r\n",
       Ended(R"(ContentType TOKEN="a" Invalid="<" TOKEN="b" Invalid=">" Invalid="@")")},
      {"every keyword",
       "Content-Type: application audio image message text video mixed parallel digest "
       "alternative plain gif jpeg mpeg octet-stream postscript basic rfc822 html "
       "external-body\r\n",
       Ended("ContentType Application ';' Audio ';' Image ';' Message ';' Text ';' Video ';' "
             "mixed ';' parallel ';' digest ';' alternative ';' Plain ';' Gif ';' Jpeg ';' "
             "mpeg ';' OctetStream ';' Postscript ';' Basic ';' rfc822 ';' Html ';' "
             "external_body")},
      {"read and read-write carry numbers", "Content-Type: read; read-write\r\n",
       Ended("ContentType Read=#0 ';' ReadWrite=#1")},
      {"parameter names",
       "Content-Type: x; expiration=1; size=2; permission=3; site=4; dir=5; mode=6; "
       "server=7; subject=8; type=9; padding=0\r\n",
       Ended(R"(ContentType TOKEN="x" ';' Expiration INTEGER=#1 Date_Zone="z" ';' Size TOKEN="2" ';' )"
             R"(Permission TOKEN="3" ';' Site TOKEN="4" ';' Dir TOKEN="5" ';' Mode TOKEN="6" )"
             R"(';' Server TOKEN="7" ';' SubjectParam TOKEN="8" ';' Type TOKEN="9" ';' )"
             R"(Padding TOKEN="0")")},
      {"an expiration date, quoted, then a parameter",
       "Content-Type: x; expiration=\"Fri, 14 Jun 2030 12:00 GMT\"; site=s\r\n",
       Ended(R"(ContentType TOKEN="x" ';' Expiration Date_WeekDay=#4 ',' INTEGER=#14 )"
             R"(Date_Month=#6 INTEGER=#2030 INTEGER=#12 ':' INTEGER=#0 Date_Zone="-0000" ';' )"
             R"(TOKEN="z" ';' Site TOKEN="s")")},
      {"an expiration without a value", "Content-Type: x; expiration=; site=s\r\n",
       Ended(R"(ContentType TOKEN="x" ';' Expiration ';' Site TOKEN="s")")},
      {"a folded value", "Content-Type: text/plain;\r\n charset=\"x\"\r\n",
       Ended(R"(ContentType Text '/' Plain ';' ';' Charset QUOTED_STRING="\"x\"")")},
      {"charset values", "Content-Type: text/plain; charset=x-mac; charset=\"utf-8\"\r\n",
       Ended(R"(ContentType Text '/' Plain ';' Charset XTOKEN="x-mac" ';' Charset )"
             R"(QUOTED_STRING="\"utf-8\"")")},
      {"access types", "Content-Type: message/external-body; access-type=\"anon-ftp\"; "
                       "access-type=LOCAL-FILE; access-type=x-y; site=z\r\n",
       Ended(R"(ContentType Message '/' external_body ';' AccessType anon_ftp ';' )"
             R"(AccessType local_file ';' AccessType XTOKEN="x-y" ';' Site TOKEN="z")")},
      {"every access type", "Content-Type: x; access-type=ftp; access-type=tftp; "
                            "access-type=afs; access-type=mail-server\r\n",
       Ended(R"(ContentType TOKEN="x" ';' AccessType ftp ';' AccessType tftp ';' )"
             R"(AccessType afs ';' AccessType mail_server)")},
      {"partial", "Content-Type: message/partial; id=\"x@y\"; number=2; total=3\r\n",
       Ended(R"(ContentType Message '/' partial ';' Id QUOTED_STRING="\"x@y\"" ';' Number )"
             R"(TOKEN="2" ';' Total TOKEN="3")")},
      {"partial hands a foreign byte back", "Content-Type: message/partial; name=a/b\r\n",
       Ended(R"(ContentType Message '/' partial ';' Name TOKEN="a" '/' TOKEN="b")")},
      {"disposition", "Content-Disposition: attachment; filename=a.txt\r\n",
       Ended(R"(ContentDisposition TOKEN="attachment" ';' TOKEN="filename" '=' )"
             R"(TOKEN="a.txt")")},
  });
}

TEST(GrammarScannerMime, ContentFieldsStoredRaw) {
  // Shared by all rows below, so the rows that still give single tokens show which fields are
  // exempt from raw storage: multipart types, in any letter case and even after a fold, and the
  // transfer encoding. A raw value starts after the blank behind the colon and excludes the line
  // end.
  ScanOptions raw;
  raw.deferFields = true;
  raw.deferContent = true;
  ExpectScans(
      {
          {"content type", "Content-Type: text/plain; charset=x\r\n",
           Ended(R"(ContentType FIELDCONTENT=~"text/plain; charset=x")")},
          {"multipart is never raw", "Content-Type: multipart/digest; boundary=b\r\n",
           R"(ContentType Multipart '/' digest ';' Boundary BoundValue="b" BEGIN_MULTIPART_BODY)"},
          {"multipart after a fold", "Content-Type:\r\n MULTIPART/digest; boundary=b\r\n",
           R"(ContentType Multipart '/' digest ';' Boundary BoundValue="b" BEGIN_MULTIPART_BODY)"},
          {"multipart without a boundary announces a text body",
           "Content-Type: multipart/digest; x=y\r\n",
           R"(ContentType Multipart '/' digest ';' TOKEN="x" '=' TOKEN="y" BEGIN_TEXT_BODY)"},
          {"disposition", "Content-Disposition: inline\r\n",
           Ended(R"(ContentDisposition FIELDCONTENT=~"inline")")},
          {"encoding is never raw", "Content-Transfer-Encoding: base64\r\n",
           Ended("ContentTransferEncoding base64")},
      },
      raw);
}

// The first row repeats the field five times in one header, so it also checks that each value's
// scanning ends with its line. Keywords match in any letter case. In the second row the blanks,
// the comment and the ';' give no token, unlike in a content type, where ';' is one.
TEST(GrammarScannerMime, TransferEncodings) {
  ExpectScans({
      {"known encodings",
       "Content-Transfer-Encoding: 7bit\r\nContent-Transfer-Encoding: QUOTED-PRINTABLE\r\n"
       "Content-Transfer-Encoding: base64\r\nContent-Transfer-Encoding: 8bit\r\n"
       "Content-Transfer-Encoding: binary\r\n",
       Ended("ContentTransferEncoding 7bit ContentTransferEncoding quoted_printable "
             "ContentTransferEncoding base64 ContentTransferEncoding 8bit "
             "ContentTransferEncoding binary")},
      {"other tokens", "Content-Transfer-Encoding: x-uuencode (c) ;\r\n",
       Ended(R"(ContentTransferEncoding TOKEN="x-uuencode")")},
  });
}

// The streams are compared without joining adjacent TEXT tokens, so where a run is split is part
// of the expectation. A begin line needs more than the word: "begin 644 f.txt" and "begin  x"
// match, "begin 9 f" and "begin 644" are tried and become a TEXT each, and a bare "begin" stays
// inside its run. For the end line the first three letters suffice, hence "endless". A dot
// followed by a blank still ends the input, so "after" is never scanned; in a header it does so
// before any body token.
TEST(GrammarScannerMime, BodyLines) {
  ExpectScans({
      {"text lines keep their line ends, in one run", "\r\na\r\nb\n",
       R"(BEGIN_TEXT_BODY TEXT="a\r\nb\n")"},
      // A run stops before every line another body rule may match, in any letter case.
      {"a run stops at uuencode lines",
       "\r\na\r\nBEGIN\t644 a\r\nb\r\nEnd\r\nc\r\nbegin\r\nd\r\n",
       R"(BEGIN_TEXT_BODY TEXT="a\r\n" UUENCODE_BEGIN="BEGIN\t644 a\r\n" TEXT="b\r\n" )"
       R"(UUENCODE_END="End\r\n" TEXT="c\r\nbegin\r\nd\r\n")"},
      {"a run stops at dash and dot lines", "\r\na\r\n--x\r\nb\r\n..\r\nc\r\n-d\r\n",
       R"(BEGIN_TEXT_BODY TEXT="a\r\n" TEXT="--x\r\n" TEXT="b\r\n" TEXT="..\r\nc\r\n-d\r\n")"},
      {"uuencode begin and end lines",
       "\r\nbegin 644 f.txt\r\nbegin  x\r\nbegin 9 f\r\nbegin 644\r\nendless\r\n",
       R"(BEGIN_TEXT_BODY UUENCODE_BEGIN="begin 644 f.txt\r\n" UUENCODE_BEGIN="begin  x\r\n" )"
       R"(TEXT="begin 9 f\r\n" TEXT="begin 644\r\n" UUENCODE_END="endless\r\n")"},
      {"the end line ends the input", "\r\na\r\n. \r\nafter\r\n",
       R"(BEGIN_TEXT_BODY TEXT="a\r\n")"},
      {"two dots are text", "\r\n..\r\n", R"(BEGIN_TEXT_BODY TEXT="..\r\n")"},
      {"a dash line without a boundary is text", "\r\n--x\r\n",
       R"(BEGIN_TEXT_BODY TEXT="--x\r\n")"},
      {"the end line in a header ends the input", "X: 1\r\n.\r\nY: 2\r\n",
       R"(ExtField="X" FIELDCONTENT=~"1")"},
  });
}

}  // namespace
