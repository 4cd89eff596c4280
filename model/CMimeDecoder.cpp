// The decoder object itself: construction, the change notification that runs up through
// embedded messages, error information, the binding of an embedded decoder to its parent's
// part, and the options and diagnostics of IMimeDecoder.
#include "model/CMimeDecoder.h"

#include "model/CISSHelper.h"
#include "model/DecoderPlugin.h"
#include "model/HeaderSafety.h"
#include "model/PutValue.h"
#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/ErrorInfo.h"

CMimeDecoder::CMimeDecoder() : m_Mutex(CWaitHandle::CreateUnnamedMutex()) {
  m_lMajorVersion = 1;
  m_lMinorVersion = 0;
  const DecoderPlugin& plugin = LoadDecoderPlugin();
  m_hPlugin = plugin.module;
  m_pfnSnapInOnLoaded = plugin.onLoaded;
  // The node shows the decoder's own supplier, built as a base before this body runs.
  SetOptionSupplier(this, nullptr);
}

HRESULT CMimeDecoder::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CMimeDecoder>(bRegister, "Decoder");
}

// The plug-in stays loaded for the process (it is loaded once), so nothing is freed here.
CMimeDecoder::~CMimeDecoder() { DetachOptionSupplier(); }

void CMimeDecoder::SetModified() {
  for (CMimeDecoder* d = this; d && !d->m_bParseFailed; d = d->m_pParent) {
    d->m_bDirty = true;
    // The verbatim copy no longer stands for the message; later saves use the writer.
    d->m_pRawInput.Release();
    if (!d->m_pParentPartStream) continue;
    // The message is written aside first and replaces the part's content only once the write
    // has worked, so a failing write-back leaves the part as it was instead of empty.
    CISSHelper* staged = new CISSHelper(true);
    staged->growFactor = 1;
    CComPtr<IStream> stage(staged);
    if (FAILED(d->Save(stage, FALSE))) continue;
    IStream* part = d->m_pParentPartStream;
    if (FAILED(part->SetSize(MakeULargeInteger(0)))) continue;
    part->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
    part->Write(staged->GetBuffer(), staged->GetSize(), nullptr);
    // The part now holds writer output (dots doubled, charset applied): written as it stands,
    // not encoded a second time.
    if (d->m_pParentPartFlag && !d->m_parentPartFlagWatch.expired())
      d->m_pParentPartFlag->SetNumber(0);
  }
}

void CMimeDecoder::WatchParentPartFlag(CHeaderValue* flag) {
  m_pParentPartFlag = flag;
  m_parentPartFlagWatch = flag ? flag->Watch() : std::weak_ptr<void>();
}

void CMimeDecoder::SetErrorDescription(const char* text) {
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  std::u16string wide = AnsiToWide(text ? text : "", CP_THREAD_ACP);
  create->SetDescription(wide.data());
  CComQIPtr<IErrorInfo> info(create);
  if (info) SetErrorInfo(0, info);
}

void CMimeDecoder::AttachToParentPart(CMimeDecoder* parent, IStream* partStream) {
  m_pParentPartStream = partStream;
  m_parentReference = parent ? static_cast<IMimeDecoder*>(parent) : nullptr;
  m_pParent = parent;
}

// ---- IBodyOwner

void CMimeDecoder::OwnerAddRef() { static_cast<IMimeDecoder*>(this)->AddRef(); }

void CMimeDecoder::OwnerRelease() { static_cast<IMimeDecoder*>(this)->Release(); }

LONG CMimeDecoder::GetParentDepth() {
  LONG depth = 0;
  for (CMimeDecoder* d = m_pParent; d; d = d->m_pParent) ++depth;
  return depth;
}

// ---- Options

HRESULT CMimeDecoder::get_InterpretEmbeddedMails(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_bInterpretEmbeddedMails ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CMimeDecoder::put_InterpretEmbeddedMails(VARIANT_BOOL newVal) {
  m_bInterpretEmbeddedMails = newVal != 0;
  return S_OK;
}

HRESULT CMimeDecoder::get_CollectRawStream(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_bCollectRawStream ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CMimeDecoder::put_CollectRawStream(VARIANT_BOOL newVal) {
  m_bCollectRawStream = newVal != 0;
  return S_OK;
}

HRESULT CMimeDecoder::put_Charset(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  if (newVal.vt != VT_BSTR) {
    SetErrorDescription("Charset must be a text");
    return E_INVALIDARG;
  }
  std::string charset = BstrToAnsi(newVal.bstrVal, CP_THREAD_ACP);
  // The charset is written into a Content-Type parameter as it stands.
  if (!IsSafeHeaderText(charset)) {
    SetErrorDescription(kUnsafeHeaderTextError);
    return E_INVALIDARG;
  }
  m_strCharset = std::move(charset);
  return S_OK;
}

HRESULT CMimeDecoder::DebugPrint(BSTR str) {
  std::string line = BstrToAnsi(str, CP_THREAD_ACP);
  size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  line += '\n';
  OutputDebugStringA(line.c_str());
  return S_OK;
}
