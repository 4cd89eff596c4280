// Object creation: ProgID to CLSID (CurVer included), CLSID to the server library, loading it
// once, the failures a host sees for each missing piece, class objects registered in-process,
// registration through the command-line tool, and the small calls beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Bstr.h"
#include "platform/ComCore.h"
#include "platform/ErrorInfo.h"
#include "platform/Registry.h"
#include "tests/servers/TestServer.h"

namespace {

namespace fs = std::filesystem;

// This class is registered nowhere by default. ProgIdFromClsid uses it unregistered and expects
// REGDB_E_CLASSNOTREG, while EachMissingPieceGivesItsOwnFailure points it at the test server,
// which has no such class, and expects CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kUnservedClass =
    TV_GUID(0x5A0C1E2F, 0x7B44, 0x4C2D, 0x9E, 0x61, 0x30, 0x8B, 0x4F, 0x12, 0xA7, 0x01);

// Put into out pointers before calls that are expected to fail. Because it is not null, a later
// check for null shows that the call itself cleared the pointer. It must not be dereferenced or
// released.
void* const kSentinel = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF});

// Releases an interface pointer on every path out of a test.
template <typename T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  // Hands out the address of p without releasing what p already holds, so one Ref takes one
  // result. A copy would share p without an AddRef, and both destructors would release it.
  void** Out() { return reinterpret_cast<void**>(&p); }
};

// Writes one string below HKEY_CLASSES_ROOT, creating the key if needed. A null name sets the
// key's default value, and the size counts the terminating null, as REG_SZ data requires. A failed
// ASSERT leaves this helper but not the calling test, which goes on and fails later at the lookup.
void SetClassesText(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key), 0) << path;
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            0);
  RegCloseKey(key);
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// Stores the library path exactly as given and does not look at the file. That lets the failure
// test register an empty path, a bare name or a file that is no library, and meet the error when
// an object is requested.
void RegisterServer(REFCLSID clsid, const std::string& library) {
  SetClassesText(ClassKey(clsid) + "\\InprocServer32", nullptr, library);
}

// Writes the link from ProgID to CLSID and nothing else. A ProgID set up this way resolves, but
// creating the object also needs RegisterServer for the same class.
void RegisterProgId(const std::string& progId, REFCLSID clsid) {
  SetClassesText(progId + "\\CLSID", nullptr, GuidToString(clsid));
}

// Wraps a path for the shell command that Tool builds, so spaces in it do no harm. The text must
// not contain a single quote, which would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The registry is state shared by the whole process, so it is emptied both before and after each
// test. Keys left by one test would otherwise turn another's expected REGDB_E_CLASSNOTREG into a
// success.
class ComCoreTest : public testing::Test {
 protected:
  void SetUp() override { RegistryReset(); }
  void TearDown() override { RegistryReset(); }
};

TEST_F(ComCoreTest, CreatesThroughProgIdClsidAndTheServerLibrary) {
  RegisterProgId(kTestObjectProgId, CLSID_TestObject);
  RegisterServer(CLSID_TestObject, TV_TEST_SERVER_PATH);

  CLSID clsid = GUID_NULL;
  // Registry key names ignore case, so the all-lower-case spelling has to find the key that
  // RegisterProgId wrote.
  ASSERT_EQ(CLSIDFromProgID(u"tessaravine.testobject", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestObject);

  Ref<ITestObject> first, second;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestObject, first.Out()), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject, second.Out()),
            S_OK);
  // One library in memory, whatever the number of objects made from it.
  EXPECT_EQ(second.p->Serial(), first.p->Serial() + 1);
  EXPECT_EQ(first.p->LibraryLoads(), 1);
  EXPECT_EQ(OleRun(first.p), S_OK);

  // Takes the two steps of CoCreateInstance by hand: first the class object, then an instance from
  // it. The Refs are destroyed in reverse order, so the third object goes before the factory that
  // made it.
  Ref<IClassFactory> factory;
  ASSERT_EQ(
      CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.Out()),
      S_OK);
  Ref<IUnknown> third;
  ASSERT_EQ(factory.p->CreateInstance(nullptr, IID_IUnknown, third.Out()), S_OK);
}

TEST_F(ComCoreTest, ProgIdFollowsCurVerWhenItHasNoClsid) {
  // Tess.Versioned has no CLSID subkey, so the lookup reads its CurVer, Tess.Versioned.2, and
  // takes the CLSID from there. Tess.Dangling leads to a key that does not exist. Tess.Looping
  // names itself, so the lookup has to give up instead of following CurVer forever.
  RegisterProgId("Tess.Versioned.2", CLSID_TestObject);
  SetClassesText("Tess.Versioned", nullptr, "Versioned Class");
  SetClassesText("Tess.Versioned\\CurVer", nullptr, "Tess.Versioned.2");
  SetClassesText("Tess.Dangling\\CurVer", nullptr, "Tess.Nowhere.1");
  SetClassesText("Tess.Looping\\CurVer", nullptr, "Tess.Looping");

  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgIDA("Tess.Versioned", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestObject);
  EXPECT_EQ(CLSIDFromProgIDA("Tess.Dangling", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgIDA("Tess.Looping", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComCoreTest, RefusesProgIdsThatAreNotRegisteredOrMalformed) {
  SetClassesText("Tess.BadClsid\\CLSID", nullptr, "not a guid");
  SetClassesText("Tess.Unbraced\\CLSID", nullptr, "5A0C1E21-7B44-4C2D-9E61-308B4F12A701");
  RegisterProgId("Tess.Good", CLSID_TestObject);
  struct Case {
    const char* progId;
    HRESULT expected;
  } cases[] = {
      {"Tess.Unknown", CO_E_CLASSSTRING},
      {"", CO_E_CLASSSTRING},
      {"Tess.BadClsid", CO_E_CLASSSTRING},
      {"Tess.Unbraced", CO_E_CLASSSTRING},
      // A ProgID never reaches below the root's own keys.
      {"Tess.Good\\CLSID\\..", CO_E_CLASSSTRING},
      {"Tess.Good\\", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgIDA(c.progId, &clsid), c.expected) << c.progId;
    EXPECT_EQ(clsid, GUID_NULL) << c.progId;
  }
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgIDA(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromProgID(u"Tess.Good", nullptr), E_INVALIDARG);

  // A host that looks up a class its registry lacks is told so, and how to register it.
  EXPECT_EQ(CLSIDFromProgID(u"Tess.Unknown", &clsid), CO_E_CLASSSTRING);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::u16string description(text ? text : u"");
  SysFreeString(text);
  EXPECT_NE(description.find(u"class \"Tess.Unknown\" is not registered in "), std::u16string::npos);
  EXPECT_NE(description.find(u"tvregsvr"), std::u16string::npos);
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

TEST_F(ComCoreTest, ProgIdFromClsid) {
  // The reverse lookup reads the ProgID subkey of the class, so no ProgID key of its own is needed
  // here. The returned string belongs to the caller, who frees it with CoTaskMemFree.
  SetClassesText(ClassKey(CLSID_TestObject) + "\\ProgID", nullptr, kTestObjectVersionedProgId);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestObject, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Tessaravine.TestObject.1");
  CoTaskMemFree(progId);

  progId = reinterpret_cast<LPOLESTR>(kSentinel);
  EXPECT_EQ(ProgIDFromCLSID(kUnservedClass, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestObject, nullptr), E_INVALIDARG);
}

TEST_F(ComCoreTest, EachMissingPieceGivesItsOwnFailure) {
  // The random number in the name keeps test runs on the same machine from sharing the file.
  fs::path notLibrary =
      fs::temp_directory_path() / ("tvcomcore-" + std::to_string(std::random_device{}()) + ".so");
  // The stream is a temporary, so it is closed and its text written out at the end of this
  // statement, before anything tries to load the file.
  std::ofstream(notLibrary) << "not a shared library\n";
  // These CLSIDs differ in their last byte alone, one for each broken setup. This one gets no
  // registry key at all, while noServerKey gets a class key without InprocServer32 below it.
  const CLSID noClass = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
  const CLSID noServerKey = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2);
  const CLSID noLibrary = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3);
  const CLSID noExport = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4);
  const CLSID badLibrary = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5);
  const CLSID emptyPath = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 6);
  const CLSID bareName = TV_GUID(0x11111111, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7);
  SetClassesText(ClassKey(noServerKey), nullptr, "No server");
  RegisterServer(noLibrary, "/nonexistent/folder/libnothing.so");
  RegisterServer(noExport, TV_BARE_LIBRARY_PATH);
  RegisterServer(badLibrary, notLibrary.string());
  RegisterServer(emptyPath, "");
  RegisterServer(bareName, "libtv-no-such-server.so");
  RegisterServer(kUnservedClass, TV_TEST_SERVER_PATH);
  RegisterServer(CLSID_TestObject, TV_TEST_SERVER_PATH);

  struct Case {
    const char* what;
    CLSID clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {"class not registered", noClass, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"no InprocServer32", noServerKey, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"empty library path", emptyPath, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"library missing", noLibrary, CLSCTX_ALL, CO_E_DLLNOTFOUND},
      {"bare name not found", bareName, CLSCTX_ALL, CO_E_DLLNOTFOUND},
      {"export missing", noExport, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"export missing again", noExport, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"not a library", badLibrary, CLSCTX_ALL, CO_E_ERRORINDLL},
      {"class the library lacks", kUnservedClass, CLSCTX_ALL, CLASS_E_CLASSNOTAVAILABLE},
      {"no in-process context", CLSID_TestObject, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
       REGDB_E_CLASSNOTREG},
  };
  // Both ways in must agree: each row is tried through CoCreateInstance and CoGetClassObject and
  // has to give the same code and a null pointer. The row for the missing export appears twice,
  // because a first failed attempt must not make the second one look like a loaded server.
  for (const Case& c : cases) {
    void* object = kSentinel;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected)
        << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    object = kSentinel;
    EXPECT_EQ(CoGetClassObject(c.clsid, c.context, nullptr, IID_IClassFactory, &object), c.expected)
        << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  // The loop uses EXPECT and not ASSERT, so a failing row does not leave the test early and the
  // temporary file is still removed.
  fs::remove(notLibrary);
}

TEST_F(ComCoreTest, ServerRefusalsReachTheCaller) {
  RegisterServer(CLSID_TestObject, TV_TEST_SERVER_PATH);
  void* object = kSentinel;
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IClassFactory, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  Ref<IUnknown> outer;
  ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, outer.Out()),
            S_OK);
  object = kSentinel;
  // The outer object is a real one, so the refusal comes from the request for aggregation and not
  // from a bad pointer.
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, outer.p, CLSCTX_ALL, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);

  // The two functions report a null out pointer differently: E_POINTER here, E_INVALIDARG from
  // CoGetClassObject.
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
            E_POINTER);
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr),
            E_INVALIDARG);
}

TEST_F(ComCoreTest, ThreadsCreateTogether) {
  RegisterServer(CLSID_TestObject, TV_TEST_SERVER_PATH);
  // Eight threads make 25 objects each, 200 in all, with no object created beforehand in this
  // test, so first requests can meet.
  constexpr int kThreads = 8, kObjects = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < kObjects; ++i) {
        Ref<ITestObject> object;
        // The order of the conditions matters: if creation fails, the pointer is null and the
        // second half is skipped. Failures are counted in an atomic and checked on the main thread
        // after the joins.
        if (CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                             object.Out()) != S_OK ||
            object.p->LibraryLoads() != 1)
          ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

// A class factory of the test's own, counting its references.
class LocalFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  // Counts but does not delete at zero, because the factory lives on the test's stack. The count
  // starts at 1 for the test itself, so any value above that is a reference held by someone else.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Hands out the factory itself as the new object. The test can then compare addresses to prove
  // that creation went through this factory.
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    return QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  std::atomic<ULONG> refs{1};
};

TEST_F(ComCoreTest, ClassObjectsRegisteredInProcessNeedNoLibrary) {
  const CLSID local = TV_GUID(0x22222222, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1);
  LocalFactory factory;
  DWORD cookie = 0, localServerCookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(local, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  EXPECT_EQ(factory.refs, 2u);
  {
    // The inner scope releases the object before the count is read again. The count must be back
    // at 2, one for the test and one for the registration, which shows that creation kept no extra
    // reference to the factory.
    Ref<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(local, nullptr, CLSCTX_ALL, IID_IUnknown, object.Out()), S_OK);
    EXPECT_EQ(object.p, static_cast<IUnknown*>(&factory));
  }
  EXPECT_EQ(factory.refs, 2u);

  const CLSID other = TV_GUID(0x22222222, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2);
  // Registered for local server use, so a request for CLSCTX_INPROC_SERVER must not find it, even
  // though it lies in the same process.
  ASSERT_EQ(CoRegisterClassObject(other, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                  &localServerCookie),
            S_OK);
  void* object = kSentinel;
  EXPECT_EQ(CoGetClassObject(other, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(localServerCookie), S_OK);
  // A cookie works once. With both registrations revoked the count goes from 3 back to 1, and that
  // has to happen before the factory leaves the stack.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(factory.refs, 1u);
  EXPECT_EQ(CoCreateInstance(local, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRegisterClassObject(local, nullptr, CLSCTX_ALL, 0, &cookie), E_INVALIDARG);
}

class RegistrationToolTest : public ComCoreTest {
 protected:
  // Each test gets its own registry file name, and the file itself is not created here. TearDown
  // can remove it regardless, since fs::remove does not throw for a missing file.
  void SetUp() override {
    ComCoreTest::SetUp();
    m_file =
        fs::temp_directory_path() / ("tvregsvr-" + std::to_string(std::random_device{}()) + ".txt");
  }
  void TearDown() override {
    fs::remove(m_file);
    ComCoreTest::TearDown();
  }
  // Runs the tool in a separate process through the shell. By default env -u removes any inherited
  // TV_REGISTRY_FILE, so the tool sees no file but the one in its arguments. The result is folded
  // to 0 or 1 because the status from std::system is encoded differently by platform.
  int Tool(const std::string& arguments,
           const std::string& environment = "env -u TV_REGISTRY_FILE") {
    std::string command =
        environment + " " + Quoted(TV_REGSVR_PATH) + " " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return status == 0 ? 0 : 1;
  }
  fs::path m_file;
};

TEST_F(RegistrationToolTest, OneRegistrationServesLaterProcesses) {
  ASSERT_EQ(Tool("--registry " + Quoted(m_file) + " " + Quoted(TV_TEST_SERVER_PATH)), 0);
  // The tool wrote the file in its own process. Naming it here brings those entries into this
  // process's registry, which SetUp had emptied.
  ASSERT_EQ(RegistrySetFile(m_file.c_str()), 0);
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgIDA(kTestObjectProgId, &clsid), S_OK);
  Ref<ITestObject> object;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestObject, object.Out()), S_OK);
  HKEY server = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (ClassKey(clsid) + "\\InprocServer32").c_str(), 0,
                          KEY_READ, &server),
            0);
  char model[16];
  DWORD size = sizeof model;
  EXPECT_EQ(RegQueryValueExA(server, "ThreadingModel", nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(model), &size),
            0);
  EXPECT_STREQ(model, "Both");
  RegCloseKey(server);

  // Unregistration by the environment's file; the CLSID key itself stays.
  ASSERT_EQ(Tool("-u " + Quoted(TV_TEST_SERVER_PATH), "TV_REGISTRY_FILE=" + Quoted(m_file)), 0);
  // Names the same file again to pick up what the second tool run changed, since this process
  // still holds the entries from before.
  ASSERT_EQ(RegistrySetFile(m_file.c_str()), 0);
  EXPECT_EQ(CLSIDFromProgIDA(kTestObjectProgId, &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(RegistryDump(),
            (std::vector<std::string>{"[HKEY_CLASSES_ROOT]", "[HKEY_CLASSES_ROOT\\CLSID]"}));
}

// Without a file named, the tool and every later process meet in the per-user default file.
TEST_F(RegistrationToolTest, RegistersIntoThePerUserDefaultFile) {
  const fs::path data = m_file.string() + ".data";
  ASSERT_EQ(Tool(Quoted(TV_TEST_SERVER_PATH),
                 "env -u TV_REGISTRY_FILE XDG_DATA_HOME=" + Quoted(data)),
            0);
  const fs::path file = data / "tessaravine" / "registry.reg";
  EXPECT_TRUE(fs::exists(file));
  const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  ASSERT_EQ(::setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
  EXPECT_EQ(RegistryDefaultFile(), file.string());
  ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  ASSERT_EQ(RegistrySetFile(file.c_str()), 0);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgIDA(kTestObjectProgId, &clsid), S_OK);
  // No folder to find a default file in: the tool says so and fails.
  EXPECT_NE(Tool(Quoted(TV_TEST_SERVER_PATH), "env -u TV_REGISTRY_FILE -u XDG_DATA_HOME -u HOME"), 0);
  fs::remove_all(data);
}

TEST_F(RegistrationToolTest, FailsWithoutRegistryLibraryOrEntryPoint) {
  EXPECT_NE(Tool(Quoted(TV_TEST_SERVER_PATH), "env TV_REGISTRY_FILE="), 0);  // none named
  EXPECT_NE(Tool("--registry " + Quoted(m_file) + " /nonexistent/libnothing.so"), 0);
  EXPECT_NE(Tool("--registry " + Quoted(m_file) + " " + Quoted(TV_BARE_LIBRARY_PATH)), 0);
  EXPECT_NE(Tool("--registry"), 0);
  EXPECT_FALSE(fs::exists(m_file));
}

TEST(ComCoreCalls, InitialisationCountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  // Starts as a failure code, so the later check cannot pass unless the thread stored its result.
  // S_OK there shows that the new thread's count starts from zero although this thread is already
  // initialised twice.
  HRESULT other = E_FAIL;
  std::thread([&other] {
    other = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many changes nothing
  // After two initialisations and three calls to CoUninitialize the count must be 0 and not -1, so
  // this one counts as the first again and gives S_OK, not S_FALSE.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(ComCoreCalls, TaskMemory) {
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  auto* block = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  // Resizing to zero frees the block and returns null, so block must not be freed again
  // afterwards. Resizing a null pointer, as below, allocates instead.
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);
  void* fresh = CoTaskMemRealloc(nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  CoTaskMemFree(fresh);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

}  // namespace
