// One parse from taking an instance to giving it back. The instance is released on every way
// out, including exceptions that pass on to the caller; a fatal scanner error, thrown from the
// reset or from inside the parser, becomes the decoder's error report with line -1.
#include "grammar/ParseDispatch.h"

#include <string>

#include "coders/CMIMECodeRaw.h"
#include "grammar/CDecoderException.h"
#include "grammar/GrammarHooks.h"
#include "grammar/ParserInstance.h"
#include "grammar/ParserPool.h"
#include "model/CDecoderSink.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "model/CSegmentStream.h"

namespace {

void CompleteRawCopy(CMimeDecoder& decoder, IStream* input) {
  if (!input || !decoder.m_pRawInput) return;
  CMIMECodeRaw().Decode(input, decoder.m_pRawInput);
}

// The copy shares the blocks the scanner reads into, as the parts' content does.
void RenewRawCopy(CMimeDecoder& decoder) {
  decoder.m_pRawInput.Release();
  if (!decoder.m_bCollectRawStream) return;
  CComPtr<IStream> copy;
  copy.Attach(CSegmentStream::Create());
  decoder.m_pRawInput = copy;
}

void ReportNoInstance(CMimeDecoder& decoder, IStream* input) {
  decoder.m_bParseFailed = true;
  if (!decoder.m_bDeferFields) return;
  CompleteRawCopy(decoder, input);
  CMimeDecoder::SetErrorDescription(kNoParserInstanceError);
}

// The binding of one instance to one decoder; undone on every way out of the parse.
class InstanceBinding {
 public:
  InstanceBinding(ParserInstance& instance, CMimeDecoder& decoder, IDecoderSink& sink,
                  IStream* input)
      : m_instance(instance), m_decoder(decoder), m_outerInput(decoder.m_pInput) {
    BindParserInstance(instance, &decoder, &sink, input);
    decoder.m_pInput = input;
  }
  ~InstanceBinding() {
    // A nested parse hands the decoder back with the input of the parse it ran inside.
    m_decoder.m_pInput = m_outerInput;
    BindParserInstance(m_instance, nullptr, nullptr, nullptr);
  }
  InstanceBinding(const InstanceBinding&) = delete;
  InstanceBinding& operator=(const InstanceBinding&) = delete;

 private:
  ParserInstance& m_instance;
  CMimeDecoder& m_decoder;
  CComPtr<IStream> m_outerInput;
};

}  // namespace

void ReportError(CMimeDecoder& decoder, IStream* input, const char* text, LONG line) {
  decoder.m_bParseFailed = true;
  if (!decoder.m_bDeferFields) return;
  CompleteRawCopy(decoder, input);
  std::string description = text ? text : "";
  description += " in Line ";
  description += std::to_string(line);
  CMimeDecoder::SetErrorDescription(description.c_str());
}

HRESULT ParseStream(CMimeDecoder& decoder, IStream* stream) {
  if (!stream) return E_INVALIDARG;
  if (decoder.m_bDeferFields) RenewRawCopy(decoder);

  ParserPool::Lease lease;
  if (FAILED(ParserPool::Process().Acquire(lease))) {
    ReportNoInstance(decoder, stream);
    return E_ABORT;
  }
  ParserInstance& instance = PooledParserInstance(lease.Index());
  CDecoderSink sink(decoder);
  // Declared after the lease, so the instance is unbound before its slot comes free.
  InstanceBinding binding(instance, decoder, sink, stream);
  decoder.m_bParseFailed = false;
  try {
    yy_reset_instance(instance);
    yyparse(instance);
    if (!decoder.m_bParseFailed && instance.input.EndedInsideABodyLine())
      sink.TextEndedInsideABodyLine();
  } catch (const CDecoderException& error) {
    ReportError(decoder, stream, DecoderExceptionText(error), -1);
  }
  return decoder.m_bParseFailed ? E_ABORT : S_OK;
}
