// The line view: its text, date and clauses, with the parse of a raw line through a decoder
// of its own. The view checks on every call that its entry is still in the decoder's list, so
// a line removed, cleared or reset by a load answers E_FAIL instead of reaching freed memory.
#include "model/CReceived.h"

#include <string>

#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "model/CParameterMap.h"
#include "model/HeaderSafety.h"
#include "model/PutValue.h"
#include "model/IBodyOwner.h"
#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/CodePage.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

constexpr const char* kFieldStart = "Received: ";
// The first CR LF ends the field's line; the lone dot and the second CR LF close the text as an
// SMTP message closes.
constexpr const char* kEndLine = "\r\n.\r\n";

// A BSTR is read directly. Other types are converted in a copy, so the entry's value keeps its
// type. A value that cannot become a string gives an empty text, and ValueText then writes its
// name and a space only.
std::string VariantText(const CComVariant& value) {
  CComVariant text;
  if (value.vt == VT_BSTR) return BstrToAnsi(value.bstrVal, CP_ACP);
  if (FAILED(text.Copy(&value)) || FAILED(text.ChangeType(VT_BSTR))) return std::string();
  return BstrToAnsi(text.bstrVal, CP_ACP);
}

void Write(IStream* stream, const std::string& text) {
  stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
}

}  // namespace

HRESULT CReceived::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CReceived>(bRegister);
}

CReceived::CReceived() : m_mutex(CWaitHandle::CreateUnnamedMutex()) {}

CReceived::~CReceived() {
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CReceived::Create(CMimeDecoder* decoder, IBodyOwner* owner, ReceivedEntry* entry,
                          IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!decoder || !owner || !entry) return E_FAIL;
  CComObject<CReceived>* view = nullptr;
  HRESULT hr = CComObject<CReceived>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  // This reference keeps the view alive through QueryInterface. The Release below leaves the
  // caller's as the only one or, if the query failed, destroys the view, whose destructor gives
  // the owner reference back.
  view->AddRef();
  owner->OwnerAddRef();
  view->m_pDecoder = decoder;
  view->m_pOwner = owner;
  view->m_pEntry = entry;
  // A later entry may be placed at the same address; the serial tells it from the one this view
  // was made for.
  view->m_entrySerial = entry->serial;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

// Compares addresses along the live list, so m_pEntry is not dereferenced before it is known to be
// there. Callers must ask again after anything that can run other calls.
ReceivedEntry* CReceived::Entry() {
  if (!m_pDecoder || !m_pEntry) return nullptr;
  for (ReceivedEntry& entry : m_pDecoder->m_Received)
    if (&entry == m_pEntry && entry.serial == m_entrySerial) return m_pEntry;
  return nullptr;
}

// Clauses by=b and from=a with date D give "by b", CR LF TAB, "from a; D". With no clauses the
// text is "; D".
std::string CReceived::ValueText(const ReceivedEntry& entry) {
  if (entry.date.kind == HeaderValueKind::Stream) {
    const char* raw = entry.date.ToText();
    return raw ? raw : "";
  }
  std::string text;
  for (const auto& [name, value] : entry.parameters.map()) {
    if (!text.empty()) text += "\r\n\t";
    text += name;
    text += ' ';
    text += VariantText(value);
  }
  const char* date = entry.date.ToText();
  text += "; ";
  text += date ? date : "";
  return text;
}

// A date of kind Stream marks the line as raw. S_OK does not prove that the line was parsed: a
// load that finds no Received field, or an entry that left the list meanwhile, changes nothing
// here.
HRESULT CReceived::Reparse(ReceivedEntry& entry) {
  if (entry.date.kind != HeaderValueKind::Stream) return S_OK;
  CComObject<CMimeDecoder>* decoder = nullptr;
  HRESULT hr = CComObject<CMimeDecoder>::CreateInstance(&decoder);
  if (FAILED(hr)) return hr;
  decoder->AddRef();
  auto* text = new CISSHelper(true);
  CComPtr<IStream> textRef(text);
  Write(text, kFieldStart);
  Write(text, entry.date.StreamBytes());
  Write(text, kEndLine);
  text->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  decoder->m_bDeferFields = false;
  hr = decoder->Load(text);
  // The load dispatches window messages while it waits: the line may have gone meanwhile.
  if (SUCCEEDED(hr) && !decoder->m_Received.empty() && Entry() == &entry) {
    // Both parts are assigned before the Release below, as they belong to the temporary decoder's
    // list.
    entry.parameters.Assign(decoder->m_Received.front().parameters);
    entry.date.Assign(decoder->m_Received.front().date);
  }
  decoder->Release();
  return hr;
}

HRESULT CReceived::get_Value(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CWaitLock lock(m_mutex);
  ReceivedEntry* entry = Entry();
  if (!entry) return E_FAIL;
  *pVal = AnsiToBstr(ValueText(*entry), CP_ACP);
  return S_OK;
}

HRESULT CReceived::put_Value(BSTR newVal) {
  const std::u16string_view wide(newVal ? newVal : u"", SysStringLen(newVal));
  if (!IsSafeHeaderText(wide)) {
    CMimeDecoder::SetErrorDescription(kUnsafeHeaderTextError);
    return E_INVALIDARG;
  }
  {
    CWaitLock lock(m_mutex);
    ReceivedEntry* entry = Entry();
    if (!entry) return E_FAIL;
    const std::string text = BstrToAnsi(newVal, CP_ACP);
    if (entry->date.kind == HeaderValueKind::Stream && entry->date.stream) {
      IStream* stream = entry->date.stream;
      // SetSize does not promise to move the position, so the seek makes the new text start at
      // byte 0.
      stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
      stream->SetSize(MakeULargeInteger(0));
      Write(stream, text);
    } else {
      // A parsed line becomes raw again: its clauses go and the date holds the whole new text,
      // which the next read of date or parameters parses.
      entry->parameters.Reset();
      entry->date.SetKind(HeaderValueKind::Stream);
      entry->date.AppendText(text.c_str());
    }
  }
  // Runs after the lock's scope has ended, so the decoder is not called with the view's mutex
  // held.
  m_pDecoder->SetModified();
  return S_OK;
}

HRESULT CReceived::get_Date(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  ReceivedEntry* entry = Entry();
  if (!entry) return E_FAIL;
  HRESULT hr = Reparse(*entry);
  if (FAILED(hr)) return hr;
  // The load inside Reparse can let other calls run, so the earlier pointer is not reused
  // unchecked.
  if (!(entry = Entry())) return E_FAIL;
  entry->date.GetVariant(pVal);
  return hr;
}

HRESULT CReceived::put_Date(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  ReceivedEntry* entry = Entry();
  if (!entry) return E_FAIL;
  // Parsing comes first even though the date is about to be replaced: while the line is raw, its
  // clauses exist only in the date's text and would be lost with it.
  HRESULT hr = Reparse(*entry);
  if (FAILED(hr)) return hr;
  if (!(entry = Entry())) return E_FAIL;
  if (HRESULT set = entry->date.SetDateFromVariant(newVal); FAILED(set)) {
    CMimeDecoder::SetErrorDescription(kTypeMismatchError);
    return set;
  }
  m_pDecoder->SetModified();
  return hr;
}

HRESULT CReceived::get_Parameters(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  ReceivedEntry* entry = Entry();
  if (!entry) return E_FAIL;
  HRESULT hr = Reparse(*entry);
  if (FAILED(hr)) return hr;
  if (!(entry = Entry()) || entry->parameters.kind != HeaderValueKind::Map) return E_FAIL;
  // The map view works on the entry's own clauses, so changes made through it appear in ValueText.
  // It holds the owner and not this object, and may outlive it.
  return CParameterMap::CreateForReceived(&entry->parameters, m_pOwner, pVal);
}
