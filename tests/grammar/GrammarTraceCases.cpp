// What the grammar builds and hands to the sink, rule group by rule group: scripted token
// streams and the trace of sink calls they give. Tokens are written as the scanner would return
// them for a top-level load (raw fields) or a nested field parse (parsed values).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarHarness.h"

namespace {

// One scripted parse and the exact text it must give. RunCases hands script to RunGrammar, which
// drives the grammar with those tokens and records the sink calls, and then compares that record
// with trace as one string. A case therefore lists its calls in the order they happen, one per
// line, and closes with the SetBody line and the result line. Most tests write their cases out in
// full; the media type and parameter tests build them through small helpers that add the fixed
// marker and the fixed ending.
struct TraceCase {
  // Held as a bare pointer, so it must point to text that outlives the case. String literals do;
  // the c_str() of a temporary would not.
  const char* note;
  // Tokens are separated by blanks. The sign after a name picks the kind of value:
  // FIELDCONTENT=~"1" arrives as Stream "1", INTEGER=#2 as Number 2, and ATOM="joe" as text.
  // Adjacent string literals are joined without a separator, so a script split over several source
  // lines needs its blank at the end of one piece or the start of the next; otherwise two tokens
  // run together.
  std::string script;
  // Map entries are expected in key order, not in script order. The order goes by character code,
  // so a key starting with a quote comes before one starting with '<', and that one before
  // letters.
  std::string trace;
};

// The end of a parse whose header left no field entry.
const std::string kEmptyHeader = "SetBody List[List[]]\nresult 0\n";

// Gives each case its own grammar run. The checks are EXPECTs, so a mismatch in one case does not
// keep the later ones in the list from running.
void RunCases(const std::vector<TraceCase>& cases) {
  for (const TraceCase& c : cases) {
    // Stays in force for one turn of the loop, so a failure of either check below carries the note
    // of its own case.
    SCOPED_TRACE(c.note);
    const GrammarRun run = RunGrammar(c.script);
    // Comparing the whole text catches a missing, extra or reordered call as well as a wrong
    // value. The script is printed too, since the note does not show the tokens.
    EXPECT_EQ(run.trace, c.trace) << "script: " << c.script;
    // Once the end of the script has been delivered, the parser must not ask for another token. A
    // trace can match and still hide this, so it is checked apart.
    EXPECT_EQ(run.scansAfterEnd, 0);
  }
}

// The SetBody value is a List whose first element holds the header entries and whose second is the
// body. The second element exists only if BEGIN_TEXT_BODY came, which tells a message that stops
// after its header from one with an empty body, where it is Stream "". Extension fields become
// entries in the header list, while fields such as Subject or To go to a sink call of their own
// and leave no entry.
TEST(GrammarMessage, HeaderListBodyAndDecoderFields) {
  // Body lines are joined as they stand, so "l1\n", "end\n" and "l2\n" give one Stream; a begin
  // line anywhere in the body turns it into Stream#1. Subject pieces are joined without a blank:
  // "Hi" and " there" give "Hi there". Version differs from the fields in the empty-field case,
  // because without a number it still calls the sink, with 1 and 0. With 1 . 0 . 3 the third
  // number is dropped, and with "1 ." the missing minor number counts as 0.
  RunCases({
      {"header only: List [header list]", R"(ExtField="X-A" FIELDCONTENT=~"1")",
       "SetBody List[List[List[Text \"ExtField\", List[Text \"X-A\", Stream \"1\"]]]]\n"
       "result 0\n"},
      {"empty line and no body lines: an empty Stream",
       R"(ExtField="X-A" FIELDCONTENT=~"1" BEGIN_TEXT_BODY)",
       "SetBody List[List[List[Text \"ExtField\", List[Text \"X-A\", Stream \"1\"]]], "
       "Stream \"\"]\nresult 0\n"},
      {"empty extension field keeps its entry; a name without content leaves none",
       R"(ExtField="X-E" FIELDCONTENT=~"" ExtField="X-F")",
       "SetBody List[List[List[Text \"ExtField\", List[Text \"X-E\", Stream \"\"]]]]\n"
       "result 0\n"},
      {"body lines in order, an end line alone leaves the mark 0",
       R"(ExtField="X-F" BEGIN_TEXT_BODY TEXT="l1\n" UUENCODE_END="end\n" TEXT="l2\n")",
       "SetBody List[List[], Stream \"l1\\nend\\nl2\\n\"]\nresult 0\n"},
      {"a uuencode begin line marks the body, also without an end line",
       R"(Subject BEGIN_TEXT_BODY TEXT="a\n" UUENCODE_BEGIN="begin 644 f\n" TEXT="M\n")",
       "SetBody List[List[], Stream#1 \"a\\nbegin 644 f\\nM\\n\"]\nresult 0\n"},
      {"a begin line as the first body line marks it too",
       R"(Subject BEGIN_TEXT_BODY UUENCODE_BEGIN="begin 600 g\n")",
       "SetBody List[List[], Stream#1 \"begin 600 g\\n\"]\nresult 0\n"},
      {"Subject and Message-ID texts join their pieces; each occurrence goes to the sink",
       R"(Subject TEXT="Hi" TEXT=" there" Subject TEXT="two" MessageID MSGID="<a@b>")"
       R"( MessageID TEXT="not" TEXT=" an id")",
       "SetSubject Text \"Hi there\"\nSetSubject Text \"two\"\nSetMessageID Text \"<a@b>\"\n"
       "SetMessageID Text \"not an id\"\n" + kEmptyHeader},
      {"raw fields go to their sink calls unparsed",
       R"(To FIELDCONTENT=~"a@b" From FIELDCONTENT=~"c@d" Date FIELDCONTENT=~"1 Jan 2000")"
       R"( ReturnPath FIELDCONTENT=~"<x@y>" Received FIELDCONTENT=~"from h")"
       R"( Sender FIELDCONTENT=~"s" ReplyTo FIELDCONTENT=~"r")"
       R"( ReturnReceiptTo FIELDCONTENT=~"rr")",
       "AddTo Stream \"a@b\"\nAddFrom Stream \"c@d\"\nSetDate Stream \"1 Jan 2000\"\n"
       "SetReturnPath Stream \"<x@y>\"\nAddReceivedRaw Stream \"from h\"\n"
       "SetSender Stream \"s\"\nSetReplyTo Stream \"r\"\nAddReturnReceiptTo Stream \"rr\"\n" +
           kEmptyHeader},
      {"raw Resent- and copy fields",
       R"(ResentTo FIELDCONTENT=~"1" cc FIELDCONTENT=~"2" Resentcc FIELDCONTENT=~"3")"
       R"( bcc FIELDCONTENT=~"4" Resentbcc FIELDCONTENT=~"5" ResentFrom FIELDCONTENT=~"6")"
       R"( ResentSender FIELDCONTENT=~"7" ResentReplyTo FIELDCONTENT=~"8")"
       R"( ResentDate FIELDCONTENT=~"9")",
       "AddResentTo Stream \"1\"\nAddCc Stream \"2\"\nAddResentCc Stream \"3\"\n"
       "AddBcc Stream \"4\"\nAddResentBcc Stream \"5\"\nAddResentFrom Stream \"6\"\n"
       "SetResentSender Stream \"7\"\nAddResentReplyTo Stream \"8\"\n"
       "SetResentDate Stream \"9\"\n" + kEmptyHeader},
      {"empty fields change nothing and leave no entry",
       "To ResentTo cc Resentcc bcc Resentbcc From Sender ReplyTo ResentFrom ResentSender "
       "ResentReplyTo Date ResentDate ReturnPath Subject ReturnReceiptTo MessageID ExtField",
       kEmptyHeader},
      {"MIME-Version: none, one number, a third number, a trailing dot",
       "Version Version INTEGER=#2 Version INTEGER=#1 . INTEGER=#0 . INTEGER=#3 "
       "Version INTEGER=#1 . Version INTEGER=#1 . INTEGER=#1",
       "SetMimeVersion Number 1, Number 0\nSetMimeVersion Number 2, Number 0\n"
       "SetMimeVersion Number 1, Number 0\nSetMimeVersion Number 1, Number 0\n"
       "SetMimeVersion Number 1, Number 1\n" + kEmptyHeader},
  });
}

TEST(GrammarAddresses, MailboxesGroupsRoutesAndLists) {
  // An empty group is stored under the empty key with the group name as its value. A group with a
  // member yields just the member: "Other Team : a@b ;" gives a@b with an empty name. Of two
  // entries for <e@x>, named A and B, A stays. In "a@b <c@d>" the first address is lost and does
  // not become the display name. ReplyTo takes a single Named value but ResentReplyTo takes a Map,
  // so the same empty group looks different in the two traces.
  RunCases({
      {"plain addr-spec", R"(To ATOM="joe" @ ATOM="example.com")",
       "AddTo Map{\"joe@example.com\": BSTR \"\"}\n" + kEmptyHeader},
      {"display name and route address: the brackets stay in the key",
       R"(From ATOM="Joe" QUOTED_STRING="\"Q. Bloggs\"" < ATOM="joe" @ ATOM="example.com" >)",
       "AddFrom Map{\"<joe@example.com>\": BSTR \"Joe \\\"Q. Bloggs\\\"\"}\n" + kEmptyHeader},
      {"quoted local part, domain literal, dotted words, encoded word kept",
       R"(To QUOTED_STRING="\"j b\"" @ DOMAIN_LITERAL="[10.0.0.1]" ,)"
       R"( ATOM="=?utf-8?q?J=C3=B6?=" < ATOM="j" . ATOM="k" @ ATOM="x" . ATOM="org" >)",
       "AddTo Map{\"\\\"j b\\\"@[10.0.0.1]\": BSTR \"\", "
       "\"<j.k@x.org>\": BSTR \"=?utf-8?q?J=C3=B6?=\"}\n" + kEmptyHeader},
      {"source route and the empty route address",
       R"(To < @ ATOM="relay" . ATOM="net" : ATOM="joe" @ ATOM="x.org" > , < >)",
       "AddTo Map{\"<>\": BSTR \"\", \"<@relay.net:joe@x.org>\": BSTR \"\"}\n" + kEmptyHeader},
      {"empty group: empty address, group name as display name; a one-member group drops "
       "its name",
       R"(To ATOM="Team" : ; , ATOM="Other" ATOM="Team" : ATOM="a" @ ATOM="b" ;)",
       "AddTo Map{\"\": BSTR \"Team\", \"a@b\": BSTR \"\"}\n" + kEmptyHeader},
      {"key order, and a repeated address keeps its first display name",
       R"(To ATOM="d" @ ATOM="x" , ATOM="c" @ ATOM="x" , ATOM="A" < ATOM="e" @ ATOM="x" > ,)"
       R"( ATOM="B" < ATOM="e" @ ATOM="x" > , ATOM="d" @ ATOM="x")",
       "AddTo Map{\"<e@x>\": BSTR \"A\", \"c@x\": BSTR \"\", \"d@x\": BSTR \"\"}\n" +
           kEmptyHeader},
      {"a local part alone; a route address after an addr-spec replaces it",
       R"(To ATOM="joe" , ATOM="a" @ ATOM="b" < ATOM="c" @ ATOM="d" >)",
       "AddTo Map{\"<c@d>\": BSTR \"\", \"joe\": BSTR \"\"}\n" + kEmptyHeader},
      {"single-address fields get the Named value, list fields a Map",
       R"(Sender ATOM="S" < ATOM="s" @ ATOM="h" > ReplyTo ATOM="G" : ; ReturnPath < >)"
       R"( ResentSender ATOM="r" ResentFrom ATOM="a" , ATOM="b" ResentReplyTo ATOM="G" : ;)"
       R"( ReturnReceiptTo ATOM="x" bcc ATOM="y" Resentbcc ATOM="z" cc ATOM="c")"
       R"( Resentcc ATOM="rc" ResentTo ATOM="rt")",
       "SetSender Named(\"<s@h>\", BSTR \"S\")\nSetReplyTo Named(\"\", BSTR \"G\")\n"
       "SetReturnPath Named(\"<>\", BSTR \"\")\nSetResentSender Named(\"r\", BSTR \"\")\n"
       "AddResentFrom Map{\"a\": BSTR \"\", \"b\": BSTR \"\"}\n"
       "AddResentReplyTo Map{\"\": BSTR \"G\"}\nAddReturnReceiptTo Map{\"x\": BSTR \"\"}\n"
       "AddBcc Map{\"y\": BSTR \"\"}\nAddResentBcc Map{\"z\": BSTR \"\"}\n"
       "AddCc Map{\"c\": BSTR \"\"}\nAddResentCc Map{\"rc\": BSTR \"\"}\n"
       "AddResentTo Map{\"rt\": BSTR \"\"}\n" + kEmptyHeader},
      {"internal address marker", R"(InternalAddress ATOM="a" @ ATOM="b" , ATOM="c")",
       "SetInternalResult Map{\"a@b\": BSTR \"\", \"c\": BSTR \"\"}\n" + kEmptyHeader},
  });
}

// A date reaches the sink as one DateTime, with the zone kept as text beside it. Parts that are
// left out get fixed values: no seconds means 0, no time means 00:00:00, and no zone means an
// empty text. The week day is accepted but leaves nothing in the result.
TEST(GrammarDates, DatesTimesAndZones) {
  // The years pin the edge of the short form: 99 becomes 1999 and 5 becomes 1905, but 100 stays
  // 100 and 2001 stays 2001. A zone given as a number is turned into text at least four characters
  // wide. So 100 gets a leading zero and becomes "0100", while -500 already has four characters
  // with its sign and stays "-500". A zone that arrives as text, such as "+0100" or "EST", is
  // passed on unchanged.
  RunCases({
      {"two-digit year, no seconds, no zone",
       "Date INTEGER=#12 Date_Month=#1 INTEGER=#99 INTEGER=#10 : INTEGER=#0",
       "SetDate DateTime 12.1.1999 10:00:00 \"\"\n" + kEmptyHeader},
      {"week day and comma, seconds, zone text",
       R"(Date Date_WeekDay=#1 , INTEGER=#2 Date_Month=#1 INTEGER=#2001 INTEGER=#8 :)"
       R"( INTEGER=#5 : INTEGER=#0 Date_Zone="+0100")",
       "SetDate DateTime 2.1.2001 08:05:00 \"+0100\"\n" + kEmptyHeader},
      {"number zones are padded to four digits, the sign counted",
       "Date INTEGER=#1 Date_Month=#2 INTEGER=#5 INTEGER=#23 : INTEGER=#59 INTEGER=#100 "
       "ResentDate INTEGER=#1 Date_Month=#2 INTEGER=#100 INTEGER=#0 : INTEGER=#0 "
       "INTEGER=#-500",
       "SetDate DateTime 1.2.1905 23:59:00 \"0100\"\n"
       "SetResentDate DateTime 1.2.100 00:00:00 \"-500\"\n" + kEmptyHeader},
      {"a zone without a time", R"(Date INTEGER=#1 Date_Month=#2 INTEGER=#2000 Date_Zone="EST")",
       "SetDate DateTime 1.2.2000 00:00:00 \"EST\"\n" + kEmptyHeader},
  });
}

// A parsed Received field makes one AddReceived call with two arguments, the keyword map and the
// date. Each has its own form for absence: None when no keyword was given, and the text "<no
// date>" when no date was. A Received field taken unparsed goes to AddReceivedRaw instead, which
// is checked with the other raw fields in the message test.
TEST(GrammarReceived, ParametersDatesAndRawLines) {
  // Words after a keyword are joined by one blank, so ESMTP and id give "ESMTP id"; that id is an
  // ATOM and does not start a new parameter. Address pieces are joined without blanks: u @ h gives
  // u@h. A second from does not replace the first. A keyword without a value still gets an entry
  // with an empty text, unlike a known Content-Type parameter, which is dropped in that case. A
  // semicolon with nothing after it counts as no date.
  RunCases({
      {"every keyword, a phrase of two words, then the date",
       R"(Received Received_from ATOM="a.example" Received_by ATOM="b.example")"
       R"( Received_via ATOM="x" Received_with ATOM="ESMTP" ATOM="id")"
       R"( Received_id MSGID="<1@a>" Received_for < ATOM="x" @ ATOM="y" > ;)"
       " INTEGER=#1 Date_Month=#1 INTEGER=#2000 INTEGER=#0 : INTEGER=#0",
       "AddReceived Map{\"by\": BSTR \"b.example\", \"for\": BSTR \"<x@y>\", "
       "\"from\": BSTR \"a.example\", \"id\": BSTR \"<1@a>\", \"via\": BSTR \"x\", "
       "\"with\": BSTR \"ESMTP id\"}, DateTime 1.1.2000 00:00:00 \"\"\n" + kEmptyHeader},
      {"no date; a repeated keyword keeps its first value",
       R"(Received Received_from ATOM="first" Received_from ATOM="second")"
       R"( Received_for ATOM="u" @ ATOM="h")",
       "AddReceived Map{\"for\": BSTR \"u@h\", \"from\": BSTR \"first\"}, "
       "Text \"<no date>\"\n" + kEmptyHeader},
      {"a semicolon and no date", R"(Received Received_with ATOM="SMTP" ;)",
       "AddReceived Map{\"with\": BSTR \"SMTP\"}, Text \"<no date>\"\n" + kEmptyHeader},
      {"a date only: no parameters at all",
       R"(Received ; INTEGER=#1 Date_Month=#1 INTEGER=#2000 Date_Zone="GMT")",
       "AddReceived None, DateTime 1.1.2000 00:00:00 \"GMT\"\n" + kEmptyHeader},
      {"an empty Received field", "Received",
       "AddReceived None, Text \"<no date>\"\n" + kEmptyHeader},
      {"keywords without values",
       "Received Received_from Received_by Received_via Received_with Received_id "
       "Received_for",
       "AddReceived Map{\"by\": BSTR \"\", \"for\": BSTR \"\", \"from\": BSTR \"\", "
       "\"id\": BSTR \"\", \"via\": BSTR \"\", \"with\": BSTR \"\"}, Text \"<no date>\"\n" +
           kEmptyHeader},
  });
}

// A media type parsed through the internal Content-Type marker.
std::string TypeResult(const std::string& value) {
  // A value parsed through an internal marker goes to SetInternalResult, and the parse then still
  // finishes with the SetBody of an empty message. The disposition, comma list and uuencode cases
  // use this ending as well.
  return "SetInternalResult " + value + "\n" + kEmptyHeader;
}

// A known type is a pair of numbers, family and subtype, and the subtype number has meaning only
// within its family: 0 is Gif under Image but OctetStream under Application. A subtype not known
// for the family stays as text beside the family number. If the type itself is unknown, both
// elements are text.
TEST(GrammarMediaTypes, FamiliesSubtypesAndUnknownTypes) {
  // The family can be found from either side of the slash or from a subtype alone: mpeg / Video
  // equals Video / mpeg, and Postscript alone gives 3, 1. Where only the family is known, Text,
  // Application and Audio fall back to subtype 0 but Image to 1. After an unknown type, a keyword
  // can no longer be a number and needs a text: Plain gives "plain" and OctetStream gives
  // "OctetStream", while Application, ReadWrite or nothing at all give "unknown".
  const std::vector<std::pair<const char*, const char*>> types = {
      {"Text / Html", "List[Number 1, Number 1]"},
      {"Image / Image", "List[Number 2, Number 1]"},
      {"Image", "List[Number 2, Number 1]"},
      {"Image / Gif", "List[Number 2, Number 0]"},
      {"Plain / Text", "List[Number 1, Number 0]"},
      {"Plain", "List[Number 1, Number 0]"},
      {"Plain / Plain", "List[Number 1, Number 0]"},
      {"Html /", "List[Number 1, Number 1]"},
      {"Text /", "List[Number 1, Number 0]"},
      {"Application / OctetStream", "List[Number 3, Number 0]"},
      {"Postscript", "List[Number 3, Number 1]"},
      {"Application", "List[Number 3, Number 0]"},
      {"Audio / Basic", "List[Number 4, Number 0]"},
      {"Audio / Audio", "List[Number 4, Number 0]"},
      {"Video / mpeg", "List[Number 5, Number 0]"},
      {"mpeg / Video", "List[Number 5, Number 0]"},
      {"Message / rfc822", "List[Number 6, Number 0]"},
      {"partial / Message", "List[Number 6, Number 1]"},
      {"Message / external_body", "List[Number 6, Number 2]"},
      {"Jpeg / Gif", "List[Number 2, Number 0]"},
      {R"(Text / XTOKEN="x-enriched")", R"(List[Number 1, Text "x-enriched"])"},
      {R"(Video / TOKEN="quicktime")", R"(List[Number 5, Text "quicktime"])"},
      {R"(XTOKEN="x-foo" / TOKEN="bar")", R"(List[Text "x-foo", Text "bar"])"},
      {R"(XTOKEN="x-foo" /)", R"(List[Text "x-foo", Text "unknown"])"},
      {R"(XTOKEN="x-foo")", R"(List[Text "x-foo", Text "unknown"])"},
      {R"(XTOKEN="x-foo" / Application)", R"(List[Text "x-foo", Text "unknown"])"},
      {R"(XTOKEN="x-foo" / OctetStream)", R"(List[Text "x-foo", Text "OctetStream"])"},
      {R"(TOKEN="model" / Plain)", R"(List[Text "model", Text "plain"])"},
      {R"(TOKEN="model" / Html)", R"(List[Text "model", Text "html"])"},
      {R"(TOKEN="model" / ReadWrite)", R"(List[Text "model", Text "unknown"])"},
      {R"(TOKEN="chemical" / Video ; Name TOKEN="a")",
       R"(List[Text "chemical", Text "video", Map{"name": BSTR "a"}])"},
  };
  // Script and trace are derived from each row, so a row holds just what differs: the tokens after
  // the marker and the value they give.
  std::vector<TraceCase> cases;
  // The type text serves as the note as well as the script. The rows hold pointers to literals, so
  // the note stays valid while the cases run.
  for (const auto& [type, value] : types)
    cases.push_back({type, std::string("InternalCTTYPE ") + type, TypeResult(value)});
  RunCases(cases);
}

// A multipart type is usable only with a boundary, so the grammar passes the boundary to the sink
// before it delivers the type. Without one the whole type is replaced by text/plain, and
// ClearPendingBodyToken takes the place of PushBoundary.
TEST(GrammarMediaTypes, MultipartOpensItsBoundary) {
  // The boundary is pushed just as it came, with its quotes if it was a quoted string. In the
  // third case the charset is lost together with the type: the result is 1, 0 with no parameter
  // map. The last case shows that a known subtype does not help either, and that a lone semicolon
  // does not count as a parameter.
  RunCases({
      {"a boundary parameter is pushed",
       R"(InternalCTTYPE Multipart / mixed ; Boundary BoundValue="b1")",
       "PushBoundary BSTR \"b1\"\n" +
           TypeResult(R"(List[Number 0, Number 0, Map{"boundary": BSTR "b1"}])")},
      {"a quoted boundary value, an unknown subtype, further parameters",
       R"(InternalCTTYPE Multipart / TOKEN="related" ; Boundary QUOTED_STRING="\"q\"")"
       R"( ; Type TOKEN="text" / TOKEN="html")",
       "PushBoundary BSTR \"\\\"q\\\"\"\n" +
           TypeResult(R"(List[Number 0, Text "related", )"
                      R"(Map{"boundary": BSTR "\"q\"", "type": BSTR "text/html"}])")},
      {"no boundary: text/plain and the pending body token cleared",
       R"(InternalCTTYPE Multipart ; Charset TOKEN="x")",
       "ClearPendingBodyToken\n" + TypeResult("List[Number 1, Number 0]")},
      {"an empty parameter is no boundary", "InternalCTTYPE Multipart / alternative ;",
       "ClearPendingBodyToken\n" + TypeResult("List[Number 1, Number 0]")},
  });
}

// Parameters of a text/plain type.
TraceCase Parameters(const char* note, const std::string& parameters, const std::string& map) {
  // The semicolon is part of the fixed prefix, so a parameter script starts with a name. The third
  // element is there even when each parameter was dropped, as Map{}; a type written without a
  // semicolon has no third element.
  return {note, "InternalCTTYPE Text / Plain ; " + parameters,
          TypeResult("List[Number 1, Number 0, " + map + "]")};
}

// Parameters are collected in a map under lower-case names, and the first value for a name wins.
// Most values are texts, but known access types and permissions become I4 numbers and an
// expiration becomes a DATE.
TEST(GrammarParameters, NamesValuesAndDroppedParameters) {
  // A TOKEN keeps its spelling, but a keyword token carries none, so its fixed lower-case form is
  // used: A, Text, /, B, =, a comma, Multipart and ? join to "Atext/B=,multipart?". Charset is the
  // one whose TOKEN value is lower-cased, UTF-8 to utf-8, while the Bar of X-Foo stays. "Empty ="
  // gives an empty text but "Flag" gives no entry. The expiration keeps its 12:00 as written, and
  // the zone +0200 does not show. Under text/plain a boundary is an ordinary parameter, with no
  // PushBoundary call.
  RunCases({
      Parameters("known access type, a second access kept out",
                 "AccessType anon_ftp ; AccessType mail_server", R"(Map{"access": I4 1})"),
      Parameters("other access type as text", R"(AccessType TOKEN="x-custom")",
                 R"(Map{"access": BSTR "x-custom"})"),
      Parameters("permission read", "Permission Read", R"(Map{"permission": I4 0})"),
      Parameters("permission read-write", "Permission ReadWrite", R"(Map{"permission": I4 1})"),
      Parameters("expiration is a date",
                 "Expiration Date_WeekDay=#4 , INTEGER=#1 Date_Month=#6 INTEGER=#2000 "
                 "INTEGER=#12 : INTEGER=#0 Date_Zone=\"+0200\"",
                 R"(Map{"expiration": DATE 1.6.2000 12:00:00})"),
      Parameters("keyword names get their fixed names",
                 R"(Size TOKEN="1024" ; Site TOKEN="ftp.x" ; Dir TOKEN="pub" ; Mode TOKEN="image")"
                 R"( ; Server TOKEN="srv" ; SubjectParam QUOTED_STRING="\"hi\"")",
                 R"(Map{"dir": BSTR "pub", "mode": BSTR "image", "server": BSTR "srv", )"
                 R"("site": BSTR "ftp.x", "size": BSTR "1024", "subject": BSTR "\"hi\""})"),
      Parameters("more keyword names",
                 R"(Id TOKEN="1" ; Number TOKEN="2" ; Total TOKEN="3" ; Padding TOKEN="0")"
                 R"( ; Type TOKEN="t")",
                 R"(Map{"id": BSTR "1", "number": BSTR "2", "padding": BSTR "0", )"
                 R"("total": BSTR "3", "type": BSTR "t"})"),
      Parameters("a value is its pieces joined; keyword pieces in their lower-case form",
                 R"(Name TOKEN="A" Text / TOKEN="B" = , Multipart Invalid="?")",
                 R"(Map{"name": BSTR "Atext/B=,multipart?"})"),
      Parameters("other names are lower-cased; '=' or ':' without a value gives an empty "
                 "text; a bare name is dropped",
                 R"(XTOKEN="X-Foo" = TOKEN="Bar" ; TOKEN="Flag" ; TOKEN="Empty" = ;)"
                 R"( TOKEN="Colon" : TOKEN="v" ; TOKEN="Colon2" :)",
                 R"(Map{"colon": BSTR "v", "colon2": BSTR "", "empty": BSTR "", )"
                 R"("x-foo": BSTR "Bar"})"),
      Parameters("charset lower-cased, the first kept; empty parameters dropped",
                 R"(Charset TOKEN="UTF-8" ; Charset TOKEN="latin1" ; Charset ; Name ; ;)",
                 R"(Map{"charset": BSTR "utf-8"})"),
      Parameters("known names without a value are dropped",
                 "AccessType ; Expiration ; Size ; Permission ; Site ; Dir ; Mode ; Server ; "
                 "SubjectParam ; Type ; Padding ; Id ; Number ; Total",
                 "Map{}"),
      Parameters("a boundary as a boundary value or as a value",
                 R"(Boundary BoundValue="x" ; Boundary TOKEN="y")", R"(Map{"boundary": BSTR "x"})"),
  });
}

// Content fields are stored as name and value pairs in the header list, not sent to calls of their
// own. A repeated field adds another entry and replaces nothing. An empty content field also keeps
// its entry, unlike an extension field without content.
TEST(GrammarMimeFields, FieldEntriesOfContentFields) {
  // The values for empty fields differ by field: Content-Type gives 3, 0, the pair that
  // Application / OctetStream gives; Content-Disposition an empty List; Content-Transfer-Encoding
  // 0, the same as 7bit; Content-ID and Content-Description an empty text. Raw content is stored
  // as a Stream in the place of the parsed value, so a reader of these entries has to check which
  // kind it got. Of "7bit base64" the first word counts, and an unknown mechanism stays as text.
  RunCases({
      {"Content-Type: empty, raw and parsed",
       R"(ContentType ContentType FIELDCONTENT=~"text/plain" ContentType Text / Plain)",
       "SetBody List[List[List[Text \"Content-Type\", List[Number 3, Number 0]], "
       "List[Text \"Content-Type\", Stream \"text/plain\"], "
       "List[Text \"Content-Type\", List[Number 1, Number 0]]]]\nresult 0\n"},
      {"Content-Disposition: empty, raw and parsed with parameters",
       R"(ContentDisposition ContentDisposition FIELDCONTENT=~"inline")"
       R"( ContentDisposition TOKEN="inline" ; Name TOKEN="n")",
       "SetBody List[List[List[Text \"Content-Disposition\", List[]], "
       "List[Text \"Content-Disposition\", Stream \"inline\"], "
       "List[Text \"Content-Disposition\", List[Text \"inline\", Map{\"name\": BSTR \"n\"}]]]]"
       "\nresult 0\n"},
      {"Content-Transfer-Encoding: the mechanisms, the first of two, another name, empty",
       "ContentTransferEncoding base64 ContentTransferEncoding 7bit base64 "
       R"(ContentTransferEncoding TOKEN="x-uue" ContentTransferEncoding quoted_printable)"
       " ContentTransferEncoding 8bit ContentTransferEncoding binary ContentTransferEncoding",
       "SetBody List[List[List[Text \"Content-Transfer-Encoding\", Number 2], "
       "List[Text \"Content-Transfer-Encoding\", Number 0], "
       "List[Text \"Content-Transfer-Encoding\", Text \"x-uue\"], "
       "List[Text \"Content-Transfer-Encoding\", Number 1], "
       "List[Text \"Content-Transfer-Encoding\", Number 3], "
       "List[Text \"Content-Transfer-Encoding\", Number 4], "
       "List[Text \"Content-Transfer-Encoding\", Number 0]]]\nresult 0\n"},
      {"Content-ID and Content-Description: an id, texts, empty",
       R"(ContentID MSGID="<a@b>" ContentID TEXT="x" TEXT="y" ContentID)"
       R"( ContentDescription ContentDescription TEXT="A " TEXT="B")",
       "SetBody List[List[List[Text \"Content-ID\", Text \"<a@b>\"], "
       "List[Text \"Content-ID\", Text \"xy\"], List[Text \"Content-ID\", Text \"\"], "
       "List[Text \"Content-Description\", Text \"\"], "
       "List[Text \"Content-Description\", Text \"A B\"]]]\nresult 0\n"},
      {"internal disposition marker",
       R"(InternalDisposition TOKEN="attachment" ; Name QUOTED_STRING="\"a.txt\"" ; Size TOKEN="10")",
       TypeResult(R"(List[Text "attachment", Map{"name": BSTR "\"a.txt\"", "size": BSTR "10"}])")},
      {"internal disposition marker without parameters", R"(InternalDisposition XTOKEN="x-inline")",
       TypeResult(R"(List[Text "x-inline"])")},
  });
}

// For a multipart message the second element of the SetBody value is a list of parts, each built
// like a message: header list first, then the body. Text before the first Delimiter and after
// CloseDelimiter does not reach the result. SetBody comes once, at the very end, after the calls
// made by fields inside the parts.
TEST(GrammarMultipart, PartsInOrderPreambleAndEpilogueDropped) {
  // A part without header fields has None as its header, and a part with nothing in it is
  // List[None]. In the nested case the inner list of parts stands where a text part has its
  // Stream. The Delimiter tokens carry no boundary text, so nesting follows from their order
  // alone: the Delimiter after the inner CloseDelimiter opens the next part of the outer message.
  // The boundaries are pushed outer first, "o" and then "i".
  RunCases({
      {"parts with and without header, an empty part; part fields reach the sink",
       R"(ContentType Multipart / mixed ; Boundary BoundValue="b" BEGIN_MULTIPART_BODY)"
       R"( TEXT="preamble\n" Delimiter ContentType Text / Plain Subject TEXT="in part")"
       R"( BEGIN_TEXT_BODY TEXT="part1\n" Delimiter BEGIN_TEXT_BODY TEXT="part2\n")"
       R"( Delimiter CloseDelimiter TEXT="epilogue\n")",
       "PushBoundary BSTR \"b\"\nSetSubject Text \"in part\"\n"
       "SetBody List[List[List[Text \"Content-Type\", List[Number 0, Number 0, "
       "Map{\"boundary\": BSTR \"b\"}]]], "
       "List[List[List[List[Text \"Content-Type\", List[Number 1, Number 0]]], "
       "Stream \"part1\\n\"], List[None, Stream \"part2\\n\"], List[None]]]\nresult 0\n"},
      {"nested multipart",
       R"(ContentType Multipart / mixed ; Boundary BoundValue="o" BEGIN_MULTIPART_BODY)"
       R"( Delimiter ContentType Multipart / alternative ; Boundary BoundValue="i")"
       R"( BEGIN_MULTIPART_BODY Delimiter BEGIN_TEXT_BODY TEXT="a\n" CloseDelimiter)"
       R"( Delimiter ExtField="X" FIELDCONTENT=~"1" BEGIN_TEXT_BODY CloseDelimiter)",
       "PushBoundary BSTR \"o\"\nPushBoundary BSTR \"i\"\n"
       "SetBody List[List[List[Text \"Content-Type\", List[Number 0, Number 0, "
       "Map{\"boundary\": BSTR \"o\"}]]], "
       "List[List[List[List[Text \"Content-Type\", List[Number 0, Number 3, "
       "Map{\"boundary\": BSTR \"i\"}]]], List[List[None, Stream \"a\\n\"]]], "
       "List[List[List[Text \"ExtField\", List[Text \"X\", Stream \"1\"]]], Stream \"\"]]]\n"
       "result 0\n"},
  });
}

// For uuencoded text the trace shows both the calls made line by line and the value built from
// them. That value is a List with the text outside sections first, joined into one Stream, and
// then one List per section with its begin line and data. It carries the mark #1 when the input
// ends inside an open section.
TEST(GrammarInternalMarkers, CommaListAndUuencodeValue) {
  // In the comma list, a comma inside a quoted string does not split the item. In the two-section
  // case UuValueAddText is called for inside and outside lines alike; the open section decides
  // where a line goes, so D1 lands in the section while T1 and T2 are joined. A second end line
  // still calls UuValueEndSection, and with nothing open it is added to the outside text. As the
  // very first line, an end line goes through UuValueAddText instead.
  RunCases({
      {"comma list: words of an item joined by one blank, one Stream per item",
       R"(InternalKommaSep KommaSepWord="a" KommaSepWord="b" , QUOTED_STRING="\"c,d\"")"
       R"( , KommaSepWord="e")",
       TypeResult(R"(List[Stream "a b", Stream "\"c,d\"", Stream "e"])")},
      {"uuencode: text outside sections, two sections, the second still open",
       R"(InternalUUEnc TEXT="T1\n" UUENCODE_BEGIN="begin 644 one\n" TEXT="D1\n")"
       R"( UUENCODE_END="end\n" TEXT="T2\n" UUENCODE_BEGIN="begin 644 two\n" TEXT="D2\n")",
       "UuValueInit\nUuValueAddText Text \"T1\\n\"\n"
       "UuValueBeginSection Text \"begin 644 one\\n\"\nUuValueAddText Text \"D1\\n\"\n"
       "UuValueEndSection Text \"end\\n\"\nUuValueAddText Text \"T2\\n\"\n"
       "UuValueBeginSection Text \"begin 644 two\\n\"\nUuValueAddText Text \"D2\\n\"\n" +
           TypeResult(R"(List#1[Stream "T1\nT2\n", List[Text "begin 644 one\n", )"
                      R"(Stream "D1\n"], List[Text "begin 644 two\n", Stream "D2\n"]])")},
      {"uuencode: a first line that begins a section; an end line with none open is text",
       R"(InternalUUEnc UUENCODE_BEGIN="begin 644 f\n" UUENCODE_END="end\n" UUENCODE_END="end\n")",
       "UuValueInit\nUuValueBeginSection Text \"begin 644 f\\n\"\nUuValueEndSection Text \"end\\n\"\n"
       "UuValueEndSection Text \"end\\n\"\n" +
           TypeResult(R"(List[Stream "end\n", List[Text "begin 644 f\n", Stream ""]])")},
      {"uuencode: an end line as the first line is text",
       R"(InternalUUEnc UUENCODE_END="end\n" TEXT="x\n")",
       "UuValueInit\nUuValueAddText Text \"end\\n\"\nUuValueAddText Text \"x\\n\"\n" +
           TypeResult(R"(List[Stream "end\nx\n"])")},
  });
}

}  // namespace
