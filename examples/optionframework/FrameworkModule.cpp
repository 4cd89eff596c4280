// The stand-in's server: its module object and class map, the four server entry points and
// the registry keys of its classes.
#include <string>

#include "examples/optionframework/FrameworkClasses.h"
#include "platform/ComModule.h"
#include "platform/Module.h"
#include "platform/Registry.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

CComModule::ClassEntry g_classMap[] = {
    TV_CLASS_ENTRY(COptionCollection),
    TV_CLASS_ENTRY(COptionDef),
    TV_CLASS_ENTRY(COptionValueCollection),
    TV_CLASS_ENTRY(COptionValue),
};

HMODULE ThisLibrary() { return GetModuleOfAddress(reinterpret_cast<const void*>(&ThisLibrary)); }

struct LibraryMain {
  LibraryMain() { ComponentModule().Init(g_classMap, ThisLibrary(), GUID_NULL); }
  ~LibraryMain() { ComponentModule().Term(); }
} g_libraryMain;

std::string LibraryPath() {
  char path[4096] = {};
  DWORD length = GetModuleFileNameA(ThisLibrary(), path, sizeof path);
  return length ? std::string(path, length) : std::string();
}

LONG SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc) return rc;
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return rc;
}

HRESULT Removed(LONG rc) {
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

HRESULT RegisterFrameworkClass(REFCLSID clsid, const char* progId, const char* description,
                               bool bRegister) {
  const std::string classKey = "CLSID\\" + GuidToString(clsid);
  if (!bRegister) {
    HRESULT hr = Removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, progId));
    if (FAILED(hr)) return hr;
    return Removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey.c_str()));
  }
  const std::string path = LibraryPath();
  if (path.empty()) return E_UNEXPECTED;
  LONG rc = SetText(progId, nullptr, description);
  if (!rc) rc = SetText(std::string(progId) + "\\CLSID", nullptr, GuidToString(clsid));
  if (!rc) rc = SetText(classKey, nullptr, description);
  if (!rc) rc = SetText(classKey + "\\ProgID", nullptr, progId);
  if (!rc) rc = SetText(classKey + "\\InprocServer32", nullptr, path);
  if (!rc) rc = SetText(classKey + "\\InprocServer32", "ThreadingModel", "Both");
  return rc ? HRESULT_FROM_WIN32(rc) : S_OK;
}

HRESULT COptionValueCollection::FireEvent(LONG EventId, VARIANT Item) {
  if (EventId < 1 || EventId > 4) return E_INVALIDARG;
  IDispatch* self = static_cast<IOptionValueCollection*>(this);
  // Held for the walk: a sink may drop the last outside reference.
  CComPtr<IDispatch> keep(self);
  HRESULT copied = S_OK;
  ForEachSink<IDispatch>([&](IDispatch* sink) {
    CComVariant args[2];
    if (FAILED(copied = VariantCopy(&args[0], &Item))) return;
    args[1] = CComVariant(self);
    DISPPARAMS params{args, nullptr, 2, 0};
    CComVariant result;
    sink->Invoke(EventId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                 nullptr);
  });
  return copied;
}

extern "C" TV_EXPORT HRESULT DllCanUnloadNow() {
  return ComponentModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" TV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ComponentModule().GetClassObject(rclsid, riid, ppv);
}

extern "C" TV_EXPORT HRESULT DllRegisterServer() { return ComponentModule().RegisterServer(); }

extern "C" TV_EXPORT HRESULT DllUnregisterServer() { return ComponentModule().UnregisterServer(); }
