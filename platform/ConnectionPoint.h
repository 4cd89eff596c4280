// Outgoing interfaces: the connection-point interfaces, a connection point that keeps its
// sinks with one reference and a cookie each, and the container templates by which an object
// offers its connection points. The owner fires events by walking its sinks (ForEachSink).
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/ComObject.h"
#include "platform/EnumSnapshot.h"
#include "platform/Unknown.h"

inline constexpr IID IID_IConnectionPointContainer =
    TV_GUID(0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
inline constexpr IID IID_IEnumConnectionPoints =
    TV_GUID(0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
inline constexpr IID IID_IConnectionPoint =
    TV_GUID(0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
inline constexpr IID IID_IEnumConnections =
    TV_GUID(0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr const IID& kIid = IID_IEnumConnections;
  virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr const IID& kIid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr const IID& kIid = IID_IEnumConnectionPoints;
  virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr const IID& kIid = IID_IConnectionPointContainer;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// A connection's sink goes out with a reference of its own.
struct ComCopyConnectData {
  static void Init(CONNECTDATA* p) { *p = CONNECTDATA{nullptr, 0}; }
  static HRESULT Copy(CONNECTDATA* dest, const CONNECTDATA* src) {
    *dest = *src;
    if (dest->pUnk) dest->pUnk->AddRef();
    return S_OK;
  }
  static void Destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
    p->pUnk = nullptr;
  }
};

using CComEnumConnections = CComEnumSnapshot<IEnumConnections, CONNECTDATA, ComCopyConnectData>;
using CComEnumConnectionPoints = CComEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*,
                                                  ComCopyInterfacePointer<IConnectionPoint>>;

// One connection point, a part of its owner: it is an object of its own for QueryInterface
// (IUnknown and IConnectionPoint) but lives as long as the owner, to which AddRef and Release
// go. Advise asks the sink for the sink interface (the event interface unless the owner names
// another, such as IDispatch for a dispinterface) and keeps that pointer with one reference.
// Cookies are never 0 and never given twice while the first is connected.
class CComConnectionPoint : public IConnectionPoint {
 public:
  CComConnectionPoint(const IID& eventIid, const IID& sinkIid)
      : m_eventIid(eventIid), m_sinkIid(sinkIid) {}
  CComConnectionPoint(const CComConnectionPoint&) = delete;
  CComConnectionPoint& operator=(const CComConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG Release() override { return OwnerUnknown()->Release(); }

  HRESULT GetConnectionInterface(IID* pIID) override {
    if (!pIID) return E_POINTER;
    *pIID = m_eventIid;
    return S_OK;
  }

  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    if (!ppCPC) return E_POINTER;
    *ppCPC = OwnerContainer();
    (*ppCPC)->AddRef();
    return S_OK;
  }

  // E_POINTER for a null sink or cookie pointer; CONNECT_E_CANNOTCONNECT for a sink that does
  // not answer the sink interface; the cookie is 0 on every failure.
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    void* sink = nullptr;
    HRESULT hr = pUnkSink->QueryInterface(m_sinkIid, &sink);
    if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !sink)) return CONNECT_E_CANNOTCONNECT;
    if (FAILED(hr)) return hr;
    IUnknown* held = static_cast<IUnknown*>(sink);
    try {
      std::lock_guard<std::mutex> guard(m_mutex);
      DWORD cookie = NextCookie();
      m_connections.push_back(Connection{cookie, held});
      *pdwCookie = cookie;
    } catch (const std::bad_alloc&) {
      held->Release();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Unadvise(DWORD dwCookie) override {
    IUnknown* sink = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = Find(dwCookie);
      if (it == m_connections.end()) return CONNECT_E_NOCONNECTION;
      sink = it->sink;
      m_connections.erase(it);
    }
    // Released outside the lock: the sink's destructor may call back into this point.
    sink->Release();
    return S_OK;
  }

  HRESULT EnumConnections(IEnumConnections** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    // References are taken under the lock and given back outside it: a sink's last release
    // may call back into this point.
    std::vector<CONNECTDATA> current;
    HRESULT hr = S_OK;
    try {
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        current.reserve(m_connections.size());
        for (const Connection& c : m_connections) {
          c.sink->AddRef();
          current.push_back(CONNECTDATA{c.sink, c.cookie});
        }
      }
      hr = CComEnumConnections::Create(current, IID_IEnumConnections,
                                       reinterpret_cast<void**>(ppEnum));
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    for (CONNECTDATA& data : current) data.pUnk->Release();
    return hr;
  }

  const IID& EventIid() const { return m_eventIid; }

  size_t ConnectionCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_connections.size();
  }

  // Calls fn(I*) for each sink connected when the walk starts, in the order of connection,
  // skipping those unadvised meanwhile; each holds a reference for the time of its call, so a
  // sink may unadvise itself (or others) from inside. I is the sink interface.
  template <class I, class Fn>
  void ForEachSink(Fn&& fn) {
    std::vector<DWORD> cookies;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      cookies.reserve(m_connections.size());
      for (const Connection& c : m_connections) cookies.push_back(c.cookie);
    }
    for (DWORD cookie : cookies) {
      IUnknown* sink = nullptr;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = Find(cookie);
        if (it == m_connections.end()) continue;
        sink = it->sink;
        sink->AddRef();
      }
      fn(static_cast<I*>(sink));
      sink->Release();
    }
  }

 protected:
  ~CComConnectionPoint() { DisconnectAll(); }

  // The owner's identity (lifetime) and its container face, supplied by the owner's part.
  virtual IUnknown* OwnerUnknown() = 0;
  virtual IConnectionPointContainer* OwnerContainer() = 0;

 private:
  struct Connection {
    DWORD cookie;
    IUnknown* sink;
  };

  std::vector<Connection>::iterator Find(DWORD cookie) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
      if (it->cookie == cookie) return it;
    return m_connections.end();
  }

  // Called with the mutex held.
  DWORD NextCookie() {
    for (;;) {
      DWORD cookie = m_nextCookie++;
      if (cookie != 0 && Find(cookie) == m_connections.end()) return cookie;
    }
  }

  void DisconnectAll() {
    std::vector<Connection> connections;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      connections.swap(m_connections);
    }
    for (Connection& c : connections) c.sink->Release();
  }

  IID m_eventIid;
  IID m_sinkIid;
  mutable std::mutex m_mutex;
  std::vector<Connection> m_connections;
  DWORD m_nextCookie = 1;
};

// A base of owner class T that gives it one connection point for *piid, whose sinks are asked
// for *psinkIid. Event proxies derive from it and fire through ForEachSink. T derives from
// IConnectionPointContainerImpl<T> and lists this base in its ConnectionPointMap.
template <class T, const IID* piid, const IID* psinkIid = piid>
class IConnectionPointImpl {
 public:
  static const IID& EventIid() { return *piid; }

  CComConnectionPoint& ConnectionPoint() { return m_point; }

 protected:
  IConnectionPointImpl() : m_point(this) {}
  ~IConnectionPointImpl() = default;

  template <class I, class Fn>
  void ForEachSink(Fn&& fn) {
    m_point.template ForEachSink<I>(std::forward<Fn>(fn));
  }

 private:
  class Point final : public CComConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* part)
        : CComConnectionPoint(*piid, *psinkIid), m_part(part) {}
    ~Point() = default;

   protected:
    IUnknown* OwnerUnknown() override { return ComIdentity(Owner()); }
    IConnectionPointContainer* OwnerContainer() override {
      return static_cast<IConnectionPointContainer*>(Owner());
    }

   private:
    T* Owner() { return static_cast<T*>(m_part); }
    IConnectionPointImpl* m_part;
  };

  Point m_point;
};

// T's list of connection-point bases: `using ConnectionPointMap = ComConnectionPointMap<
// CProxyA<T>, CProxyB<T>>;` where each derives from an IConnectionPointImpl<T, ...>.
template <class... Points>
struct ComConnectionPointMap {
  static constexpr size_t kCount = sizeof...(Points);

  template <class T>
  static CComConnectionPoint* Find(T* self, REFIID riid) {
    CComConnectionPoint* found = nullptr;
    (TryPoint<Points>(self, riid, found) || ...);
    return found;
  }

  template <class T>
  static std::vector<IConnectionPoint*> All(T* self) {
    return {static_cast<IConnectionPoint*>(&static_cast<Points*>(self)->ConnectionPoint())...};
  }

 private:
  template <class Point, class T>
  static bool TryPoint(T* self, REFIID riid, CComConnectionPoint*& found) {
    if (Point::EventIid() != riid) return false;
    found = &static_cast<Point*>(self)->ConnectionPoint();
    return true;
  }
};

// IConnectionPointContainer over T::ConnectionPointMap.
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    CComConnectionPoint* point = T::ConnectionPointMap::Find(static_cast<T*>(this), riid);
    if (!point) return CONNECT_E_NOCONNECTION;
    point->AddRef();
    *ppCP = point;
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
      return CComEnumConnectionPoints::Create(T::ConnectionPointMap::All(static_cast<T*>(this)),
                                              IID_IEnumConnectionPoints,
                                              reinterpret_cast<void**>(ppEnum));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 protected:
  ~IConnectionPointContainerImpl() = default;
};
