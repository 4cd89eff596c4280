// The parse dispatch: binds a free parser instance of the pool to one decoder for one parse of
// a whole stream, and the decoder side of the error report through which a parse fails.
// Loading and the first-read field parses go through ParseStream; nothing else runs a parse.
#pragma once

#include "platform/Stream.h"
#include "platform/Types.h"

class CDecoderException;
class CMimeDecoder;
class IDecoderSink;
class ParserInstance;

// The description of a top-level parse that no parser instance could ever take.
inline constexpr const char* kNoParserInstanceError = "no parser instance available";

// Parses the whole stream into the decoder. E_INVALIDARG for a null stream (nothing else
// happens); E_ABORT when an error was reported during the parse or no instance could be had;
// S_OK otherwise. A top-level parse (the decoder's m_bDeferFields set) first renews the raw
// copy; a nested one leaves it, and leaves the decoder's input stream as the outer parse had it.
HRESULT ParseStream(CMimeDecoder& decoder, IStream* stream);

// Marks the decoder's parse as failed; in a top-level parse also completes the raw copy with
// the unread rest of input and installs "<text> in Line <line>" as the thread's error
// information. yyerror calls it with the line counter, the dispatch with -1 for a fatal error.
void ReportError(CMimeDecoder& decoder, IStream* input, const char* text, LONG line);

// --- Defined with the parser instance ---

// The instance of pool slot index (0 to ParserPool::kInstanceCount - 1).
ParserInstance& PooledParserInstance(int index);

// Binds the instance for one parse: the decoder it fills, the sink its actions call and its
// input, of which it keeps a reference of its own. Null for all three unbinds: the reference is
// dropped and yylval reset, so nothing of this parse reaches the next one.
void BindParserInstance(ParserInstance& instance, CMimeDecoder* decoder, IDecoderSink* sink,
                        IStream* input);

// Resets scanner, start-condition stack and boundary stack before a parse; may throw
// CDecoderException (for instance when the input buffer cannot be made).
void yy_reset_instance(ParserInstance& instance);

// The message text a fatal scanner error carries.
const char* DecoderExceptionText(const CDecoderException& error);
