// A connection-point sink for one dispinterface, with an IExternalConnection face: it advises
// itself on sources (at most once each) and keeps their cookies. Derived classes supply
// Invoke. Counts are plain: a sink is used on one thread at a time.
#pragma once

#include <map>

#include "platform/Dispatch.h"
#include "platform/ExternalConnection.h"

class CEventSinkImpl : public IDispatch, public IExternalConnection {
 public:
  CEventSinkImpl(const IID& eventIID, bool deleteOnRelease);
  CEventSinkImpl(const CEventSinkImpl&) = delete;
  CEventSinkImpl& operator=(const CEventSinkImpl&) = delete;

  // IUnknown (both faces): IUnknown, IDispatch and the event interface give the IDispatch
  // face, IExternalConnection the second.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  // IExternalConnection: counts only.
  DWORD AddConnection(DWORD extconn, DWORD reserved) override;
  DWORD ReleaseConnection(DWORD extconn, DWORD reserved, BOOL lastReleaseCloses) override;

  // Connects this sink to the source's connection point for the event interface (an earlier
  // connection to the same source is ended first). The connection point's Advise result, or
  // the failure of finding the point.
  HRESULT Advise(IUnknown* source);
  // Ends the connection to the source; a source this sink is not advised on is ignored.
  void Unadvise(IUnknown* source);

  bool IsAdvisedOn(IUnknown* source) const;
  // Sinks alive in the process, so that a host can see that none is left behind.
  static LONG LiveSinks();
  const IID& EventIid() const { return m_iidEvents; }

  virtual ~CEventSinkImpl();

 protected:
  static constexpr DWORD kNoCookie = static_cast<DWORD>(-1);

  std::map<IUnknown*, DWORD> m_Connections;
  IID m_iidEvents;
  LONG m_lExternalConnections = 0;
  LONG m_lRefCount = 0;
  bool m_bDeleteOnRelease;
};
