// The scanner actions longer than a line or two, kept out of scanner.ll: each takes the
// instance and the matched text and returns the token, or kNoToken to scan on.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

class CHeaderValue;
class CSegmentStream;
class ParserInstance;

// The action returns no token; the scan goes on.
constexpr int kNoToken = -1;

// A field name with a value start condition: the value is stored raw (an empty Stream in
// yylval, read by the raw-text start condition) when `raw`, else scanned in `sc`.
int FieldNameToken(ParserInstance& instance, const char* text, size_t length, int token, int sc,
                   bool raw);
// Any other field: its name, trimmed, in yylval; the value is read raw.
int ExtFieldToken(ParserInstance& instance, const char* text, size_t length);

// The expiration parameter of a Content-Type with its value: the value is pushed back to be
// scanned as a date, without its quotes (the usual form, since a date holds ',' and ':') and
// with a military zone "z" after it, which ends a date without a zone and is a bare word,
// dropped, after one that has it. The date thus never reads into the next parameter.
int ExpirationToken(ParserInstance& instance, const char* text, size_t length);

// The token that ends a header: the one a multipart Content-Type announced, else a text body.
int BodyToken(ParserInstance& instance);

// A multipart type was scanned: its body is multipart once a boundary parameter follows.
void MultipartSeen(ParserInstance& instance);

// At the end of a multipart type without a boundary parameter the body is read as one text
// part: the type may reduce only once the body token is scanned. Gives no token.
int MultipartWithoutBoundaryEnds(ParserInstance& instance);
// A "--" line inside a header: when it delimits the innermost boundary, the header ends there
// and the line is scanned again as the first body line; any other such line is dropped.
int HeaderBoundaryLine(ParserInstance& instance, const char* text, size_t length);
// A "--" line in a body: delimiter, close delimiter, or a text line.
int BodyBoundaryLine(ParserInstance& instance, const char* text, size_t length);
// The end line ".": closes one open boundary per scan, then ends the input.
// From at, the ordinary body lines that end before end (none a possible boundary, uuencode
// begin or end, or "." line): at moves past them; their number.
size_t TakeOrdinaryLines(char*& at, const char* end);
int EndLine(ParserInstance& instance, const char* text, size_t length, bool popOnEnd);
// The value of a run of body lines: a Stream over blocks holding the run, which the body it
// joins shares instead of copying; first a copy of text, then what the caller appends to the
// stream returned.
CSegmentStream* SetBodyRun(CHeaderValue& value, const char* text, size_t length);
// The run from begin to end (a run of whole lines) ends with an empty line.
bool RunEndsEmptyLine(const char* begin, const char* end);

// A token's text without NUL bytes (a part's header may hold some; the text's own header
// loses them in the input already).
std::string TextWithoutNuls(const char* text, size_t length);

// A decimal number with an optional '-', saturated to the 32-bit range.
LONG DecimalValue(const char* text, size_t length);
// Makes the value an empty Stream unless it is a Stream already.
void EnsureStream(CHeaderValue& value);
// Appends a folded line break as unfolding reads it: the blanks stay, the CR and LF go.
void AppendUnfolded(CHeaderValue& value, const char* text, size_t length);
