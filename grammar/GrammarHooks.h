// Where the grammar meets the parser instance that runs it. The instance's own code (scanner,
// boundary stack, error report, bound decoder) defines the functions declared here; the grammar
// defines yyparse. The instance stays opaque to the grammar, so either can be built alone.
#pragma once

#include "platform/Variant.h"

class CHeaderValue;
class IDecoderSink;
class ParserInstance;

// Runs the message grammar over the instance's input: 0 when the input was accepted, 1 after a
// syntax error (reported once through yyerror). Exceptions from the scanner, and the allocator's
// out-of-memory exception when the parser stacks cannot grow, pass through.
int yyparse(ParserInstance& instance);

// --- Defined with the parser instance ---

// The instance's scanner: the next token code, 0 (or below) at the end of input. A token's value,
// for the tokens that set one, is left in the instance's yylval.
int yylex(ParserInstance& instance);

// The instance's yylval: the value of the last token that set one.
const CHeaderValue& TokenValue(const ParserInstance& instance);

// The decoder the running parse fills.
IDecoderSink& Sink(ParserInstance& instance);

// Opens a multipart boundary for the scanner (the boundary parameter's BSTR).
void PushBoundary(ParserInstance& instance, const VARIANT& boundary);

// Forgets the multipart body token a Content-Type announced, so the header ends in a text body.
void ClearPendingBodyToken(ParserInstance& instance);

// A body Stream made of its first line or run; AppendBody appends the next one. With the
// component's values the body shares the blocks of the runs instead of copying them.
void StartBody(ParserInstance& instance, CHeaderValue& result, const CHeaderValue& first);
void AppendBody(ParserInstance& instance, CHeaderValue& body, const CHeaderValue& line);

// The syntax-error report of the instance: adds the text of yylval and the line, and marks the
// parse as failed on the decoder. Called at most once per parse.
void yyerror(ParserInstance& instance, const char* message);
