// The decoder's persistence faces: InitNew and the class identifier, the loads (through the
// message loader and the parse dispatch) and the saves (through the message writer).
#include "model/CMimeDecoder.h"

#include "grammar/ParseDispatch.h"
#include "model/FilePath.h"
#include "model/MessageLoad.h"
#include "model/MessageWriter.h"

// Moves a whole message between the decoder's fields and a file, a stream or a stream object. The
// loads hand the decoder itself to loader functions that fill it. The saves go the other way: the
// file and object forms pass a lambda that comes back to the IStream Save, which collects pointers
// to the fields and calls the writer. Those two outer forms report a failed save through their
// VARIANT_BOOL and still return S_OK, while the IStream Save returns the writer's HRESULT.
HRESULT CMimeDecoder::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_MimeDecoder;
  return S_OK;
}

// Puts the version back to 1.0 and empties the header fields and Received entries; the body, the
// raw input and the dirty flag are not touched here.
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

// ---- Loading

HRESULT CMimeDecoder::LoadFromFile(BSTR Path, VARIANT_BOOL* pbvarResult) {
  return LoadMessageFromFile(*this, Path, pbvarResult);
}

HRESULT CMimeDecoder::Load(IDispatch* StreamObject, VARIANT_BOOL* pbvarRestult) {
  return LoadMessageFromObject(*this, StreamObject, pbvarRestult);
}

HRESULT CMimeDecoder::Load(IStream* pStm) {
  HRESULT hr = ParseStream(*this, pStm);
  // A nested parse stops here, so FinishLoad runs only for an outer load that succeeded.
  if (m_bInternalParse || FAILED(hr)) return hr;
  FinishLoad(*this, this);
  return hr;
}

// ---- Saving: through the message writer

namespace {

// The result borrows: it holds addresses of the decoder's members and of the elements of
// m_Received, so it must be used before either changes or goes away.
MessageWriterInput WriterInput(CMimeDecoder& d) {
  MessageWriterInput in;
  in.rawInput = d.m_pRawInput;
  for (const ReceivedEntry& entry : d.m_Received) in.received.push_back({&entry.parameters, &entry.date});
  in.returnPath = &d.m_ReturnPath;
  in.date = &d.m_Date;
  in.resentDate = &d.m_ResentDate;
  in.sender = &d.m_Sender;
  in.from = &d.m_From;
  in.replyTo = &d.m_ReplyTo;
  in.resentSender = &d.m_ResentSender;
  in.resentFrom = &d.m_ResentFrom;
  in.resentReplyTo = &d.m_ResentReplyTo;
  in.to = &d.m_To;
  in.resentTo = &d.m_ResentTo;
  in.cc = &d.m_Cc;
  in.resentCc = &d.m_ResentCc;
  in.bcc = &d.m_Bcc;
  in.resentBcc = &d.m_ResentBcc;
  in.majorVersion = d.m_lMajorVersion;
  in.minorVersion = d.m_lMinorVersion;
  in.messageId = &d.m_MessageID;
  in.subject = &d.m_Subject;
  in.returnReceiptTo = &d.m_ReturnReceiptTo;
  in.body = &d.m_Body;
  in.owner = &d;
  // A decoder with a parent is a message inside another one and is not written as top level.
  in.topLevel = d.Parent() == nullptr;
  return in;
}

VARIANT_BOOL Outcome(bool ok) { return ok ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

HRESULT CMimeDecoder::SaveToFile(BSTR Path, VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  ClearFileErrorInfo();
  // FALSE keeps the inner Save from clearing the dirty flag before the outcome for the file is
  // known.
  bool saved = SaveMessageToFile(Path, [this](IStream* stream) { return Save(stream, FALSE); });
  // Only a file that now holds the message makes it clean.
  if (saved) m_bDirty = false;
  *pbvarResult = Outcome(saved);
  return S_OK;
}

// Passes TRUE, so the inner Save clears the dirty flag itself once the writer succeeds.
HRESULT CMimeDecoder::Save(IDispatch* StreamObject, VARIANT_BOOL* pbvarRestult) {
  if (!pbvarRestult) return E_POINTER;
  ClearFileErrorInfo();
  *pbvarRestult = Outcome(SaveMessageToObject(
      StreamObject, [this](IStream* stream) { return Save(stream, TRUE); }));
  return S_OK;
}

HRESULT CMimeDecoder::Save(IStream* pStm, BOOL fClearDirty) {
  MessageWriterInput in = WriterInput(*this);
  HRESULT hr = SaveMessage(pStm, fClearDirty, false, in);
  // A failed save leaves the message marked changed: it has not gone out.
  if (SUCCEEDED(hr) && fClearDirty) m_bDirty = false;
  return hr;
}

HRESULT CMimeDecoder::get_MessageHeader(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  MessageWriterInput in = WriterInput(*this);
  return GetMessageHeaderText(in, pVal);
}
