// The Received collection over a decoder's list. Range checks come before the lock; each Item
// makes a new line view over the entry, and entries keep their addresses while others come and
// go, so views over the remaining lines stay valid.
#include "model/CReceivedCollection.h"

#include <iterator>

#include "model/CMimeDecoder.h"
#include "model/IBodyOwner.h"
#include "model/CReceived.h"
#include "module/RegistryScript.h"
#include "platform/ComObject.h"

HRESULT CReceivedCollection::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CReceivedCollection>(bRegister);
}

CReceivedCollection::CReceivedCollection() : m_mutex(CWaitHandle::CreateUnnamedMutex()) {}

CReceivedCollection::~CReceivedCollection() {
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CReceivedCollection::Create(CMimeDecoder* decoder, IBodyOwner* owner, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!decoder || !owner) return E_FAIL;
  CComObject<CReceivedCollection>* view = nullptr;
  HRESULT hr = CComObject<CReceivedCollection>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  // Keeps the view alive until QueryInterface has given the caller a reference; if that fails, the
  // Release below destroys the view and its destructor releases the owner.
  view->AddRef();
  owner->OwnerAddRef();
  view->m_pDecoder = decoder;
  view->m_pOwner = owner;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

HRESULT CReceivedCollection::get_Item(LONG Index, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  if (!m_pDecoder) return E_FAIL;
  // The cast lets one comparison reject both ends: -1 becomes 4294967295, and with three lines
  // only 0 to 2 pass.
  if (static_cast<ULONG>(Index) >= m_pDecoder->m_Received.size()) return E_INVALIDARG;
  CWaitLock lock(m_mutex);
  *pVal = nullptr;
  // Checked again because the lock wait can dispatch messages that shorten the list after the
  // first check.
  if (static_cast<ULONG>(Index) >= m_pDecoder->m_Received.size()) return E_INVALIDARG;
  auto it = std::next(m_pDecoder->m_Received.begin(), Index);
  // The view gets the address of the element in the list, not a copy, so changes made through it
  // reach the decoder.
  return CReceived::Create(m_pDecoder, m_pOwner, &*it, pVal);
}

HRESULT CReceivedCollection::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  if (!m_pDecoder) return E_FAIL;
  CWaitLock lock(m_mutex);
  *pVal = static_cast<LONG>(m_pDecoder->m_Received.size());
  return S_OK;
}

HRESULT CReceivedCollection::Remove(LONG Index) {
  if (!m_pDecoder) return E_FAIL;
  if (static_cast<ULONG>(Index) >= m_pDecoder->m_Received.size()) return E_INVALIDARG;
  {
    CWaitLock lock(m_mutex);
    if (static_cast<ULONG>(Index) >= m_pDecoder->m_Received.size()) return E_INVALIDARG;
    // Views over the erased line find it missing at their next lookup and answer E_FAIL.
    m_pDecoder->m_Received.erase(std::next(m_pDecoder->m_Received.begin(), Index));
  }
  // Called once the lock scope has closed, and reached only when a line was really removed.
  m_pDecoder->SetModified();
  return S_OK;
}

HRESULT CReceivedCollection::Clear() {
  if (!m_pDecoder) return E_FAIL;
  CWaitLock lock(m_mutex);
  m_pDecoder->m_Received.clear();
  // Marks the decoder modified even if the list was already empty.
  m_pDecoder->SetModified();
  return S_OK;
}
