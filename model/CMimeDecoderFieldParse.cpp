// The decoder's nested parses: a stored field value on its first read, a body view's raw
// Content field, and the message of a message part, loaded into a decoder of its own.
#include "model/CMimeDecoder.h"

#include "model/FieldValueParse.h"
#include "model/MessageLoad.h"

bool CMimeDecoder::ParseFieldValue(const char* name, CHeaderValue& target, BOOL noFallback,
                                   const char* separator) {
  return ::ParseFieldValue(*this, name, target, noFallback, separator);
}

bool CMimeDecoder::ParseFieldValue(const char* marker, CHeaderValue& target) {
  return ::ParseFieldValue(*this, marker, target, TRUE, ": ");
}

HRESULT CMimeDecoder::LoadEmbedded(IStream* exported, IStream* partContent,
                                   IDispatch** embeddedBody) {
  if (!embeddedBody) return E_POINTER;
  *embeddedBody = nullptr;
  CComObject<CMimeDecoder>* created = nullptr;
  HRESULT hr = CComObject<CMimeDecoder>::CreateInstance(&created);
  if (FAILED(hr) || !created) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  CComPtr<IMimeDecoder> embedded(static_cast<IMimeDecoder*>(created));
  LoadEmbeddedMessage(*created, exported, partContent, this);
  // A part whose message does not parse has no decoder: it stays a single part.
  if (created->m_bParseFailed) return S_FALSE;
  // The root view holds the embedded decoder, which holds this one.
  CComVariant body;
  hr = created->get_Body(&body);
  if (FAILED(hr)) return hr;
  if (body.vt != VT_DISPATCH || !body.pdispVal) return S_FALSE;
  *embeddedBody = body.pdispVal;
  body.pdispVal->AddRef();
  return S_OK;
}
