// ScannerState: everything one parser instance's scanner keeps between tokens, handed to the
// generated reentrant scanner as its extra data. Nothing of it is shared between instances.
#pragma once

#include <iostream>
#include <ostream>
#include <vector>

#include "grammar/ScannerInput.h"
#include "model/CHeaderValue.h"

struct ScannerState {
  ScannerInput input;
  std::vector<int> conditions;  // saved start conditions, innermost last
  int commentDepth = 0;
  int pendingBodyToken = -1;
  int lineno = 1;
  CHeaderValue yylval;
  // The bound decoder's flags: fields stored raw (top-level load), content fields raw.
  bool deferFields = false;
  bool deferContentFields = false;
  // Where the default rule copies the bytes no rule takes.
  std::ostream* echo = &std::cout;
};

// The generated scanner (prefix tvscan), one per instance.
using ScannerHandle = void*;
ScannerHandle ScannerCreate(ScannerState* state);
void ScannerDestroy(ScannerHandle scanner);
// Prepares a parse: first call, SC_INITIAL at line start, empty stacks, no pending body token,
// line 1; binds the input stream and the raw copy (may be null). yylval is kept.
void yy_reset_instance(ScannerHandle scanner, ISequentialStream* input,
                       ISequentialStream* rawCopy);
// The next token code; 0 at the end of the input. Throws CDecoderException on a fatal error.
int ScannerNextToken(ScannerHandle scanner);
int ScannerStartCondition(ScannerHandle scanner);
