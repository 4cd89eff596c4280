// Accessor events in both directions: the sink an option supplier advises on a value
// collection (its faces, counts, connections and how it hands events on), and the decoder's
// connection point, whose fire walk survives sinks that unadvise during their call.
#include <gtest/gtest.h>

#include "host/CAccessorEvents.h"
#include "host/HostTestSupport.h"
#include "model/CISSHelper.h"

using namespace hosttest;

namespace {

// Keeps the id of every event in order, but the source, item and flag of the latest one only.
class RecordingCallback : public CAccessorEventsCallback {
 public:
  void OnCollectionEvent1(CAccessorEvents*, IDispatch* s, VARIANT* i) override { Record(1, s, i); }
  void OnCollectionEvent2(CAccessorEvents*, IDispatch* s, VARIANT* i) override { Record(2, s, i); }
  void OnCollectionEvent3(CAccessorEvents*, IDispatch* s, VARIANT* i) override { Record(3, s, i); }
  void OnCollectionEvent4(CAccessorEvents*, IDispatch* s, VARIANT* i) override { Record(4, s, i); }
  void OnCollectionEvent5(CAccessorEvents*, IDispatch* s, VARIANT* i, VARIANT_BOOL f) override {
    Record(5, s, i);
    flag = f;
  }
  HRESULT OnCollectionInvoke(CAccessorEvents*, DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*,
                             VARIANT*, EXCEPINFO*, UINT*) override {
    // S_FALSE is a success code that none of the sink's own answers in these tests use, so a
    // caller that gets it knows the callback's result was passed through.
    forwarded = dispid;
    return S_FALSE;
  }
  // The source is kept without a reference, so it may be used only while the test still holds that
  // object. The item is copied, and a null item leaves the previous one in place.
  void Record(DISPID id, IDispatch* s, VARIANT* i) {
    events.push_back(id);
    source = s;
    if (i) item = *i;
  }
  std::vector<DISPID> events;
  IDispatch* source = nullptr;
  CComVariant item;
  VARIANT_BOOL flag = 0;
  DISPID forwarded = 0;
};

// A sink with the test's reference; it destroys itself when that goes.
struct OwnedSink {
  OwnedSink() : sink(new CAccessorEvents(true, DIID__IAccessorEvents)) { sink->AddRef(); }
  ~OwnedSink() { sink->Release(); }
  CAccessorEvents* operator->() const { return sink; }
  CAccessorEvents* sink;
};

// Takes the arguments in the order of the event's signature. DISPPARAMS holds them last first, so
// {object, 7} is passed as {7, object}. No arguments give a null array with a count of 0.
HRESULT InvokeSink(CAccessorEvents* sink, DISPID dispid, std::vector<CComVariant> argsInOrder) {
  std::vector<CComVariant> reversed(argsInOrder.rbegin(), argsInOrder.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  return sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                      nullptr, nullptr);
}

}  // namespace

TEST(HostEventSink, InvokeHandsEventsOnByTheirArguments) {
  CComPtr<IMimeDecoder> source = NewDecoder();
  const CComVariant object(static_cast<IDispatch*>(source.p));
  // There are two kinds of refusal. A known event with too few arguments, or without an object
  // first, is dropped with S_OK, while ids outside 1 to 5 give DISP_E_MEMBERNOTFOUND. In neither
  // case is the callback reached.
  struct Case {
    const char* note;
    DISPID dispid;
    std::vector<CComVariant> args;
    HRESULT hr;
    DISPID called;  // 0: none
  } cases[] = {
      {"event 1", 1, {object, CComVariant(7)}, S_OK, 1},
      {"event 4", 4, {object, CComVariant()}, S_OK, 4},
      {"event 5 with its flag", 5, {object, CComVariant(), CComVariant(true)}, S_OK, 5},
      {"too few arguments", 2, {object}, S_OK, 0},
      {"event 5 without its flag", 5, {object, CComVariant()}, S_OK, 0},
      {"no object first", 3, {CComVariant(u"text"), CComVariant()}, S_OK, 0},
      {"unknown event", 7, {object, CComVariant()}, DISP_E_MEMBERNOTFOUND, 0},
      {"event 0", 0, {object, CComVariant()}, DISP_E_MEMBERNOTFOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RecordingCallback callback;
    // The sink reaches its receiver through this shared link and not by a direct pointer, so the
    // receiver can be taken away later by clearing the target.
    auto link = std::make_shared<AccessorCallbackLink>();
    link->target = &callback;
    OwnedSink sink;
    sink->SetCallbackLink(link);
    EXPECT_EQ(InvokeSink(sink.sink, c.dispid, c.args), c.hr);
    if (!c.called) {
      EXPECT_TRUE(callback.events.empty());
      continue;
    }
    // Comparing the whole vector also rules out a second call for the same event.
    ASSERT_EQ(callback.events, std::vector<DISPID>{c.called});
    EXPECT_EQ(Identity(callback.source), Identity(source));
    // Only event 5 carries a flag, so after the others it still has its starting value of 0.
    EXPECT_EQ(callback.flag, c.called == 5 ? VARIANT_TRUE : 0);
    // Event 1 was sent the number 7, which arrives as VT_I4. The rest were sent an empty variant.
    EXPECT_EQ(callback.item.vt, c.called == 1 ? VT_I4 : VT_EMPTY);
  }
}

TEST(HostEventSink, WithoutACallbackEveryEventIsUnknown) {
  CComPtr<IMimeDecoder> source = NewDecoder();
  const CComVariant object(static_cast<IDispatch*>(source.p));
  OwnedSink none;
  EXPECT_EQ(InvokeSink(none.sink, 1, {object, CComVariant()}), DISP_E_MEMBERNOTFOUND);

  // A receiver that has gone clears its link: the sink touches nothing.
  RecordingCallback callback;
  auto link = std::make_shared<AccessorCallbackLink>();
  link->target = &callback;
  OwnedSink sink;
  sink->SetCallbackLink(link);
  // The sink still holds the link and finds no target in it, which it has to treat just like
  // having no link at all.
  link->target = nullptr;
  EXPECT_EQ(InvokeSink(sink.sink, 1, {object, CComVariant()}), DISP_E_MEMBERNOTFOUND);
  EXPECT_TRUE(callback.events.empty());
}

TEST(HostEventSink, CountedArgumentsWithoutAnArrayAreRefused) {
  RecordingCallback callback;
  auto link = std::make_shared<AccessorCallbackLink>();
  link->target = &callback;
  OwnedSink sink;
  sink->SetCallbackLink(link);
  // The count says two arguments but the array is null. Reading them by the count would go through
  // the null pointer, so the sink has to check first.
  DISPPARAMS params{nullptr, nullptr, 2, 0};
  EXPECT_EQ(sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_TRUE(callback.events.empty());

  // With forwarding on, the callback gets the call before the arguments are looked at. The same
  // params that were refused above now go through, and so does 9, which is no event of the sink.
  sink->m_bForwardInvoke = true;
  EXPECT_EQ(sink->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ(callback.forwarded, 9);
}

TEST(HostEventSink, FacesAndCounts) {
  OwnedSink sink;
  void* face = nullptr;
  // The three interfaces share one pointer, the sink's IDispatch. Each successful query adds a
  // reference, which the loop gives back.
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &DIID__IAccessorEvents}) {
    ASSERT_EQ(sink->QueryInterface(*iid, &face), S_OK);
    EXPECT_EQ(face, static_cast<IDispatch*>(sink.sink));
    static_cast<IUnknown*>(face)->Release();
  }
  ASSERT_EQ(sink->QueryInterface(IID_IExternalConnection, &face), S_OK);
  // The void pointer has to be cast to the very interface that was asked for, as this one may sit
  // at another address than IDispatch.
  auto* external = static_cast<IExternalConnection*>(face);
  EXPECT_EQ(external->AddConnection(EXTCONN_STRONG, 0), 1u);
  EXPECT_EQ(external->AddConnection(EXTCONN_STRONG, 0), 2u);
  EXPECT_EQ(external->ReleaseConnection(EXTCONN_STRONG, 0, TRUE), 1u);
  external->Release();
  EXPECT_EQ(sink->QueryInterface(IID_IStream, &face), E_NOINTERFACE);
  // face still held the previous pointer, so null here shows that a failed query clears it.
  EXPECT_EQ(face, nullptr);
  UINT count = 9;
  EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
}

TEST(HostEventSink, AdviseTwiceOnOneSourceLeavesOneConnection) {
  CComPtr<IMimeDecoder> source = NewDecoder();
  CComPtr<IConnectionPoint> point = PointOf(source, DIID__IAccessorEvents);
  // Counts the connections through the enumerator, up to the four that data has room for. Next
  // hands out each sink with a reference of its own, which has to be released, or the sink would
  // outlive its OwnedSink.
  auto connectionCount = [&] {
    CComPtr<IEnumConnections> all;
    EXPECT_EQ(point->EnumConnections(&all), S_OK);
    CONNECTDATA data[4];
    ULONG fetched = 0;
    all->Next(4, data, &fetched);
    for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
    return fetched;
  };
  OwnedSink sink;
  EXPECT_EQ(sink->Advise(source), S_OK);
  // The second call succeeds without connecting again. A second connection would deliver each
  // event twice.
  EXPECT_EQ(sink->Advise(source), S_OK);
  EXPECT_EQ(connectionCount(), 1u);
  sink->Unadvise(source);
  EXPECT_EQ(connectionCount(), 0u);
  EXPECT_FALSE(sink->IsAdvisedOn(source));
  sink->Unadvise(source);  // not advised: ignored

  // Any face of the source will do: the container is asked for.
  CComPtr<IMimeDecoder> other = NewDecoder();
  CComQIPtr<IPersistStream> persist(other);
  EXPECT_EQ(sink->Advise(persist), S_OK);
  sink->Unadvise(persist);
  // A stream that is no connection point container, so there is nothing to advise on.
  CComPtr<IStream> notASource(new CISSHelper(true));
  EXPECT_EQ(sink->Advise(notASource), E_NOINTERFACE);
}

TEST(HostEventSink, DecoderRefusesASinkWithoutIDispatch) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IConnectionPoint> point = PointOf(d, DIID__IAccessorEvents);
  CComPtr<IStream> plain(new CISSHelper(true));
  // Starts at a value other than 0, so the check shows that a refused Advise resets the cookie.
  DWORD cookie = 77;
  EXPECT_EQ(point->Advise(plain, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
}

// A sink that ends its own connection and a later sink's during the call: the walk goes on
// with the sinks still connected, and nothing freed is touched.
TEST(HostEventSink, FireSurvivesSinksThatUnadviseDuringTheCall) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IConnectionPoint> point = PointOf(d, DIID__IAccessorEvents);
  auto first = NewSink();
  auto second = NewSink();
  auto third = NewSink();
  DWORD firstCookie = Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(first.p));
  DWORD secondCookie = Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(second.p));
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(third.p));
  // Runs inside the first sink's event call, while the decoder is still walking its connections.
  // The cookies are captured by reference and were set before the event fires.
  first->during = [&] {
    EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
  };
  ASSERT_EQ(d->put_Subject(CComVariant(u"Once")), S_OK);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_TRUE(second->calls.empty()) << "unadvised before its turn";
  EXPECT_EQ(third->calls.size(), 1u);
  // The first sink is no longer connected, so its lambda does not run again. If it did, both
  // Unadvise checks would meet cookies that are already gone.
  ASSERT_EQ(d->put_Subject(CComVariant(u"Twice")), S_OK);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(third->calls.size(), 2u);
}

// A sink whose last reference is the connection's goes while the walk still needs it; the
// walk's own reference keeps it until its call returns.
TEST(HostEventSink, FireHoldsASinkThatUnadvisesItsLastReference) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IConnectionPoint> point = PointOf(d, DIID__IAccessorEvents);
  // CreateInstance returns an object with no references, so after Advise the connection alone
  // keeps it alive.
  CComObject<CRecordingSink>* sink = nullptr;
  ASSERT_EQ(CComObject<CRecordingSink>::CreateInstance(&sink), S_OK);
  DWORD cookie = Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(sink));
  // Counted in a local because the sink may be gone once put_Subject returns, and its pointer must
  // not be used after that.
  int calls = 0;
  // The lambda is a member of the sink and would be destroyed with it, so the sink has to last
  // until the lambda has returned.
  sink->during = [&] {
    ++calls;
    point->Unadvise(cookie);
  };
  ASSERT_EQ(d->put_Subject(CComVariant(u"Gone")), S_OK);
  EXPECT_EQ(calls, 1);
}
