// Syntax errors: the report texts with their expected tokens, undefined token codes, what the
// actions have stored before the error, the value the report quotes, and deep right recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarHarness.h"

namespace {

// Runs token scripts that break the grammar, or strain it, and compares the whole recorded trace
// with an expected text. Since the trace holds the sink calls, the report and the result in the
// order they happened, one string comparison shows both what was reported and what had already
// been stored. Tables of cases go through RunCases, which demands a failed parse; the remaining
// tests call RunGrammar or Trace directly because their inputs are built in loops or are meant to
// succeed.
struct ErrorCase {
  const char* note;
  std::string script;
  std::string trace;
};

// The checks are EXPECT, not ASSERT, so a failing row does not hide the rows after it; the scoped
// note tells which row failed.
void RunCases(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.note);
    const GrammarRun run = RunGrammar(c.script);
    EXPECT_EQ(run.trace, c.trace) << "script: " << c.script;
    EXPECT_EQ(run.result, 1);
    // Zero means the parser did not ask for another token once it had been given the end of input,
    // even on the error path.
    EXPECT_EQ(run.scansAfterEnd, 0);
  }
}

// The value after "at" belongs to the last token that carried one, not always to the token in
// error. In the group case the parser stops at the comma, which has no value, so the report quotes
// "b" from the word before it.
TEST(GrammarErrors, ReportTextsNameOneToFourExpectedTokens) {
  RunCases({
      {"empty input: the first state shifts 31 tokens, so no token is named", "",
       "yyerror \"parse error\" at None\nresult 1\n"},
      {"a first token that begins no field", R"(ATOM="x")",
       "yyerror \"parse error\" at Text \"x\"\nresult 1\n"},
      {"a week day not followed by a comma",
       "Date Date_WeekDay=#2 INTEGER=#2 Date_Month=#1 INTEGER=#2001",
       "yyerror \"parse error, expecting `',''\" at Number 2\nresult 1\n"},
      {"multipart with a subtype and no parameter, a further field after it",
       R"(ContentType Multipart / mixed ExtField="X" FIELDCONTENT=~"1")",
       "yyerror \"parse error, expecting `';''\" at Text \"X\"\nresult 1\n"},
      {"the same at the end of a nested parse", "InternalCTTYPE Multipart / mixed",
       "yyerror \"parse error, expecting `';''\" at None\nresult 1\n"},
      {"a group with two mailboxes",
       R"(To ATOM="Team" : ATOM="a" @ ATOM="b" , ATOM="c" ;)",
       "yyerror \"parse error, expecting `';''\" at Text \"b\"\nresult 1\n"},
      {"two expected tokens, named in symbol order",
       "Date INTEGER=#1 Date_Month=#2 INTEGER=#2000",
       "yyerror \"parse error, expecting `tok_Date_Zone' or `tok_INTEGER'\" at Number 2000\n"
       "result 1\n"},
      {"four expected tokens: literals come after the named ones", R"(From ATOM="G" : ;)",
       "yyerror \"parse error, expecting `tok_ATOM' or `tok_DOMAIN_LITERAL' or "
       "`tok_QUOTED_STRING' or `'<''\" at Text \"G\"\nresult 1\n"},
      {"a boundary keyword without a value", "InternalCTTYPE Text / Plain ; Boundary",
       "yyerror \"parse error\" at None\nresult 1\n"},
  });
}

// Nothing is rolled back on an error: a sink call made by an earlier reduction stays in the trace
// although the result is 1. An empty message body tree appears as List[List[]], so SetBody before
// yyerror shows that the message was reduced before the bad token was rejected.
TEST(GrammarErrors, ActionsBeforeTheErrorKeepTheirEffects) {
  RunCases({
      {"a second address where one is taken: the message is reduced, then only the end fits",
       R"(Sender ATOM="a" , ATOM="b")",
       "SetSender Named(\"a\", BSTR \"\")\nSetBody List[List[]]\n"
       "yyerror \"parse error, expecting `$'\" at Text \"a\"\nresult 1\n"},
      {"a field token after the body",
       R"(ExtField="X" FIELDCONTENT=~"" BEGIN_TEXT_BODY TEXT="x" ExtField="Y")",
       "SetBody List[List[List[Text \"ExtField\", List[Text \"X\", Stream \"\"]]], "
       "Stream \"x\"]\nyyerror \"parse error, expecting `$'\" at Text \"Y\"\nresult 1\n"},
      {"a close delimiter after the header of a multipart entity: the header-only tree is "
       "stored before the error",
       R"(ContentType Multipart / mixed ; Boundary BoundValue="b" ExtField="X")"
       R"( FIELDCONTENT=~"1" CloseDelimiter)",
       "PushBoundary BSTR \"b\"\nSetBody List[List[List[Text \"Content-Type\", "
       "List[Number 0, Number 0, Map{\"boundary\": BSTR \"b\"}]], "
       "List[Text \"ExtField\", List[Text \"X\", Stream \"1\"]]]]\n"
       "yyerror \"parse error, expecting `$'\" at Stream \"1\"\nresult 1\n"},
      {"the report quotes yylval, which a token without a value leaves as it was",
       R"(Subject TEXT="hello" Multipart)",
       "SetSubject Text \"hello\"\nSetBody List[List[]]\n"
       "yyerror \"parse error, expecting `$'\" at Text \"hello\"\nresult 1\n"},
      {"a declared token that no rule takes", "ResentMessageID",
       "yyerror \"parse error\" at None\nresult 1\n"},
  });
}

// Codes outside the grammar, the error token's 256 among them, are syntax errors wherever they
// come: never a silent end of the parse.
TEST(GrammarErrors, UndefinedTokenCodesAreReported) {
  for (const char* code : {"#1", "#255", "#256", "#257", "#375", "#100000"}) {
    SCOPED_TRACE(code);
    // As the first token the code meets no pending reduction, and a raw code sets no value, hence
    // None and no sink calls.
    EXPECT_EQ(Trace(code), "yyerror \"parse error\" at None\nresult 1\n");
    // After a complete address the parser first reduces the field and the message, so AddTo and
    // SetBody come before the report, which still quotes the "a" of the address.
    EXPECT_EQ(Trace(std::string(R"(To ATOM="a" )") + code),
              "AddTo Map{\"a\": BSTR \"\"}\nSetBody List[List[]]\n"
              "yyerror \"parse error, expecting `$'\" at Text \"a\"\nresult 1\n");
  }
}

// The -3 sits in the middle of the script, with Subject behind it, so the expected trace also
// proves that nothing after a negative code is parsed.
TEST(GrammarErrors, NegativeCodeIsTheEndOfInput) {
  const GrammarRun run = RunGrammar(R"(To ATOM="a" #-3 Subject)");
  EXPECT_EQ(run.trace, "AddTo Map{\"a\": BSTR \"\"}\nSetBody List[List[]]\nresult 0\n");
  EXPECT_EQ(run.scansAfterEnd, 0);
}

// local_part and domain are right-recursive: 600 dotted words stack up more than a thousand
// entries before the first reduction.
TEST(GrammarRecursion, SixHundredWordAddressParses) {
  // Word 0 is written here and words 1 to 599 in the loop, giving 600 words and 599 dots: 1199
  // tokens before the @. The variable address grows in step as the joined text expected back.
  std::string script = "To ATOM=\"w0\"";
  std::string address = "w0";
  for (int i = 1; i < 600; ++i) {
    script += " . ATOM=\"w" + std::to_string(i) + "\"";
    address += ".w" + std::to_string(i);
  }
  script += " @ ATOM=\"d0\"";
  address += "@d0";
  // The domain repeats the same depth, so both right-recursive rules are exercised by one parse.
  for (int i = 1; i < 600; ++i) {
    script += " . ATOM=\"d" + std::to_string(i) + "\"";
    address += ".d" + std::to_string(i);
  }
  // The joined address is the map's key; its value is empty because the script gives no display
  // name.
  EXPECT_EQ(Trace(script), "AddTo Map{\"" + address + "\": BSTR \"\"}\n"
                               "SetBody List[List[]]\nresult 0\n");
}

}  // namespace
