// The blob: its text and stream members, and the memory stream that carries its bytes. The
// stream lives on the heap with its own count, so a holder of the IStream face (a body part
// that took the blob by reference) keeps a working stream after the blob itself is gone.
#include "model/CBlob.h"

#include <memory>
#include <new>
#include <string>

#include "model/CDispatchHelper.h"
#include "module/RegistryScript.h"

namespace {

constexpr ULONG kCopyBlock = 4096;

// The blob's stream: deleted with its last reference, and holding a lock on the component
// meanwhile, since its code lives in the component.
class BlobStream final : public CISSHelper {
 public:
  BlobStream() : CISSHelper(true) { ComponentModule().Lock(); }
  ~BlobStream() override { ComponentModule().Unlock(); }
};

}  // namespace

HRESULT CBlob::UpdateRegistry(bool bRegister) { return ClassRegistryScript<CBlob>(bRegister); }

HRESULT CBlob::FinalConstruct() {
  m_stream = new (std::nothrow) BlobStream();
  if (!m_stream) return E_OUTOFMEMORY;
  m_stream->AddRef();
  return S_OK;
}

void CBlob::FinalRelease() {
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
}

HRESULT CBlob::QueryStream(void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_stream) return E_NOINTERFACE;
  return m_stream->QueryInterface(IID_IStream, ppv);
}

HRESULT CBlob::AssignString(BSTR strBlob) {
  // Converted first, so a failed conversion leaves the bytes as they were.
  std::string text;
  HRESULT hr = BstrToString(strBlob, text);
  if (FAILED(hr)) return hr;
  m_stream->Reset();
  if (text.empty()) return S_OK;
  try {
    return m_stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CBlob::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_Blob;
  return S_OK;
}

HRESULT CBlob::IsDirty() { return S_OK; }

HRESULT CBlob::Load(IStream* pStm) {
  if (!pStm) return E_POINTER;
  try {
    m_stream->CopyFrom(pStm);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CBlob::Save(IStream* pStm, BOOL /*fClearDirty*/) {
  if (!pStm) return E_POINTER;
  m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kCopyBlock]);
  if (!block) return E_OUTOFMEMORY;
  for (;;) {
    ULONG got = 0;
    m_stream->Read(block.get(), kCopyBlock, &got);
    if (got == 0) break;
    pStm->Write(block.get(), got, nullptr);
  }
  return S_OK;
}

HRESULT CBlob::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (!pcbSize) return E_POINTER;
  if (FAILED(m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_END, pcbSize))) return E_FAIL;
  m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return S_OK;
}
