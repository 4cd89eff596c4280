// Connection points of an object with two outgoing interfaces (a dispinterface whose sinks are
// asked for IDispatch, and a plain one): lookup and enumeration of the points, Advise and
// Unadvise with their cookies, enumeration of connections, and firing to several sinks,
// including sinks that unadvise themselves or others while the event is being delivered.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "platform/ComObject.h"
#include "platform/ConnectionPoint.h"
#include "platform/Dispatch.h"

// Runs a source object with two connection points against recording sinks. The fixture creates the
// source and looks up its dispatch point; tests advise sinks there, fire through the proxies, and
// the sinks store the values and may run a callback. Ownership is by hand: Make, Point and the
// enumerators hand out references that the test must release. A reference to a point counts as one
// to the source, so both must go before the source dies. TearDown then expects a module lock count
// of zero, which an object left alive would upset.
TV_DEFINE_COMPONENT_MODULE()

namespace {

// No C++ interface goes with this id; sinks answer it with their IDispatch.
inline constexpr IID DIID_ITestEvents =
    TV_GUID(0x8C3F0001, 0x3333, 0x4444, 0xA5, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01);
inline constexpr IID IID_IPlainEvents =
    TV_GUID(0x8C3F0002, 0x3333, 0x4444, 0xA5, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x02);
inline constexpr IID IID_ISource =
    TV_GUID(0x8C3F0003, 0x3333, 0x4444, 0xA5, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x03);
inline constexpr IID IID_IUnrelated =
    TV_GUID(0x8C3F0004, 0x3333, 0x4444, 0xA5, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x04);

struct IPlainEvents : IUnknown {
  static constexpr const IID& kIid = IID_IPlainEvents;
  virtual HRESULT OnPlain(LONG value) = 0;
};

struct ISource : IUnknown {
  static constexpr const IID& kIid = IID_ISource;
};

// SetUp resets this, so a test can tell whether its own source has died yet.
int g_sourcesDestroyed = 0;

// Event proxy of the dispinterface: sinks are kept as IDispatch.
template <class T>
class CProxyTestEvents : public IConnectionPointImpl<T, &DIID_ITestEvents, &IID_IDispatch> {
 public:
  // Sends value as the single positional argument of dispatch member 1. The argument lives on the
  // stack for the call, and a VT_I4 owns nothing that needs clearing.
  void FireEvent(LONG value) {
    this->template ForEachSink<IDispatch>([&](IDispatch* sink) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_I4;
      arg.lVal = value;
      DISPPARAMS params{&arg, nullptr, 1, 0};
      // The result is dropped, so a sink that returns an error does not keep later sinks from
      // being called.
      sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                   nullptr);
    });
  }
};

template <class T>
class CProxyPlainEvents : public IConnectionPointImpl<T, &IID_IPlainEvents> {
 public:
  // Calls the sinks directly through their own interface, with no VARIANT packing, and ignores
  // their result as well.
  void FirePlain(LONG value) {
    this->template ForEachSink<IPlainEvents>([&](IPlainEvents* sink) { sink->OnPlain(value); });
  }
};

// Each proxy base supplies one connection point and its list of sinks. The order in
// ConnectionPointMap is the order in which the points are enumerated, so swapping the entries
// changes what callers see.
class CSource : public CComObjectRootEx<CComSingleThreadModel>,
                public ISource,
                public IConnectionPointContainerImpl<CSource>,
                public CProxyTestEvents<CSource>,
                public CProxyPlainEvents<CSource> {
 public:
  using InterfaceMap = ComInterfaceMap<ISource, IConnectionPointContainer>;
  using ConnectionPointMap =
      ComConnectionPointMap<CProxyTestEvents<CSource>, CProxyPlainEvents<CSource>>;
  ~CSource() { ++g_sourcesDestroyed; }
};

// A sink of both interfaces that records what it receives and can run an action on delivery.
class CSink : public CComObjectRootEx<CComSingleThreadModel>,
              public IDispatch,
              public IPlainEvents {
 public:
  using InterfaceMap =
      ComInterfaceMap<IDispatch, ComInterfaceId<&DIID_ITestEvents, IDispatch>, IPlainEvents>;

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Ignores the member id and reads the first argument without checking the count or type, so it
  // suits calls shaped like those of FireEvent.
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    received.push_back(params->rgvarg[0].lVal);
    if (onEvent) onEvent();
    // Reads a member after the callback, which may have dropped the last connection to this sink.
    // The firing loop must therefore hold a reference of its own during the call.
    return failing ? E_FAIL : S_OK;
  }
  HRESULT OnPlain(LONG value) override {
    // Stored negated so that one list tells the two interfaces apart: OnPlain(3) records -3,
    // Invoke with 7 records 7.
    received.push_back(-value);
    if (onEvent) onEvent();
    return S_OK;
  }

  std::vector<LONG> received;
  // Runs after the value is recorded. An empty function means no action.
  std::function<void()> onEvent;
  bool failing = false;
};

// A sink that answers IUnknown only.
class CMute : public CComObjectRootEx<CComSingleThreadModel>, public ISource {
 public:
  using InterfaceMap = ComInterfaceMap<ISource>;
};

// CreateInstance yields an object with a count of zero; the AddRef makes the caller its owner,
// with a count of one.
template <class T>
CComObject<T>* Make() {
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  object->AddRef();
  return object;
}

// Reads the count without changing it, from the value Release returns after a matching AddRef. The
// caller must hold a reference, or the Release would destroy the object.
ULONG RefCount(IUnknown* unknown) {
  unknown->AddRef();
  return unknown->Release();
}

class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sourcesDestroyed = 0;
    m_source = Make<CSource>();
    m_events = Point(DIID_ITestEvents);
  }
  // Tests that release these members early must also set them to null, or they would be released
  // twice here.
  void TearDown() override {
    if (m_events) m_events->Release();
    if (m_source) m_source->Release();
    EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  }

  // The returned point carries a reference that the caller must release.
  IConnectionPoint* Point(REFIID iid) {
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(m_source->FindConnectionPoint(iid, &point), S_OK);
    return point;
  }

  DWORD Advise(IConnectionPoint* point, IUnknown* sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    // Zero is not a valid cookie: Unadvise(0) is expected to find no connection.
    EXPECT_NE(cookie, 0u);
    return cookie;
  }

  CComObject<CSource>* m_source = nullptr;
  IConnectionPoint* m_events = nullptr;
};

TEST_F(ConnectionPointTest, FindsPointsByInterfaceAndTiesThemToTheirOwner) {
  IConnectionPoint* plain = Point(IID_IPlainEvents);
  IID iid = GUID_NULL;
  EXPECT_EQ(m_events->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID_ITestEvents);
  EXPECT_EQ(plain->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID_IPlainEvents);
  EXPECT_NE(static_cast<void*>(plain), static_cast<void*>(m_events));

  // An arbitrary non-null value, never dereferenced, so that null afterwards proves the failed
  // lookup cleared it.
  IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(0x1234);
  EXPECT_EQ(m_source->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(m_source->FindConnectionPoint(DIID_ITestEvents, nullptr), E_POINTER);

  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(plain->GetConnectionPointContainer(&container), S_OK);
  EXPECT_EQ(container, static_cast<IConnectionPointContainer*>(m_source));
  // Given back at once; left over, it would keep the source alive past the lifetime check below.
  container->Release();

  // A point is an object of its own to QueryInterface.
  void* out = nullptr;
  ASSERT_EQ(plain->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(plain));
  static_cast<IUnknown*>(out)->Release();
  // The container is reachable through GetConnectionPointContainer but not through QueryInterface,
  // which keeps the identities of point and owner apart.
  EXPECT_EQ(plain->QueryInterface(IID_IConnectionPointContainer, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // ...whose references keep the owner alive.
  m_events->Release();
  m_events = nullptr;
  m_source->Release();
  m_source = nullptr;
  EXPECT_EQ(g_sourcesDestroyed, 0);
  // plain now holds the last reference to the source, and the point still answers.
  EXPECT_EQ(plain->GetConnectionInterface(&iid), S_OK);
  plain->Release();
  EXPECT_EQ(g_sourcesDestroyed, 1);
}

TEST_F(ConnectionPointTest, EnumeratesPointsInMapOrderAndClonesKeepPosition) {
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(m_source->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  // The fetched count may be null when one item is asked for. The enumerator now stands at index
  // 1, and the clone starts there.
  EXPECT_EQ(points->Next(1, got, nullptr), S_OK);
  IEnumConnectionPoints* clone = nullptr;
  ASSERT_EQ(points->Clone(&clone), S_OK);
  // Asks for three with one left, so one point arrives in got[1] and the short fetch gives
  // S_FALSE.
  EXPECT_EQ(clone->Next(3, got + 1, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  IID first = GUID_NULL, second = GUID_NULL;
  got[0]->GetConnectionInterface(&first);
  got[1]->GetConnectionInterface(&second);
  EXPECT_EQ(first, DIID_ITestEvents);
  EXPECT_EQ(second, IID_IPlainEvents);
  // The clone's progress did not move the original, which still has one point to skip before its
  // end.
  EXPECT_EQ(points->Skip(1), S_OK);
  EXPECT_EQ(points->Skip(1), S_FALSE);
  EXPECT_EQ(points->Reset(), S_OK);
  // With more than one item asked for, the count is required. The refused call must leave got[1]
  // alone, since its reference is released below.
  EXPECT_EQ(points->Next(2, got + 1, nullptr), E_POINTER);
  got[0]->Release();
  got[1]->Release();
  clone->Release();
  points->Release();
}

TEST_F(ConnectionPointTest, AdviseRejectsMissingAndUnfitSinks) {
  // This sink knows neither IDispatch nor the event interface, so the point has nothing to call it
  // through.
  CComObject<CMute>* mute = Make<CMute>();
  // Starts non-zero so that the zero afterwards shows the refused Advise wrote it.
  DWORD cookie = 77;
  EXPECT_EQ(m_events->Advise(mute, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  cookie = 77;
  EXPECT_EQ(m_events->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(m_events->Advise(mute, nullptr), E_POINTER);
  EXPECT_EQ(RefCount(mute), 1u);
  mute->Release();
}

TEST_F(ConnectionPointTest, CookiesAreDistinctAndUnadviseReleasesTheSink) {
  CComObject<CSink>* sinks[3] = {Make<CSink>(), Make<CSink>(), Make<CSink>()};
  std::set<DWORD> cookies;
  // CSink has two IUnknown bases, so the cast picks one to avoid an ambiguous conversion.
  for (CSink* sink : sinks) cookies.insert(Advise(m_events, static_cast<IDispatch*>(sink)));
  EXPECT_EQ(cookies.size(), 3u);
  // One reference is the test's, the other the connection's.
  for (CComObject<CSink>* sink : sinks) EXPECT_EQ(RefCount(static_cast<IDispatch*>(sink)), 2u);

  // The set is sorted by value, so this is the smallest cookie, whichever sink it belongs to.
  DWORD firstCookie = *cookies.begin();
  EXPECT_EQ(m_events->Unadvise(firstCookie), S_OK);
  EXPECT_EQ(m_events->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(m_events->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(m_events->Unadvise(0xDEADBEEF), CONNECT_E_NOCONNECTION);
  // A new connection never takes a cookie that is still connected.
  DWORD again = Advise(m_events, static_cast<IDispatch*>(sinks[0]));
  // This cookie is free again and may be reused, so it leaves the set before the comparison.
  cookies.erase(firstCookie);
  EXPECT_EQ(cookies.count(again), 0u);

  // Released with the owner.
  m_events->Release();
  m_events = nullptr;
  m_source->Release();
  m_source = nullptr;
  EXPECT_EQ(g_sourcesDestroyed, 1);
  // A result of zero shows that the dying source gave back its references and the test held the
  // last one.
  for (CComObject<CSink>* sink : sinks) EXPECT_EQ(sink->Release(), 0u);
}

TEST_F(ConnectionPointTest, EnumeratesConnectionsWithReferences) {
  CComObject<CSink>* a = Make<CSink>();
  CComObject<CSink>* b = Make<CSink>();
  DWORD ca = Advise(m_events, static_cast<IDispatch*>(a));
  DWORD cb = Advise(m_events, static_cast<IDispatch*>(b));
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(m_events->EnumConnections(&connections), S_OK);
  // Unadvising does not change what an enumerator already holds.
  EXPECT_EQ(m_events->Unadvise(ca), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  // The enumerator was made before the Unadvise, so it still delivers both connections.
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(static_cast<IDispatch*>(a)));
  EXPECT_EQ(data[1].dwCookie, cb);
  EXPECT_EQ(data[1].pUnk, static_cast<IUnknown*>(static_cast<IDispatch*>(b)));
  // Next hands out each sink with a reference that the caller owns.
  data[0].pUnk->Release();
  data[1].pUnk->Release();
  connections->Release();
  EXPECT_EQ(m_events->EnumConnections(nullptr), E_POINTER);
  // a is down to the test's reference, while b is still connected and so stays at 2.
  EXPECT_EQ(RefCount(static_cast<IDispatch*>(a)), 1u);
  EXPECT_EQ(RefCount(static_cast<IDispatch*>(b)), 2u);
  a->Release();
  b->Release();
}

TEST_F(ConnectionPointTest, FiresToEverySinkInOrderAndOnlyOnItsPoint) {
  IConnectionPoint* plain = Point(IID_IPlainEvents);
  CComObject<CSink>* sinks[3] = {Make<CSink>(), Make<CSink>(), Make<CSink>()};
  // The first sink reports an error, so the values received by the later two show that delivery
  // goes on.
  sinks[0]->failing = true;
  for (CSink* sink : sinks) Advise(m_events, static_cast<IDispatch*>(sink));
  Advise(plain, static_cast<IPlainEvents*>(sinks[2]));
  std::vector<CSink*> order;
  for (CSink* sink : sinks) sink->onEvent = [&order, sink] { order.push_back(sink); };

  m_source->FireEvent(7);
  m_source->FirePlain(3);
  // Three calls come from the first event in the order of advising. The fourth is the plain event,
  // which reaches the last sink alone because it is on both points.
  EXPECT_EQ(order, (std::vector<CSink*>{sinks[0], sinks[1], sinks[2], sinks[2]}));
  EXPECT_EQ(sinks[0]->received, (std::vector<LONG>{7}));
  EXPECT_EQ(sinks[1]->received, (std::vector<LONG>{7}));
  EXPECT_EQ(sinks[2]->received, (std::vector<LONG>{7, -3}));
  plain->Release();
  // The callbacks refer to the local vector order, so they are cleared before the sinks are let
  // go.
  for (CSink* sink : sinks) sink->onEvent = nullptr;
  m_events->Release();
  m_events = nullptr;
  m_source->Release();
  m_source = nullptr;
  for (CComObject<CSink>* sink : sinks) sink->Release();
}

TEST_F(ConnectionPointTest, SinksMayUnadviseDuringAFire) {
  CComObject<CSink>* self = Make<CSink>();
  CComObject<CSink>* other = Make<CSink>();
  CComObject<CSink>* last = Make<CSink>();
  DWORD selfCookie = Advise(m_events, static_cast<IDispatch*>(self));
  DWORD otherCookie = Advise(m_events, static_cast<IDispatch*>(other));
  Advise(m_events, static_cast<IDispatch*>(last));
  // The callback keeps this pointer without a reference; m_events holds one for as long as the
  // events are fired.
  IConnectionPoint* events = m_events;
  // The first sink drops its own connection, which holds its last reference, and the one of
  // the second sink, which is then not called.
  self->onEvent = [events, selfCookie, otherCookie] {
    EXPECT_EQ(events->Unadvise(selfCookie), S_OK);
    EXPECT_EQ(events->Unadvise(otherCookie), S_OK);
  };
  // From here the connection alone keeps the sink alive, so the test must not use self again.
  self->Release();

  m_source->FireEvent(5);
  EXPECT_TRUE(other->received.empty());
  EXPECT_EQ(last->received, (std::vector<LONG>{5}));
  // Three connections minus the two dropped during the fire leave one.
  EXPECT_EQ(m_source->CProxyTestEvents<CSource>::ConnectionPoint().ConnectionCount(), 1u);
  EXPECT_EQ(RefCount(static_cast<IDispatch*>(other)), 1u);
  // A second fire shows that the list is still usable after being changed during a delivery.
  m_source->FireEvent(6);
  EXPECT_EQ(last->received, (std::vector<LONG>{5, 6}));
  other->Release();
  m_events->Release();
  m_events = nullptr;
  m_source->Release();
  m_source = nullptr;
  last->Release();
}

}  // namespace
