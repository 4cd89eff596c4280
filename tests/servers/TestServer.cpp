// A minimal in-process server for the object-creation tests: one class with one interface, a
// static class factory and the four server exports. DllRegisterServer writes the keys that an
// installer of the component writes, with this library's path as InprocServer32.
#include "tests/servers/TestServer.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/Registry.h"

namespace {

std::atomic<LONG> g_loads{0};
// Goes up with each construction and never down, so two objects from one loaded library get
// different serials even after the first is destroyed.
std::atomic<LONG> g_serial{0};
// Sum of live CTestObject instances and outstanding LockServer(TRUE) calls; DllCanUnloadNow reads
// it.
std::atomic<LONG> g_locks{0};

// The static instance's constructor runs during the library's static initialisation, before any
// export is called.
struct LoadCounter {
  LoadCounter() { ++g_loads; }
} g_loadCounter;

class CTestObject final : public ITestObject {
 public:
  // The reference count starts at 0, so the creator must take a reference before anything can call
  // Release.
  CTestObject() : m_serial(++g_serial) { ++g_locks; }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_ITestObject) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ITestObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The result is kept in a local because m_refs no longer exists after delete this.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  LONG Serial() override { return m_serial; }
  LONG LibraryLoads() override { return g_loads; }

 private:
  // Private, so destruction goes through Release and the lock taken in the constructor is given
  // back exactly once.
  ~CTestObject() { --g_locks; }
  std::atomic<ULONG> m_refs{0};
  LONG m_serial;
};

class CTestFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory is static: its count does not matter.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) CTestObject;
    if (!created) return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive across QueryInterface. On success the count
    // goes 1, 2, then back to 1, which the caller owns; for an unsupported riid it goes 1, then 0,
    // and Release deletes the object.
    created->AddRef();
    HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
} g_factory;

// Creates the key under HKEY_CLASSES_ROOT if needed and returns 0 or a Win32 error code. A null
// name sets the key's default value.
LONG SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc) return rc;
  // The size of a REG_SZ value includes the terminating null, hence the extra 1.
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return rc;
}

}  // namespace

// One live object or one server lock gives S_FALSE. A held factory pointer does not count, so a
// client that keeps one must call LockServer.
extern "C" TV_EXPORT HRESULT DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

extern "C" TV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, object);
}

extern "C" TV_EXPORT HRESULT DllRegisterServer() {
  const std::string clsid = GuidToString(CLSID_TestObject);
  const std::string description = "TestObject Class";
  const std::string classKey = "CLSID\\" + clsid;
  const std::string versioned = kTestObjectVersionedProgId;
  const std::string independent = kTestObjectProgId;
  // The first failure sticks: once rc is nonzero, the later SetText calls are skipped and the keys
  // already written stay.
  LONG rc = 0;
  rc = rc ? rc : SetText(versioned, nullptr, description);
  rc = rc ? rc : SetText(versioned + "\\CLSID", nullptr, clsid);
  rc = rc ? rc : SetText(independent, nullptr, description);
  rc = rc ? rc : SetText(independent + "\\CLSID", nullptr, clsid);
  rc = rc ? rc : SetText(independent + "\\CurVer", nullptr, versioned);
  rc = rc ? rc : SetText(classKey, nullptr, description);
  rc = rc ? rc : SetText(classKey + "\\ProgID", nullptr, versioned);
  rc = rc ? rc : SetText(classKey + "\\VersionIndependentProgID", nullptr, independent);
  rc = rc ? rc : SetText(classKey + "\\InprocServer32", nullptr, TV_TEST_SERVER_PATH);
  rc = rc ? rc : SetText(classKey + "\\InprocServer32", "ThreadingModel", "Both");
  // Zero maps to S_OK; a Win32 error such as 5 becomes 0x80070005.
  return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

extern "C" TV_EXPORT HRESULT DllUnregisterServer() {
  const std::string classKey = "CLSID\\" + GuidToString(CLSID_TestObject);
  for (const std::string& key :
       {std::string(kTestObjectVersionedProgId), std::string(kTestObjectProgId), classKey}) {
    // Removes the key with its subkeys. A missing key counts as removed, so unregistering twice
    // succeeds; another error ends the loop with the remaining keys untouched.
    LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    if (rc && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND))
      return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
  }
  return S_OK;
}
