// The object root, the interface map and the object wrappers: QueryInterface rules, reference
// counts under both threading models, FinalConstruct and FinalRelease, and the module lock that
// every live object holds.
#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "platform/ComModule.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Stream.h"
#include "platform/SupportErrorInfo.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

inline constexpr IID IID_IAlpha =
    TV_GUID(0x6A1F0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);
inline constexpr IID IID_IBeta =
    TV_GUID(0x6A1F0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02);

// Derives from IDispatch and not directly from IUnknown, so the sample object can answer IDispatch
// through this base.
struct IAlpha : IDispatch {
  static constexpr const IID& kIid = IID_IAlpha;
  virtual HRESULT Alpha(LONG* out) = 0;
};

struct IBeta : IUnknown {
  static constexpr const IID& kIid = IID_IBeta;
  virtual HRESULT Beta(LONG* out) = 0;
};

// Counts the stages of an object's life and holds the switches that make a stage fail or touch its
// own references. A locksInDestructor of -1 means that no destructor has run since the last reset.
struct Trace {
  int constructed = 0;
  int finalConstructs = 0;
  int finalReleases = 0;
  int destroyed = 0;
  LONG locksInDestructor = -1;
  HRESULT finalConstructResult = S_OK;
  bool touchInFinalConstruct = false;
  bool touchInFinalRelease = false;
  bool throwInConstructor = false;
};
// Not atomic, and it need not be: in the threaded test the worker threads just take and drop
// references, while the object is built and destroyed on the main thread.
Trace g_trace;

// A dual interface, a plain one and the persistence pair, under either count.
template <class Model>
class CSample : public CComObjectRootEx<Model>,
                public IAlpha,
                public IBeta,
                public IPersistStream,
                public ISupportErrorInfoImpl<&IID_IAlpha, &IID_IDispatch> {
 public:
  using InterfaceMap =
      ComInterfaceMap<IAlpha, ComInterfaceAs<IDispatch, IAlpha>, IBeta, IPersistStream,
                      ComInterfaceAs<IPersist, IPersistStream>, ISupportErrorInfo>;

  CSample() {
    if (g_trace.throwInConstructor) throw std::bad_alloc();
    ++g_trace.constructed;
  }
  ~CSample() {
    ++g_trace.destroyed;
    // Reads the lock count while the object is going away. A lone object must see 1 here, its own
    // lock, because code is still running in the module.
    g_trace.locksInDestructor = ComponentModule().GetLockCount();
  }

  HRESULT FinalConstruct() {
    ++g_trace.finalConstructs;
    if (g_trace.touchInFinalConstruct) {
      IBeta* self = nullptr;
      // The object has several interface bases that each declare QueryInterface, so the cast picks
      // one. The Release after it would bring the count of the unfinished object back to zero,
      // which must not destroy it.
      static_cast<IAlpha*>(this)->QueryInterface(IID_IBeta, reinterpret_cast<void**>(&self));
      self->Release();
    }
    return g_trace.finalConstructResult;
  }
  void FinalRelease() {
    ++g_trace.finalReleases;
    // The count has already reached zero here. Raising it to one and dropping it again must not
    // start a second destruction.
    if (g_trace.touchInFinalRelease) {
      static_cast<IAlpha*>(this)->AddRef();
      static_cast<IAlpha*>(this)->Release();
    }
  }

  // Alpha gives 1 and Beta gives 2, so a call that went through the wrong interface pointer shows
  // up in the value.
  HRESULT Alpha(LONG* out) override {
    *out = 1;
    return S_OK;
  }
  HRESULT Beta(LONG* out) override {
    *out = 2;
    return S_OK;
  }
  // The remaining methods are stubs that exist to make the class complete. They ignore their
  // arguments, so tests may pass null to them.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

template <class Model>
class ComObjectTest : public ::testing::Test {
 protected:
  using Object = CComObject<CSample<Model>>;

  void SetUp() override { g_trace = Trace{}; }
  void TearDown() override { EXPECT_EQ(ComponentModule().GetLockCount(), 0); }

  // A new object holding one reference through IAlpha.
  IAlpha* Make() {
    Object* object = nullptr;
    EXPECT_EQ(Object::CreateInstance(&object), S_OK);
    object->AddRef();
    return object;
  }
};

using Models = ::testing::Types<CComSingleThreadModel, CComMultiThreadModel>;
// Each TYPED_TEST below runs twice, once with the plain count and once with the atomic one.
TYPED_TEST_SUITE(ComObjectTest, Models);

// The IIDs the sample's map answers, including the two that reach it through a derived interface,
// IDispatch through IAlpha and IPersist through IPersistStream.
const IID* const kAnswered[] = {
    &IID_IUnknown, &IID_IDispatch,      &IID_IAlpha,           &IID_IBeta,
    &IID_IPersist, &IID_IPersistStream, &IID_ISupportErrorInfo};

TYPED_TEST(ComObjectTest, QueryInterfaceKeepsIdentityAndIsSymmetricAndTransitive) {
  IAlpha* alpha = this->Make();
  IUnknown* identity = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // Tries all 7 times 7 pairs. From each interface the other must be reachable, the way back must
  // give the same pointer, and IUnknown must give one address wherever it is asked. The pointers
  // are kept as IUnknown because every interface starts with its three methods.
  for (const IID* from : kAnswered) {
    IUnknown* a = nullptr;
    ASSERT_EQ(alpha->QueryInterface(*from, reinterpret_cast<void**>(&a)), S_OK)
        << GuidToString(*from);
    for (const IID* to : kAnswered) {
      SCOPED_TRACE(GuidToString(*from) + " -> " + GuidToString(*to));
      IUnknown* b = nullptr;
      ASSERT_EQ(a->QueryInterface(*to, reinterpret_cast<void**>(&b)), S_OK);
      IUnknown* back = nullptr;
      ASSERT_EQ(b->QueryInterface(*from, reinterpret_cast<void**>(&back)), S_OK);
      EXPECT_EQ(back, a);
      IUnknown* unk = nullptr;
      ASSERT_EQ(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
      EXPECT_EQ(unk, identity);
      unk->Release();
      back->Release();
      b->Release();
    }
    a->Release();
  }
  identity->Release();
  // A result of 0 here also proves that the calls above were balanced, since each successful
  // QueryInterface added a reference.
  EXPECT_EQ(alpha->Release(), 0u);
  EXPECT_EQ(g_trace.destroyed, 1);
}

TYPED_TEST(ComObjectTest, MappedFacesUseTheNamedBase) {
  IAlpha* alpha = this->Make();
  void* dispatch = nullptr;
  void* persist = nullptr;
  void* persistStream = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_IDispatch, &dispatch), S_OK);
  ASSERT_EQ(alpha->QueryInterface(IID_IPersist, &persist), S_OK);
  ASSERT_EQ(alpha->QueryInterface(IID_IPersistStream, &persistStream), S_OK);
  EXPECT_EQ(dispatch, static_cast<void*>(alpha));
  EXPECT_EQ(persist, persistStream);
  LONG value = 0;
  // Casting IDispatch down to IAlpha is valid only if the pointer came from the IDispatch inside
  // IAlpha, which is what the map entry promises.
  EXPECT_EQ(static_cast<IAlpha*>(static_cast<IDispatch*>(dispatch))->Alpha(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(static_cast<IPersist*>(persist)->GetClassID(nullptr), E_NOTIMPL);
  static_cast<IUnknown*>(dispatch)->Release();
  static_cast<IUnknown*>(persist)->Release();
  static_cast<IUnknown*>(persistStream)->Release();
  alpha->Release();
}

TYPED_TEST(ComObjectTest, UnansweredInterfaceNullsTheOutPointer) {
  IAlpha* alpha = this->Make();
  // IPersistStreamInit is close to the IPersistStream that the object does have, but it is another
  // interface and must be refused.
  const IID* unanswered[] = {&IID_IPersistStreamInit, &IID_IClassFactory, &IID_IEnumVARIANT,
                             &IID_IStream};
  for (const IID* iid : unanswered) {
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(alpha->QueryInterface(*iid, &out), E_NOINTERFACE) << GuidToString(*iid);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(alpha->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(alpha->Release(), 0u);
}

TYPED_TEST(ComObjectTest, SupportsErrorInfoForTheListedInterfacesOnly) {
  IAlpha* alpha = this->Make();
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAlpha), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  // The object implements IBeta, but the interface is not in the list given to
  // ISupportErrorInfoImpl, so the answer is S_FALSE and not an error.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IBeta), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  support->Release();
  alpha->Release();
}

TYPED_TEST(ComObjectTest, CountsReferencesAndRunsFinalReleaseOnce) {
  g_trace.touchInFinalRelease = true;
  IAlpha* alpha = this->Make();
  // The count runs 1, 2, then 3 with beta, and back through 2 and 1 to 0. Releasing through beta
  // lowers the same count, because all interfaces of the object share it.
  EXPECT_EQ(alpha->AddRef(), 2u);
  IBeta* beta = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_IBeta, reinterpret_cast<void**>(&beta)), S_OK);
  EXPECT_EQ(beta->Release(), 2u);
  EXPECT_EQ(alpha->Release(), 1u);
  EXPECT_EQ(g_trace.destroyed, 0);
  EXPECT_EQ(alpha->Release(), 0u);
  EXPECT_EQ(g_trace.finalConstructs, 1);
  EXPECT_EQ(g_trace.finalReleases, 1);
  EXPECT_EQ(g_trace.destroyed, 1);
}

TYPED_TEST(ComObjectTest, FailingFinalConstructDestroysTheNewObject) {
  g_trace.finalConstructResult = E_ACCESSDENIED;
  typename TestFixture::Object* object = reinterpret_cast<typename TestFixture::Object*>(0x1234);
  EXPECT_EQ(TestFixture::Object::CreateInstance(&object), E_ACCESSDENIED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(g_trace.constructed, 1);
  EXPECT_EQ(g_trace.destroyed, 1);
  // FinalRelease belongs to objects that were completed. One whose FinalConstruct failed goes
  // straight to its destructor.
  EXPECT_EQ(g_trace.finalReleases, 0);
  EXPECT_EQ(TestFixture::Object::CreateInstance(nullptr), E_POINTER);
}

TYPED_TEST(ComObjectTest, ReferenceTakenInFinalConstructDoesNotDestroy) {
  g_trace.touchInFinalConstruct = true;
  IAlpha* alpha = this->Make();
  EXPECT_EQ(g_trace.destroyed, 0);
  EXPECT_EQ(alpha->Release(), 0u);
  EXPECT_EQ(g_trace.destroyed, 1);
}

TYPED_TEST(ComObjectTest, FailedAllocationGivesOutOfMemory) {
  g_trace.throwInConstructor = true;
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(CreateComObjectAs<typename TestFixture::Object>(IID_IAlpha, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
}

TYPED_TEST(ComObjectTest, CreateAsDestroysAnObjectThatDoesNotAnswer) {
  // The object is built and then asked for an interface it lacks, so it must be destroyed before
  // the call returns. Nobody else has a pointer to it.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(CreateComObjectAs<typename TestFixture::Object>(IID_IPersistStreamInit, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(g_trace.destroyed, 1);
  IBeta* beta = nullptr;
  // No IID is passed in this form; it follows from the type of the pointer, here IBeta.
  ASSERT_EQ((CreateComObjectAs<typename TestFixture::Object>(&beta)), S_OK);
  LONG value = 0;
  EXPECT_EQ(beta->Beta(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(beta->Release(), 0u);
}

TYPED_TEST(ComObjectTest, EveryLiveObjectHoldsOneModuleLock) {
  std::vector<IAlpha*> objects;
  for (int i = 1; i <= 3; ++i) {
    objects.push_back(this->Make());
    EXPECT_EQ(ComponentModule().GetLockCount(), i);
  }
  // A second reference to the same object must not add a lock, as locks count objects and not
  // references.
  objects[0]->AddRef();
  EXPECT_EQ(ComponentModule().GetLockCount(), 3);
  objects[0]->Release();
  // The count falls from 3 to 0, one step per object. Each destructor overwrites
  // locksInDestructor, so the value checked below comes from the last object, which saw just its
  // own lock.
  for (IAlpha* object : objects) object->Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  // The lock is given back only after the class's destructor has run.
  EXPECT_EQ(g_trace.locksInDestructor, 1);

  // The same class in a wrapper that leaves the module alone: the count stays at 0 while the
  // object lives.
  CComObjectNoLock<CSample<TypeParam>>* unlocked = nullptr;
  ASSERT_EQ(CComObjectNoLock<CSample<TypeParam>>::CreateInstance(&unlocked), S_OK);
  unlocked->AddRef();
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  unlocked->Release();
}

TEST(ComObjectThreads, AtomicCountSurvivesConcurrentReferences) {
  // This test has no fixture to reset the trace, so it does so itself.
  g_trace = Trace{};
  CComObject<CSample<CComMultiThreadModel>>* object = nullptr;
  ASSERT_EQ(CComObject<CSample<CComMultiThreadModel>>::CreateInstance(&object), S_OK);
  IAlpha* alpha = object;
  // This reference is held until the threads are done, so the count cannot reach zero while they
  // run, whatever their order.
  alpha->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([alpha] {
      // Eight threads make 20000 rounds each, 160000 in all, and every round takes two references
      // and drops two. One lost update would leave the count different from 1, and the AddRef
      // after the joins would not return 2.
      for (int i = 0; i < 20000; ++i) {
        alpha->AddRef();
        IBeta* beta = nullptr;
        alpha->QueryInterface(IID_IBeta, reinterpret_cast<void**>(&beta));
        beta->Release();
        alpha->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(g_trace.destroyed, 0);
  EXPECT_EQ(alpha->AddRef(), 2u);
  alpha->Release();
  EXPECT_EQ(alpha->Release(), 0u);
  EXPECT_EQ(g_trace.destroyed, 1);
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
}

}  // namespace
