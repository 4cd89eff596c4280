// The parser instance, the pool's ten of them with their binding to a decoder (ParseDispatch.h),
// and the calls the grammar makes on an instance (GrammarHooks.h): the scanner, the token value,
// the sink, the boundary push, the pending body token and the error report.
#include "grammar/ParserInstance.h"

#include <ostream>
#include <string>
#include <string_view>

#include "grammar/CDecoderException.h"
#include "grammar/GrammarHooks.h"
#include "grammar/IDecoderSink.h"
#include "grammar/ParseDispatch.h"
#include "grammar/ParserPool.h"
#include "model/CMimeDecoder.h"
#include "model/CSegmentStream.h"

namespace {

// The sink of an unbound instance: a parse without a decoder stores nothing.
class NullDecoderSink final : public IDecoderSink {
 public:
  void SetReturnPath(const CHeaderValue&) override {}
  void SetReplyTo(const CHeaderValue&) override {}
  void SetSender(const CHeaderValue&) override {}
  void SetResentSender(const CHeaderValue&) override {}
  void AddFrom(CHeaderValue&&) override {}
  void AddResentFrom(CHeaderValue&&) override {}
  void AddResentReplyTo(CHeaderValue&&) override {}
  void AddTo(CHeaderValue&&) override {}
  void AddResentTo(CHeaderValue&&) override {}
  void AddCc(CHeaderValue&&) override {}
  void AddResentCc(CHeaderValue&&) override {}
  void AddBcc(CHeaderValue&&) override {}
  void AddResentBcc(CHeaderValue&&) override {}
  void AddReturnReceiptTo(CHeaderValue&&) override {}
  void SetDate(const CHeaderValue&) override {}
  void SetResentDate(const CHeaderValue&) override {}
  void SetSubject(const CHeaderValue&) override {}
  void SetMessageID(const CHeaderValue&) override {}
  void SetMimeVersion(const CHeaderValue&, const CHeaderValue&) override {}
  void AddReceived(const CHeaderValue&, const CHeaderValue&) override {}
  void AddReceivedRaw(const CHeaderValue&) override {}
  void SetBody(const CHeaderValue&) override {}
  void SetInternalResult(const CHeaderValue&) override {}
  void UuValueInit(CHeaderValue&) override {}
  void UuValueAddText(CHeaderValue&, const CHeaderValue&) override {}
  void UuValueBeginSection(CHeaderValue&, const CHeaderValue&) override {}
  void UuValueEndSection(CHeaderValue&, const CHeaderValue&) override {}
};

}  // namespace

// Assigning to m_input takes a reference on the new stream and drops the one held before, so a
// null input is what lets go of a finished parse's stream. The decoder pointer is not counted; the
// decoder has to outlive the binding.
void DecoderScannerSource::Set(CMimeDecoder* decoder, IStream* input) {
  m_decoder = decoder;
  m_input = input;
}

// Looked up at each call and not cached. The cast turns the smart pointer into a plain one, so no
// reference is added for the caller.
IStream* DecoderScannerSource::RawCopy() {
  return m_decoder ? static_cast<IStream*>(m_decoder->m_pRawInput) : nullptr;
}

bool DecoderScannerSource::DeferFields() { return m_decoder && m_decoder->m_bDeferFields; }

bool DecoderScannerSource::DeferContentFields() {
  return m_decoder && m_decoder->m_bDeferContentFields;
}

// The scanner is handed this instance's address before construction is complete, and it keeps that
// address. Instances therefore can't be copied or moved.
ParserInstance::ParserInstance() : m_scanner(ScannerCreate(this)) {}

ParserInstance::~ParserInstance() { ScannerDestroy(m_scanner); }

void ParserInstance::Bind(IScannerSource* source, IDecoderSink* sink) {
  m_source = source;
  m_sink = sink;
}

// Falls back to a sink that ignores every call, so grammar actions need no null check of their
// own.
IDecoderSink& ParserInstance::Sink() {
  static NullDecoderSink none;  // stateless, so sharing it shares nothing
  return m_sink ? *m_sink : none;
}

// The address comparison tells a pooled parse from one bound to some other source through Bind. In
// the second case the result is null, and a syntax error stays in the instance.
CMimeDecoder* ParserInstance::Decoder() const {
  return m_source == &m_decoderSource ? m_decoderSource.Decoder() : nullptr;
}

bool ParserInstance::DeferFields() const { return m_source && m_source->DeferFields(); }

bool ParserInstance::DeferContentFields() const {
  return m_source && m_source->DeferContentFields();
}

void ParserInstance::ReportSyntaxError(const char* message) {
  std::string text = message ? message : "";
  text += " \"";
  std::string_view value = yylval.ToText();
  LONG line = lineNumber;
  // A run stands for its first line, the token the report is about.
  if (runLines > 0) {
    const size_t lf = value.find('\n');
    if (lf != std::string_view::npos) value = value.substr(0, lf + 1);
    line -= runLines - 1;
  }
  text += value;
  text += '"';
  m_errorText = std::move(text);
  m_errorLine = line;
  m_errorReported = true;
  if (CMimeDecoder* decoder = Decoder())
    ReportError(*decoder, m_decoderSource.Input(), m_errorText.c_str(), m_errorLine);
}

// yy_reset_instance calls this before a parse, so a report stays readable after its parse ends,
// until the next reset.
void ParserInstance::ClearErrorReport() {
  m_errorReported = false;
  m_errorText.clear();
  m_errorLine = 0;
}

void ParserInstance::Echo(const char* text, size_t length) {
  if (m_echo) m_echo->write(text, static_cast<std::streamsize>(length));
}

// --- ParseDispatch.h ---

ParserInstance& PooledParserInstance(int index) {
  // All the instances are built together on the first call, and C++ makes that initialisation safe
  // when several threads arrive at once. The index is not checked, so it must come from a held
  // lease.
  static ParserInstance instances[ParserPool::kInstanceCount];
  return instances[index];
}

void BindParserInstance(ParserInstance& instance, CMimeDecoder* decoder, IDecoderSink* sink,
                        IStream* input) {
  instance.m_decoderSource.Set(decoder, input);
  if (!decoder && !sink && !input) {
    instance.Unbind();
    // Nothing of the message outlives its parse: the last token, the run's last line and the
    // blocks the input shared with the parts.
    instance.yylval.Reset();
    instance.runLastLine.clear();
    instance.runLines = 0;
    instance.input.Reset();
    return;
  }
  instance.Bind(&instance.m_decoderSource, sink);
}

const char* DecoderExceptionText(const CDecoderException& error) { return error.Message(); }

// --- GrammarHooks.h ---

int yylex(ParserInstance& instance) {
  // The parser has its copy of a run; tokens that set no value go on seeing its last line, the
  // value the run's last line alone would have left.
  if (instance.runLines > 0) {
    instance.yylval.SetText(instance.runLastLine);
    instance.runLines = 0;
  }
  return ScannerLex(instance.Scanner());
}

// Returns a reference to the one shared slot, so a value needed after the next yylex call must be
// copied first.
const CHeaderValue& TokenValue(const ParserInstance& instance) { return instance.yylval; }

IDecoderSink& Sink(ParserInstance& instance) { return instance.Sink(); }

void PushBoundary(ParserInstance& instance, const VARIANT& boundary) {
  instance.boundaries.Push(boundary);
}

// Without this, an announced token would stay pending and BodyToken would return it at the next
// header end.
void ClearPendingBodyToken(ParserInstance& instance) {
  instance.pendingBodyToken = ParserInstance::kNoBodyToken;
}

void StartBody(ParserInstance& instance, CHeaderValue& result, const CHeaderValue& first) {
  result.Reset();
  result.kind = HeaderValueKind::Stream;
  result.stream = CSegmentStream::Create();
  AppendBody(instance, result, first);
}

// Runs and lines join the body without a copy of their bytes while it is unchanged; anything
// else is appended as the value type appends it.
void AppendBody(ParserInstance&, CHeaderValue& body, const CHeaderValue& line) {
  auto* target =
      body.kind == HeaderValueKind::Stream ? dynamic_cast<CSegmentStream*>(body.stream) : nullptr;
  if (target && line.kind == HeaderValueKind::Text &&
      target->AppendBytes(line.text.data(), line.text.size()))
    return;
  auto* run =
      line.kind == HeaderValueKind::Stream ? dynamic_cast<CSegmentStream*>(line.stream) : nullptr;
  if (target && run && target->AppendSegments(*run)) return;
  body.Append(line);
}

void yyerror(ParserInstance& instance, const char* message) {
  instance.ReportSyntaxError(message);
}
