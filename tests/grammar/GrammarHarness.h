// Runs the message grammar over a scripted token stream and records what it does: every sink
// call, boundary push, pending-body reset and error report, one line each, so tests compare a
// readable trace. The parser instance here is the test's own; the grammar only sees it opaquely.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "model/CHeaderValue.h"

// A value in trace form: Text "a", Number 1, Named("n", BSTR "d"), Map{"k": BSTR ""},
// DateTime 2.1.2001 08:05:00 "+0100", List[...], Stream "..." (a number mark shows as #n).
std::string Describe(const CHeaderValue& value);
std::string Describe(const CComVariant& value);

struct GrammarRunOptions {
  // Called before the scanner hands out token i (0-based); i equals the script's token count
  // for the end of input.
  std::function<void(size_t i)> onScan;
  // Called first thing in the error report.
  std::function<void()> onError;
};

struct GrammarRun {
  std::string trace;  // one line per call, then "result N"
  int result = -1;
  int scansAfterEnd = 0;  // scanner calls after it returned the end of input
};

// Script: tokens separated by blanks. A token is a name without its tok_ prefix (To, ATOM,
// 7bit), a literal character (; , : < > @ . = /) or #n for a raw code. A name may set the value
// the scanner leaves in yylval: NAME="text" (Text), NAME=#n (Number), NAME=~"text" (Stream);
// a token without one carries the previous value. Quoted texts take \" \\ \r \n \t.
GrammarRun RunGrammar(const std::string& script, const GrammarRunOptions& options = {});

// The trace of RunGrammar.
std::string Trace(const std::string& script);
