// The decoder's persistence faces. InitNew and the class identifier are here; the message
// loader (LoadFromFile, Load, IPersistStream::Load) and the message writer (SaveToFile, Save,
// IPersistStream::Save, MessageHeader) replace the E_NOTIMPL answers below.
#include "model/CMimeDecoder.h"

namespace {

HRESULT NotYet(VARIANT_BOOL* outcome) {
  if (outcome) *outcome = VARIANT_FALSE;
  return E_NOTIMPL;
}

}  // namespace

HRESULT CMimeDecoder::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_MimeDecoder;
  return S_OK;
}

HRESULT CMimeDecoder::InitNew() {
  m_lMajorVersion = 1;
  m_lMinorVersion = 0;
  for (CHeaderValue* value :
       {&m_ReturnPath, &m_Date, &m_ResentDate, &m_Sender, &m_From, &m_ReplyTo, &m_ResentSender,
        &m_ResentFrom, &m_ResentReplyTo, &m_To, &m_ResentTo, &m_Cc, &m_ResentCc, &m_Bcc,
        &m_ResentBcc, &m_MessageID, &m_Subject, &m_ReturnReceiptTo})
    value->Reset();
  m_Received.clear();
  return S_OK;
}

// ---- Loading: the message loader's seam

HRESULT CMimeDecoder::LoadFromFile(BSTR /*Path*/, VARIANT_BOOL* pbvarResult) {
  return NotYet(pbvarResult);
}

HRESULT CMimeDecoder::Load(IDispatch* /*StreamObject*/, VARIANT_BOOL* pbvarRestult) {
  return NotYet(pbvarRestult);
}

HRESULT CMimeDecoder::Load(IStream* /*pStm*/) { return E_NOTIMPL; }

// ---- Saving: the message writer's seam

HRESULT CMimeDecoder::SaveToFile(BSTR /*Path*/, VARIANT_BOOL* pbvarResult) {
  return NotYet(pbvarResult);
}

HRESULT CMimeDecoder::Save(IDispatch* /*StreamObject*/, VARIANT_BOOL* pbvarRestult) {
  return NotYet(pbvarRestult);
}

HRESULT CMimeDecoder::Save(IStream* /*pStm*/, BOOL /*fClearDirty*/) { return E_NOTIMPL; }

HRESULT CMimeDecoder::get_MessageHeader(BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}
