// Object creation over the registry: ProgID to CLSID, CLSID to the server library, which is
// loaded once per path and kept for the life of the process (unloading a library whose
// objects or thread-exit handlers may still be about is not worth the risk), then the
// library's class object. Also class objects registered by the process itself.
#include "platform/ComCore.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/Registry.h"

namespace tvplatform {
namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

// Closes an open registry key on every path out.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (m_key) RegCloseKey(m_key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // A second open through the same object would overwrite the first handle without closing it, so
  // each OpenKey serves one open.
  PHKEY Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The default value of HKEY_CLASSES_ROOT\<path> as text, without its NUL; false when the key
// or the value is missing, is not text, or is empty.
bool ReadClassesText(const std::string& path, std::string& out) {
  OpenKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) != 0) return false;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns only type and size, so that the text can be sized
  // before the second query fills it.
  if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, nullptr, &size) != 0) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string text(size, '\0');
  if (RegQueryValueExA(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(text.data()),
                       &size) != 0)
    return false;
  // The size may count a stored NUL, so the text is cut at the first one: "abc" stored as 4 bytes
  // ends up as 3. A value stored without NUL keeps its full size, because std::string supplies its
  // own terminator for strlen.
  text.resize(std::min<size_t>(size, std::strlen(text.c_str())));
  out = std::move(text);
  return !out.empty();
}

// Converts in two passes, and the length of -1 makes both count the terminating NUL: "A.B" gives a
// size of 4, and the final resize leaves 3 characters.
bool ToAnsi(LPCOLESTR text, std::string& out) {
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr) != size)
    return false;
  out.resize(static_cast<size_t>(size - 1));
  return true;
}

// A ProgID names one key right under the root; anything with "\" would reach elsewhere.
bool IsProgIdName(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

// Shared by the wide and the 8-bit lookup. CurVer is followed one step only, so ProgIDs that name
// each other in a circle cannot cause a loop. The result goes through a local GUID, which leaves
// *clsid untouched on failure.
HRESULT ClsidFromProgIdText(const std::string& progId, LPCLSID clsid) {
  if (!IsProgIdName(progId)) return CO_E_CLASSSTRING;
  std::string text;
  if (!ReadClassesText(progId + "\\CLSID", text)) {
    std::string current;
    // The name read from the registry becomes part of a key path too, so it must pass the same
    // test as the caller's.
    if (!ReadClassesText(progId + "\\CurVer", current) || !IsProgIdName(current))
      return CO_E_CLASSSTRING;
    if (!ReadClassesText(current + "\\CLSID", text)) return CO_E_CLASSSTRING;
  }
  GUID guid;
  // front() needs a non-empty text, which ReadClassesText guarantees whenever it returns true.
  if (text.front() != '{' || !ParseGuid(text, guid)) return CO_E_CLASSSTRING;
  *clsid = guid;
  return S_OK;
}

// Where the registry lives, for texts that tell a host how to register a server.
std::string RegistryWhere() {
  std::string file = RegistryFile();
  return file.empty() ? std::string("the in-memory registry (no registry file attached)")
                      : "registry file " + file;
}

// Sets the thread's error information, so that a host shows why activation failed instead of
// a bare code.
void ReportActivationError(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, reinterpret_cast<LPWSTR>(wide.data()), units);
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  create->SetDescription(reinterpret_cast<LPOLESTR>(wide.data()));
  create->SetSource(const_cast<LPOLESTR>(u"platform"));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

const char* const kRegisterHint =
    "; register its server library with: tvregsvr [--registry FILE] path/to/library.so";

HRESULT NotRegistered(const std::string& name, HRESULT hr) {
  ReportActivationError("class \"" + name + "\" is not registered in " + RegistryWhere() +
                        kRegisterHint);
  return hr;
}

// A null getClassObject is a valid state: the library loaded but lacks the export.
struct ServerLibrary {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
};

// One loader handle per library path, never closed.
class ServerLibraries {
 public:
  static ServerLibraries& Instance() {
    // Never deleted, so no destructor runs at process exit and late callers still find the table
    // intact.
    static ServerLibraries* libraries = new ServerLibraries;
    return *libraries;
  }

  HRESULT EntryPoint(const std::string& path, DllGetClassObjectFn& out) {
    ServerLibrary library;
    if (!Lookup(path, library)) {
      // Loaded outside the lock: the library's initialisers may create objects themselves.
      library.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      // A failed load is not remembered, so the next request for the path tries again.
      if (!library.handle) return LoadFailure(path);
      library.getClassObject =
          reinterpret_cast<DllGetClassObjectFn>(::dlsym(library.handle, "DllGetClassObject"));
      // Stored even when the export is missing; later requests then get CO_E_ERRORINDLL from the
      // table without another dlopen.
      Remember(path, library);
    }
    if (!library.getClassObject) return CO_E_ERRORINDLL;
    out = library.getClassObject;
    return S_OK;
  }

 private:
  bool Lookup(const std::string& path, ServerLibrary& out) {
    std::lock_guard guard(m_lock);
    auto it = m_libraries.find(path);
    if (it == m_libraries.end()) return false;
    // Copied out, so the caller can use the entry after the lock is released.
    out = it->second;
    return true;
  }

  // A second thread that loaded the same path meanwhile got the same loader handle.
  void Remember(const std::string& path, const ServerLibrary& library) {
    std::lock_guard guard(m_lock);
    // emplace leaves an existing entry as it is, so the thread that comes second changes nothing.
    m_libraries.emplace(path, library);
  }

  static HRESULT LoadFailure(const std::string& path) {
    // dlopen searches the library path for a name without a slash, while access would look in the
    // current directory, so a bare name that fails counts as not found. A path such as
    // "/opt/x/lib.so" that exists but does not load gives CO_E_ERRORINDLL.
    bool exists = path.find('/') != std::string::npos && ::access(path.c_str(), F_OK) == 0;
    return exists ? CO_E_ERRORINDLL : CO_E_DLLNOTFOUND;
  }

  std::mutex m_lock;
  std::unordered_map<std::string, ServerLibrary> m_libraries;
};

// The entry owns one reference to object, taken in Add and handed to the caller by Remove.
struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  DWORD context;
  IUnknown* object;
};

class ClassObjectTable {
 public:
  static ClassObjectTable& Instance() {
    static ClassObjectTable* table = new ClassObjectTable;
    return *table;
  }

  DWORD Add(REFCLSID clsid, IUnknown* object, DWORD context) {
    // The reference is taken before the entry becomes visible to other threads, and outside the
    // lock because AddRef is the object's own code.
    object->AddRef();
    std::lock_guard guard(m_lock);
    // Incremented before use, so the first cookie is 1. The return below still reads the counter
    // under the lock.
    m_classes.push_back(RegisteredClass{++m_nextCookie, clsid, context, object});
    return m_nextCookie;
  }

  // Passes the table's reference to the caller, who must release it. That happens outside the
  // lock, as a final Release may run a destructor that calls back into this table.
  IUnknown* Remove(DWORD cookie) {
    std::lock_guard guard(m_lock);
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
      if (it->cookie != cookie) continue;
      IUnknown* object = it->object;
      m_classes.erase(it);
      return object;
    }
    return nullptr;
  }

  // The object with a reference of the caller's own, or null.
  IUnknown* Find(REFCLSID clsid, DWORD context) {
    std::lock_guard guard(m_lock);
    for (const RegisteredClass& entry : m_classes) {
      // One shared context bit is enough: an entry for CLSCTX_LOCAL_SERVER (0x4) matches a request
      // for CLSCTX_ALL (0x17) but not one for CLSCTX_INPROC_SERVER (0x1). Among several matches
      // the earliest registration wins.
      if (entry.clsid != clsid || !(entry.context & context)) continue;
      // Taken under the lock; otherwise a revocation on another thread could destroy the object
      // before the caller holds it.
      entry.object->AddRef();
      return entry.object;
    }
    return nullptr;
  }

 private:
  std::mutex m_lock;
  std::vector<RegisteredClass> m_classes;
  DWORD m_nextCookie = 0;
};

thread_local ULONG t_initCount = 0;

HRESULT CountInitialize() { return t_initCount++ == 0 ? S_OK : S_FALSE; }

}  // namespace
}  // namespace tvplatform

using namespace tvplatform;

HRESULT CoInitialize(LPVOID) { return CountInitialize(); }

HRESULT CoInitializeEx(LPVOID, DWORD) { return CountInitialize(); }

void CoUninitialize() {
  // A surplus call is ignored; decrementing the unsigned count at 0 would wrap it, and the next
  // initialise would return S_FALSE.
  if (t_initCount) --t_initCount;
}

// malloc(0) may return null, which a caller would take for lack of memory, so at least one byte is
// requested.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
  // Handled apart because the result of realloc with size 0 varies between C libraries.
  if (block && !size) {
    std::free(block);
    return nullptr;
  }
  // A null block makes this a plain allocation. On failure the old block stays valid and still
  // belongs to the caller.
  return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(LPVOID block) { std::free(block); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::string text;
  if (!ToAnsi(progId, text)) return CO_E_CLASSSTRING;
  return CLSIDFromProgIDA(text.c_str(), clsid);
}

HRESULT CLSIDFromProgIDA(LPCSTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  HRESULT hr = ClsidFromProgIdText(progId, clsid);
  return hr == CO_E_CLASSSTRING ? NotRegistered(progId, hr) : hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::string text;
  if (!ReadClassesText("CLSID\\" + GuidToString(clsid) + "\\ProgID", text))
    return REGDB_E_CLASSNOTREG;
  // The count includes the NUL, so the block needs no extra unit: "A.B" takes 4.
  int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return REGDB_E_CLASSNOTREG;
  auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc(static_cast<SIZE_T>(units) * sizeof(OLECHAR)));
  if (!wide) return E_OUTOFMEMORY;
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, units);
  *progId = wide;
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID* object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (IUnknown* registered = ClassObjectTable::Instance().Find(clsid, clsContext)) {
    HRESULT hr = registered->QueryInterface(riid, object);
    registered->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
  }
  if (!(clsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  if (!ReadClassesText("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", path))
    return NotRegistered(GuidToString(clsid), REGDB_E_CLASSNOTREG);
  DllGetClassObjectFn getClassObject = nullptr;
  HRESULT hr = ServerLibraries::Instance().EntryPoint(path, getClassObject);
  if (FAILED(hr)) {
    ReportActivationError("the server library " + path + " of class " + GuidToString(clsid) +
                          " registered in " + RegistryWhere() + " cannot be loaded" +
                          kRegisterHint);
    return hr;
  }
  hr = getClassObject(clsid, riid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                         LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Guards against a server that reports success but hands out no factory.
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, riid, object);
  // The factory is needed for this one call only and is released whether or not creation
  // succeeded.
  factory->Release();
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD clsContext, DWORD,
                              LPDWORD cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  *cookie = ClassObjectTable::Instance().Add(clsid, classObject, clsContext);
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = ClassObjectTable::Instance().Remove(cookie);
  if (!object) return CO_E_OBJNOTREG;
  // Drops the reference that Add took, now that the table's lock is free.
  object->Release();
  return S_OK;
}

HRESULT OleRun(LPUNKNOWN object) { return object ? S_OK : E_INVALIDARG; }

void CoFreeUnusedLibraries() {}
