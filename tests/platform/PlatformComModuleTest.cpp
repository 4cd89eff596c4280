// The module object with a class map of coclasses: class-object lookup and caching (also under
// concurrent first requests), the class factory's creation rules, LockServer and the lock
// count, Term, and registration order with its stop at the first failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/ClassFactory.h"
#include "platform/CoClass.h"
#include "platform/ComModule.h"
#include "platform/ComObject.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

inline constexpr CLSID CLSID_First =
    TV_GUID(0x7B2E0001, 0x2222, 0x4333, 0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01);
inline constexpr CLSID CLSID_Second =
    TV_GUID(0x7B2E0002, 0x2222, 0x4333, 0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x02);
// Belongs to no class and is in no map, so a lookup for it has to fail.
inline constexpr CLSID CLSID_Unmapped =
    TV_GUID(0x7B2E0003, 0x2222, 0x4333, 0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x03);
inline constexpr GUID LIBID_Test =
    TV_GUID(0x7B2E0010, 0x2222, 0x4333, 0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x10);
inline constexpr IID IID_IValue =
    TV_GUID(0x7B2E0020, 0x2222, 0x4333, 0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x20);

// The static kIid ties the type to its IID, which is why the interface maps below can list just
// the type.
struct IValue : IUnknown {
  static constexpr const IID& kIid = IID_IValue;
  virtual LONG Value() = 0;
};

// What the coclasses report back to the tests. Only classObjectsCreated is atomic, because it is
// raised on several threads in the concurrency test; the other members are used from the test's
// own thread. liveObjects counts CFirst objects and not those of CSecond.
struct Log {
  std::vector<std::string> events;
  std::string failRegistrationOf;
  std::atomic<int> classObjectsCreated{0};
  int liveObjects = 0;
  bool throwInConstructor = false;
};
// The classes' static functions have no instance to ask, so they reach the current test's log
// through this pointer. It is valid from SetUp to TearDown.
Log* g_log = nullptr;

// Notes the call before deciding its result, so a failing registration appears in the events too.
// An empty failRegistrationOf matches neither class.
HRESULT Registration(const char* name, bool bRegister) {
  g_log->events.push_back(std::string(bRegister ? "+" : "-") + name);
  return g_log->failRegistrationOf == name ? SELFREG_E_CLASS : S_OK;
}

class CFirst : public CComObjectRootEx<CComSingleThreadModel>,
               public CComCoClass<CFirst, &CLSID_First>,
               public IValue {
 public:
  using InterfaceMap = ComInterfaceMap<IValue>;
  CFirst() {
    // Throws before the count goes up. No destructor runs for an object whose constructor threw,
    // so liveObjects stays balanced.
    if (g_log->throwInConstructor) throw std::bad_alloc();
    ++g_log->liveObjects;
  }
  ~CFirst() { --g_log->liveObjects; }
  LONG Value() override { return 1; }
  static HRESULT UpdateRegistry(bool bRegister) { return Registration("First", bRegister); }
  // Runs with true during Init and with false during Term. SetUp clears the first event, so tests
  // see just what happens after it.
  static void ObjectMain(bool starting) {
    g_log->events.push_back(starting ? "start First" : "stop First");
  }
};

// Counts its class objects and widens the window in which two first requests could race.
class CSecond : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSecond, &CLSID_Second>,
                public IValue {
 public:
  using InterfaceMap = ComInterfaceMap<IValue>;
  LONG Value() override { return 2; }
  static HRESULT UpdateRegistry(bool bRegister) { return Registration("Second", bRegister); }
  // Takes the place of the base class's function in the class map. It counts first and sleeps
  // afterwards, so a second thread that got in during the 2 milliseconds would be counted as well,
  // and then lets the base do the work.
  static HRESULT CreateClassObject(CComModule::Creator creator, REFIID riid, void** ppv) {
    ++g_log->classObjectsCreated;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return CComCoClass::CreateClassObject(creator, riid, ppv);
  }
};

class ComModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before Init, which calls ObjectMain and so writes to the log.
    g_log = &m_log;
    m_map = {TV_CLASS_ENTRY(CFirst), TV_CLASS_ENTRY(CSecond)};
    ASSERT_EQ(m_module.Init(m_map, reinterpret_cast<HINSTANCE>(0x42), LIBID_Test), S_OK);
    m_log.events.clear();
  }
  void TearDown() override {
    // Term comes before g_log is cleared, because it logs through it. Some tests have already
    // called Term themselves, so a repeated call must be harmless. The lock count of 0 obliges
    // each test to release what it took.
    m_module.Term();
    EXPECT_EQ(ComponentModule().GetLockCount(), 0);
    EXPECT_EQ(m_log.liveObjects, 0);
    g_log = nullptr;
  }

  // The caller owns the returned reference and must release it. If the lookup fails, the failure
  // is recorded and the result is null.
  IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(m_module.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }

  Log m_log;
  std::vector<CComModule::ClassEntry> m_map;
  // The factories and objects lock the component's module; this one holds the map.
  CComModule& m_module = ComponentModule();
};

TEST_F(ComModuleTest, KeepsWhatInitWasGiven) {
  EXPECT_EQ(m_module.GetModuleInstance(), reinterpret_cast<HINSTANCE>(0x42));
  EXPECT_EQ(m_module.GetTypeLibId(), LIBID_Test);
}

TEST_F(ComModuleTest, GetClassObjectFindsMappedClassesOnly) {
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(m_module.GetClassObject(CLSID_Unmapped, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m_module.GetClassObject(CLSID_First, IID_IClassFactory, nullptr), E_POINTER);
  out = reinterpret_cast<void*>(0x1234);
  // The class is mapped, but the request is for an interface of its instances, which the class
  // object does not have.
  EXPECT_EQ(m_module.GetClassObject(CLSID_First, IID_IValue, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  IClassFactory* first = Factory(CLSID_First);
  IClassFactory* again = Factory(CLSID_First);
  IClassFactory* second = Factory(CLSID_Second);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, second);
  // Asking for IUnknown must give the same address as asking for IClassFactory. By then CSecond
  // has been requested twice, and the count of 1 below shows that the second request was served
  // from the cache.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(m_module.GetClassObject(CLSID_Second, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
            S_OK);
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(second));
  unknown->Release();
  EXPECT_EQ(m_log.classObjectsCreated, 1);
  first->Release();
  again->Release();
  second->Release();
}

TEST_F(ComModuleTest, UninitialisedModuleHasNoClasses) {
  m_module.Term();
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(m_module.GetClassObject(CLSID_First, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ComModuleTest, ConcurrentFirstRequestsShareOneClassObject) {
  constexpr int kThreads = 12;
  std::vector<IUnknown*> got(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread reports in and then waits until all 12 are running, so that the first requests
      // arrive as close together as possible. Every thread writes to its own slot of got, so the
      // vector needs no lock.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      m_module.GetClassObject(CLSID_Second, IID_IUnknown, reinterpret_cast<void**>(&got[t]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(m_log.classObjectsCreated, 1);
  for (IUnknown* unknown : got) {
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown, got[0]);
  }
  // Twelve references to one class object make one module lock. Once they are released the count
  // is 0 although the module still caches the object, so the cached reference alone does not keep
  // the module locked.
  EXPECT_EQ(ComponentModule().GetLockCount(), 1);
  for (IUnknown* unknown : got) unknown->Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
}

TEST_F(ComModuleTest, AggregationIsRefusedWithANullOutPointer) {
  IClassFactory* factory = Factory(CLSID_First);
  IUnknown* outer = factory;  // any unknown will do: it is never called
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IValue, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // A null out pointer is checked before aggregation: the same outer object gave
  // CLASS_E_NOAGGREGATION above and gives E_POINTER here.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IValue, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IValue, nullptr), E_POINTER);
  EXPECT_EQ(m_log.liveObjects, 0);
  out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(CFirst::CreateInstance(outer, IID_IValue, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  factory->Release();
}

TEST_F(ComModuleTest, CreateInstanceBuildsAsksAndDestroysOnRefusal) {
  IClassFactory* factory = Factory(CLSID_First);
  IValue* value = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(value->Value(), 1);
  EXPECT_EQ(m_log.liveObjects, 1);

  void* out = reinterpret_cast<void*>(0x1234);
  // The object is built first and asked afterwards. As it does not answer, it is destroyed again,
  // and the live count stays at 1 for the value made above.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m_log.liveObjects, 1);

  // The bad_alloc must not leave the factory as an exception; the caller gets E_OUTOFMEMORY and a
  // null pointer instead.
  m_log.throwInConstructor = true;
  out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IValue, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  m_log.throwInConstructor = false;

  EXPECT_EQ(value->Release(), 0u);
  EXPECT_EQ(m_log.liveObjects, 0);
  factory->Release();
}

TEST_F(ComModuleTest, LockCountFollowsClassObjectsLocksAndInstances) {
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  IClassFactory* factory = Factory(CLSID_First);
  EXPECT_EQ(ComponentModule().GetLockCount(), 1);
  IClassFactory* again = Factory(CLSID_First);
  EXPECT_EQ(ComponentModule().GetLockCount(), 1);
  again->Release();

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(ComponentModule().GetLockCount(), 2);
  IValue* value = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(ComponentModule().GetLockCount(), 3);
  // The count was 3: one each for the referenced class object, LockServer and the instance.
  // Releasing the factory takes it to 2, and the lock from LockServer outlives the factory pointer
  // it was taken through.
  factory->Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 2);
  value->Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 1);

  factory = Factory(CLSID_First);
  // Any reference to the class object can give the lock back. Fetching the factory raised the
  // count from 1 to 2, this call lowers it to 1, and the release brings it to 0.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
}

TEST_F(ComModuleTest, TermReleasesTheCachedClassObjects) {
  IClassFactory* held = Factory(CLSID_Second);
  EXPECT_EQ(ComponentModule().GetLockCount(), 1);
  // A client still holding a class object does not hold up Term. CFirst alone logs its ObjectMain,
  // so one event is expected although both classes are mapped.
  m_module.Term();
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"stop First"}));
  // The module's reference is gone; the client's still works and is the last one.
  IValue* value = nullptr;
  ASSERT_EQ(held->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(value->Value(), 2);
  value->Release();
  EXPECT_EQ(held->Release(), 0u);

  // After a new Init the first request builds a new class object.
  ASSERT_EQ(m_module.Init(m_map, nullptr, LIBID_Test), S_OK);
  Factory(CLSID_Second)->Release();
  EXPECT_EQ(m_log.classObjectsCreated, 2);
}

TEST_F(ComModuleTest, RegistrationRunsInMapOrderAndStopsAtTheFirstFailure) {
  EXPECT_EQ(m_module.RegisterServer(), S_OK);
  EXPECT_EQ(m_module.UnregisterServer(), S_OK);
  // Unregistering follows the map from the front as well, not in reverse.
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"+First", "+Second", "-First", "-Second"}));

  m_log.events.clear();
  m_log.failRegistrationOf = "First";
  EXPECT_EQ(m_module.RegisterServer(), SELFREG_E_CLASS);
  EXPECT_EQ(m_module.UnregisterServer(), SELFREG_E_CLASS);
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"+First", "-First"}));

  m_log.events.clear();
  // First has succeeded by the time Second fails, and no "-First" follows: a failed registration
  // does not undo the earlier ones.
  m_log.failRegistrationOf = "Second";
  EXPECT_EQ(m_module.RegisterServer(), SELFREG_E_CLASS);
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"+First", "+Second"}));
}

TEST(ComModuleEmpty, EmptyClassMapRegistersNothing) {
  // A module separate from the component's own, so its lock count starts at 0 here. Lock and
  // Unlock return the new count.
  CComModule module;
  ASSERT_EQ(module.Init({}, nullptr, GUID_NULL), S_OK);
  EXPECT_EQ(module.RegisterServer(), S_OK);
  EXPECT_EQ(module.UnregisterServer(), S_OK);
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(module.GetClassObject(CLSID_First, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(module.Lock(), 1);
  EXPECT_EQ(module.Unlock(), 0);
}

}  // namespace
