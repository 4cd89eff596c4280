// The generated scanner (scanner.ll) as the rest of a parser instance sees it: a handle per
// instance, the scan call, and the few of flex's internals the hand-written input helpers need
// (start condition, push-back of one byte, restart). Both sides include this one header.
#pragma once

class ParserInstance;

// One reentrant scanner; its extra data is the instance it belongs to.
using ScannerHandle = void*;

// The start conditions, numbered as the scanner declares them.
enum class StartCondition : int {
  Initial = 0,
  Comment,
  Body,
  AddressList,
  RouteAddr,
  DomainLiteral,
  Date,
  Quoted,
  Received,
  Text,
  AtomList,
  MsgId,
  EncodedWord,
  FieldContent,
  Version,
  ContentType,
  Encoding,
  Boundary,
  AccessType,
  Charset,
  Partial,
  KommaList,
  KommaWord,
  ReceivedId,
};

// A new scanner for the instance; std::bad_alloc when it cannot be made.
ScannerHandle ScannerCreate(ParserInstance* instance);
void ScannerDestroy(ScannerHandle scanner);

// The next token code, 0 at the end of input; the token's value, if any, is in the instance's
// yylval. Fatal errors leave as CDecoderException.
int ScannerLex(ScannerHandle scanner);

// Re-initialises the input buffer (creating it when there is none, or when a failed growth left
// it without bytes) and enters the initial start condition at the start of a line.
void ScannerRestart(ScannerHandle scanner);

// Pushes one byte back in front of the scan position.
void ScannerUnput(ScannerHandle scanner, char c);

int ScannerStartCondition(ScannerHandle scanner);
void ScannerBegin(ScannerHandle scanner, int startCondition);
bool ScannerAtLineStart(ScannerHandle scanner);
// The usable size of the input buffer (0 before the first restart).
int ScannerBufferSize(ScannerHandle scanner);

// The scanner's fatal-error routine: throws CDecoderException with the text.
[[noreturn]] void ScannerFatalError(const char* message);
