// The decoder's header properties. A get parses a stored raw value on its first read and
// converts the value into address objects, a date or a text; a put hands the caller's value to
// the header value's setter and marks the decoder modified.
#include "model/CDispatchHelper.h"
#include "model/CMimeDecoder.h"
#include "model/CMimeBody.h"
#include "model/CMimeBodyWords.h"
#include "model/CReceivedCollection.h"
#include "model/PutValue.h"

enum class FieldShape { Address, AddressList, Date };

struct CMimeDecoder::HeaderField {
  CHeaderValue CMimeDecoder::*member;
  // The field name a stored raw value is parsed again under.
  const char* reparseName;
  // Address lists may fall back to a comma split; single addresses and dates may not.
  BOOL noFallback;
  FieldShape shape;
};

namespace {

using Field = CMimeDecoder;

constexpr Field::HeaderField kReturnPath{&Field::m_ReturnPath, "Return-path", TRUE,
                                         FieldShape::Address};
constexpr Field::HeaderField kReplyTo{&Field::m_ReplyTo, "Reply-To", TRUE, FieldShape::Address};
constexpr Field::HeaderField kFrom{&Field::m_From, "From", FALSE, FieldShape::AddressList};
constexpr Field::HeaderField kSender{&Field::m_Sender, "Sender", TRUE, FieldShape::Address};
constexpr Field::HeaderField kResentReplyTo{&Field::m_ResentReplyTo, "Resent-Reply-To", FALSE,
                                            FieldShape::AddressList};
constexpr Field::HeaderField kResentFrom{&Field::m_ResentFrom, "Resent-From", FALSE,
                                         FieldShape::AddressList};
constexpr Field::HeaderField kResentSender{&Field::m_ResentSender, "Resent-Sender", TRUE,
                                           FieldShape::Address};
constexpr Field::HeaderField kDate{&Field::m_Date, "Date", TRUE, FieldShape::Date};
constexpr Field::HeaderField kResentDate{&Field::m_ResentDate, "Resent-Date", TRUE,
                                         FieldShape::Date};
constexpr Field::HeaderField kTo{&Field::m_To, "To", FALSE, FieldShape::AddressList};
constexpr Field::HeaderField kCc{&Field::m_Cc, "CC", FALSE, FieldShape::AddressList};
constexpr Field::HeaderField kBcc{&Field::m_Bcc, "BCC", FALSE, FieldShape::AddressList};
constexpr Field::HeaderField kReturnReceiptTo{&Field::m_ReturnReceiptTo, "Return-Receipt-To", FALSE,
                                              FieldShape::AddressList};

// A text result moved into the caller's VARIANT; E_FAIL when no BSTR could be made.
HRESULT ReturnText(bool made, CComVariant& text, VARIANT* out) {
  if (!made) return E_FAIL;
  return text.Detach(out);
}

// An object that hands out an enumerator is taken as a list of addresses.
bool HasEnumerator(const VARIANT& value) {
  if (value.vt != VT_DISPATCH || !value.pdispVal) return false;
  CDispatchHelper object(value.pdispVal);
  CComPtr<IEnumVARIANT> items;
  return SUCCEEDED(GetEnumVariant(object, &items));
}

}  // namespace

HRESULT CMimeDecoder::GetHeaderField(const HeaderField& field, VARIANT* out) {
  if (!out) return E_POINTER;
  CHeaderValue& value = this->*field.member;
  CComVariant result;
  if (value.IsSet()) {
    // Only the first read parses: a value that parses replaces the raw text in place.
    if (value.kind == HeaderValueKind::Stream)
      ParseFieldValue(field.reparseName, value, field.noFallback, ": ");
    bool converted = false;
    switch (field.shape) {
      case FieldShape::Address:
        converted = value.ToMailAddress(&result);
        break;
      case FieldShape::AddressList:
        converted = value.ToAddressCollection(&result);
        break;
      case FieldShape::Date:
        converted = value.GetVariant(&result);
        break;
    }
    if (!converted) return E_FAIL;
  }
  return VariantCopyInd(out, &result);
}

HRESULT CMimeDecoder::PutHeaderField(const HeaderField& field, const VARIANT& given) {
  CComVariant value;
  if (HRESULT hr = TakePutValue(given, value); FAILED(hr)) return hr;
  CHeaderValue& target = this->*field.member;
  switch (field.shape) {
    case FieldShape::Address:
      return FinishPut(target.SetAddressFromVariant(value));
    case FieldShape::AddressList:
      return FinishPut(target.SetAddressListFromVariant(value));
    case FieldShape::Date:
      return FinishPut(target.SetDateFromVariant(value));
  }
  return E_UNEXPECTED;
}

// A value the setter refused (a text that would start a header line, a value it cannot
// convert) leaves the field and the dirty state as they were and tells the caller why.
HRESULT CMimeDecoder::FinishPut(HRESULT setterResult) {
  if (setterResult == E_INVALIDARG) SetErrorDescription(kUnsafeHeaderTextError);
  if (setterResult == DISP_E_TYPEMISMATCH) SetErrorDescription(kTypeMismatchError);
  if (FAILED(setterResult)) return setterResult;
  SetModified();
  return S_OK;
}

// ---- Address and date fields

HRESULT CMimeDecoder::get_ReturnPath(VARIANT* pVal) { return GetHeaderField(kReturnPath, pVal); }
HRESULT CMimeDecoder::put_ReturnPath(VARIANT newVal) { return PutHeaderField(kReturnPath, newVal); }
HRESULT CMimeDecoder::get_ReplyTo(VARIANT* pVal) { return GetHeaderField(kReplyTo, pVal); }
HRESULT CMimeDecoder::put_ReplyTo(VARIANT newVal) { return PutHeaderField(kReplyTo, newVal); }
HRESULT CMimeDecoder::get_From(VARIANT* pVal) { return GetHeaderField(kFrom, pVal); }
HRESULT CMimeDecoder::get_Sender(VARIANT* pVal) { return GetHeaderField(kSender, pVal); }
HRESULT CMimeDecoder::put_Sender(VARIANT newVal) { return PutHeaderField(kSender, newVal); }
HRESULT CMimeDecoder::get_ResentReplyTo(VARIANT* pVal) {
  return GetHeaderField(kResentReplyTo, pVal);
}
HRESULT CMimeDecoder::put_ResentReplyTo(VARIANT newVal) {
  return PutHeaderField(kResentReplyTo, newVal);
}
HRESULT CMimeDecoder::get_ResentFrom(VARIANT* pVal) { return GetHeaderField(kResentFrom, pVal); }
HRESULT CMimeDecoder::put_ResentFrom(VARIANT newVal) { return PutHeaderField(kResentFrom, newVal); }
HRESULT CMimeDecoder::get_ResentSender(VARIANT* pVal) {
  return GetHeaderField(kResentSender, pVal);
}
HRESULT CMimeDecoder::put_ResentSender(VARIANT newVal) {
  return PutHeaderField(kResentSender, newVal);
}
HRESULT CMimeDecoder::get_Date(VARIANT* pVal) { return GetHeaderField(kDate, pVal); }
HRESULT CMimeDecoder::put_Date(VARIANT newVal) { return PutHeaderField(kDate, newVal); }
HRESULT CMimeDecoder::get_ResentDate(VARIANT* pVal) { return GetHeaderField(kResentDate, pVal); }
HRESULT CMimeDecoder::put_ResentDate(VARIANT newVal) { return PutHeaderField(kResentDate, newVal); }
HRESULT CMimeDecoder::get_To(VARIANT* pVal) { return GetHeaderField(kTo, pVal); }
HRESULT CMimeDecoder::put_To(VARIANT newVal) { return PutHeaderField(kTo, newVal); }
HRESULT CMimeDecoder::get_CC(VARIANT* pVal) { return GetHeaderField(kCc, pVal); }
HRESULT CMimeDecoder::put_CC(VARIANT newVal) { return PutHeaderField(kCc, newVal); }
HRESULT CMimeDecoder::get_BCC(VARIANT* pVal) { return GetHeaderField(kBcc, pVal); }
HRESULT CMimeDecoder::put_BCC(VARIANT newVal) { return PutHeaderField(kBcc, newVal); }
HRESULT CMimeDecoder::get_ReturnReceiptTo(VARIANT* pVal) {
  return GetHeaderField(kReturnReceiptTo, pVal);
}
HRESULT CMimeDecoder::put_ReturnReceiptTo(VARIANT newVal) {
  return PutHeaderField(kReturnReceiptTo, newVal);
}

// From takes a text as one address even when it holds commas; only an object with an
// enumerator (a Collection of addresses) gives a list.
HRESULT CMimeDecoder::put_From(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  if (HasEnumerator(newVal)) return FinishPut(m_From.SetAddressListFromVariant(newVal));
  return FinishPut(m_From.SetAddressFromVariant(newVal));
}

// ---- MIME version

HRESULT CMimeDecoder::get_MajorMimeVersion(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_lMajorVersion;
  return S_OK;
}

HRESULT CMimeDecoder::put_MajorMimeVersion(LONG newVal) {
  m_lMajorVersion = newVal;
  SetModified();
  return S_OK;
}

HRESULT CMimeDecoder::get_MinorMimeVersion(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_lMinorVersion;
  return S_OK;
}

HRESULT CMimeDecoder::put_MinorMimeVersion(LONG newVal) {
  m_lMinorVersion = newVal;
  SetModified();
  return S_OK;
}

// ---- Text fields

HRESULT CMimeDecoder::get_Subject(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CComVariant text;
  if (!m_Subject.IsSet()) return CComVariant(u"").Detach(pVal);
  // A long Subject put is stored as folded encoded words; the folds between and inside the
  // words are no part of the text.
  CHeaderValue joined;
  joined.SetText(UnfoldEncodedWords(m_Subject.ToText(), true, true));
  return ReturnText(joined.ToDecodedBstr(&text), text, pVal);
}

HRESULT CMimeDecoder::get_SubjectRaw(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CComVariant text;
  if (!m_Subject.IsSet()) return CComVariant(u"").Detach(pVal);
  return ReturnText(m_Subject.ToBstrVariant(&text), text, pVal);
}

HRESULT CMimeDecoder::get_MessageID(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CComVariant text;
  if (!m_MessageID.IsSet()) return text.Detach(pVal);
  return ReturnText(m_MessageID.ToBstrVariant(&text), text, pVal);
}

// The Subject is encoded into encoded words with the decoder's charset; the encoder escapes
// line ends, so no caller text can start a header line. The host learns of the new node name
// through event 4.
HRESULT CMimeDecoder::put_Subject(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  m_Subject.SetEncodedTextFromVariant(newVal, m_strCharset.c_str());
  SetModified();
  CComVariant empty;
  Fire_Event4(static_cast<IMimeDecoder*>(this), empty);
  return S_OK;
}

HRESULT CMimeDecoder::put_SubjectRaw(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  return FinishPut(m_Subject.SetTextFromVariant(newVal));
}

HRESULT CMimeDecoder::put_MessageID(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  return FinishPut(m_MessageID.SetTextFromVariant(newVal));
}

// ---- Views: the body view and the Received collection

namespace {

// A root view over the decoder's tree, handed out with one reference.
HRESULT MakeRootView(CMimeDecoder& decoder, IDispatch** out) {
  *out = nullptr;
  CMimeBodyObject* view = nullptr;
  HRESULT hr = CMimeBodyObject::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    delete view;
    return hr;
  }
  view->Attach(&decoder.m_Body, nullptr, &decoder, false, false);
  return S_OK;
}

}  // namespace

HRESULT CMimeDecoder::get_Body(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (pVal->vt != VT_EMPTY) VariantClear(pVal);
  if (m_bParseFailed) return S_OK;
  IDispatch* view = nullptr;
  HRESULT hr = MakeRootView(*this, &view);
  if (FAILED(hr)) return hr;
  pVal->vt = VT_DISPATCH;
  pVal->pdispVal = view;
  return S_OK;
}

HRESULT CMimeDecoder::put_Body(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  if (newVal.vt != VT_BSTR) return E_FAIL;
  CComPtr<IDispatch> view;
  HRESULT hr = MakeRootView(*this, &view);
  if (FAILED(hr)) return hr;
  // A plain text body, quoted-printable; the puts' own results are not reported.
  PutPropertyByNameLong(view, "MajorContentType", 1);
  PutPropertyByNameLong(view, "MinorContentType", 0);
  PutPropertyByNameLong(view, "Encoding", 1);
  if (!m_strCharset.empty()) PutPropertyByNameA(view, "Charset", m_strCharset.c_str());
  PutPropertyByName(view, "Value", newVal);
  return S_OK;
}

HRESULT CMimeDecoder::get_Received(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return CReceivedCollection::Create(this, this, pVal);
}
