// The connection-point sink: its two faces, its count and its connections to sources.
#include "host/CEventSinkImpl.h"

#include <atomic>

#include "platform/ComPtr.h"
#include "platform/ConnectionPoint.h"

namespace {
std::atomic<LONG> g_liveSinks{0};
}  // namespace

CEventSinkImpl::CEventSinkImpl(const IID& eventIID, bool deleteOnRelease)
    : m_iidEvents(eventIID), m_bDeleteOnRelease(deleteOnRelease) {
  ++g_liveSinks;
}

// A sink does not unadvise on destruction: by then no source holds it.
CEventSinkImpl::~CEventSinkImpl() { --g_liveSinks; }

LONG CEventSinkImpl::LiveSinks() { return g_liveSinks.load(); }

HRESULT CEventSinkImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iidEvents)
    *ppv = static_cast<IDispatch*>(this);
  else if (riid == IID_IExternalConnection)
    *ppv = static_cast<IExternalConnection*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CEventSinkImpl::AddRef() { return static_cast<ULONG>(++m_lRefCount); }

ULONG CEventSinkImpl::Release() {
  LONG left = --m_lRefCount;
  if (left == 0 && m_bDeleteOnRelease) delete this;
  return static_cast<ULONG>(left);
}

DWORD CEventSinkImpl::AddConnection(DWORD, DWORD) {
  return static_cast<DWORD>(++m_lExternalConnections);
}

DWORD CEventSinkImpl::ReleaseConnection(DWORD, DWORD, BOOL) {
  return static_cast<DWORD>(--m_lExternalConnections);
}

bool CEventSinkImpl::IsAdvisedOn(IUnknown* source) const {
  auto it = m_Connections.find(source);
  return it != m_Connections.end() && it->second != kNoCookie;
}

HRESULT CEventSinkImpl::Advise(IUnknown* source) {
  if (!source) return E_POINTER;
  if (IsAdvisedOn(source)) Unadvise(source);
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr =
      source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(m_iidEvents, &point);
  if (FAILED(hr)) return hr;
  if (!point) return E_FAIL;
  // The connection point may take and drop references of its own: one is held here so a
  // delete-on-release sink survives the call.
  AddRef();
  DWORD cookie = 0;
  hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
  if (hr == S_OK) m_Connections[source] = cookie;
  Release();
  return hr;
}

void CEventSinkImpl::Unadvise(IUnknown* source) {
  auto it = m_Connections.find(source);
  if (it == m_Connections.end() || it->second == kNoCookie) return;
  DWORD cookie = it->second;
  m_Connections.erase(it);
  // The source may be gone or failing; the connection is dropped here either way.
  try {
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(&container))))
      return;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(m_iidEvents, &point)) || !point) return;
    point->Unadvise(cookie);
  } catch (...) {
  }
}
