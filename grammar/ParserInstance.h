// One parser instance: a complete scanner with its input buffer, start-condition stack,
// counters and boundary stack, the yylval it leaves each token's value in, and the binding to
// the decoder of the running parse. The pool holds several; they share no mutable state.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "grammar/BoundaryStack.h"
#include "grammar/IScannerSource.h"
#include "grammar/Scanner.h"
#include "grammar/ScannerInput.h"
#include "model/CHeaderValue.h"
#include "platform/ComPtr.h"

class CMimeDecoder;
class IDecoderSink;

// The scanner's view of the decoder a pooled parse is bound to: the input stream of the parse
// (one reference held) and the decoder's raw copy and defer flags, read as the scan goes.
class DecoderScannerSource final : public IScannerSource {
 public:
  void Set(CMimeDecoder* decoder, IStream* input);
  CMimeDecoder* Decoder() const { return m_decoder; }

  IStream* Input() override { return m_input; }
  IStream* RawCopy() override;
  bool DeferFields() override;
  bool DeferContentFields() override;

 private:
  CMimeDecoder* m_decoder = nullptr;
  CComPtr<IStream> m_input;
};

// On cache lines of its own: the pool's instances lie side by side and each is written on
// every token by the thread that holds it.
class alignas(64) ParserInstance {
 public:
  // No body token announced by a Content-Type.
  static constexpr int kNoBodyToken = -1;
  // The scanner's input buffer never grows past this many bytes.
  static constexpr size_t kMaxBufferBytes = size_t{1} << 30;

  // Creates the scanner; std::bad_alloc when it cannot be made.
  ParserInstance();
  ~ParserInstance();
  ParserInstance(const ParserInstance&) = delete;
  ParserInstance& operator=(const ParserInstance&) = delete;

  // --- Binding of one parse (set by the pool around the reset and yyparse) ---

  // What the parse reads from and what it fills. Unbound, the input reads as an exhausted
  // stream and the grammar's sink calls go nowhere. BindParserInstance binds a decoder.
  void Bind(IScannerSource* source, IDecoderSink* sink);
  void Unbind() { Bind(nullptr, nullptr); }
  IScannerSource* Source() const { return m_source; }
  IDecoderSink& Sink();
  // The decoder of a pooled parse, which also receives the error report; null otherwise.
  CMimeDecoder* Decoder() const;

  // The source's flags, false while unbound.
  bool DeferFields() const;
  bool DeferContentFields() const;

  // --- Syntax-error report of the running parse (yyerror) ---

  // Keeps the report text (the message, a blank and yylval's text in double quotes) and the
  // line, and reports them on the bound decoder.
  void ReportSyntaxError(const char* message);
  bool ErrorReported() const { return m_errorReported; }
  const std::string& ErrorText() const { return m_errorText; }
  LONG ErrorLine() const { return m_errorLine; }
  void ClearErrorReport();

  // --- Scanner side ---

  ScannerHandle Scanner() const { return m_scanner; }
  // Where the scanner's default rule copies the bytes it drops: nowhere unless set, since the
  // host's own standard output is not ours to write to.
  void SetEchoStream(std::ostream* stream) { m_echo = stream; }
  void Echo(const char* text, size_t length);
  // Growth limit of the scanner's input buffer in bytes (tests lower it).
  size_t maxBufferBytes = kMaxBufferBytes;

  ScannerInput input;
  BoundaryStack boundaries;
  std::vector<int> startStack;
  int commentDepth = 0;
  int pendingBodyToken = kNoBodyToken;
  // A boundary parameter followed the last multipart type: without one the body is one part.
  bool boundaryParamSeen = false;
  // The number of the line being scanned, from 1.
  LONG lineNumber = 1;
  // The value of the last token that set one.
  CHeaderValue yylval;
  // The lines of the body run just returned as one text token when they are more than one,
  // else 0: its error report and its value seen by later tokens are those of its own lines.
  LONG runLines = 0;
  // The last line of that run, the value tokens that set none go on seeing after it.
  std::string runLastLine;

 private:
  friend void BindParserInstance(ParserInstance&, CMimeDecoder*, IDecoderSink*, IStream*);

  ScannerHandle m_scanner = nullptr;
  DecoderScannerSource m_decoderSource;
  IScannerSource* m_source = nullptr;
  IDecoderSink* m_sink = nullptr;
  std::ostream* m_echo = nullptr;
  bool m_errorReported = false;
  std::string m_errorText;
  LONG m_errorLine = 0;
};
