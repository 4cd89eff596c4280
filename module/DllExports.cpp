// The four server entry points of the component, over its module object.
#include "module/DllExports.h"

#include "interface/Tessaravine.h"
#include "module/RegistryScript.h"
#include "module/TypeLibRegistration.h"
#include "platform/ComModule.h"

// Forwards the library's entry points to the one module object, and adds the type library to
// registration. Classes go first in both directions, and the type library is touched only after
// they succeed.
extern "C" TV_EXPORT HRESULT DllCanUnloadNow() {
  return ComponentModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" TV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ComponentModule().GetClassObject(rclsid, riid, ppv);
}

extern "C" TV_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = ComponentModule().RegisterServer();
  if (FAILED(hr)) return hr;
  // The registered path is the same one the class scripts write as their server.
  return RegisterTypeLibrary(TvTypeLib_TESSARAVINELib, ComponentFilePath());
}

extern "C" TV_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = ComponentModule().UnregisterServer();
  if (FAILED(hr)) return hr;
  return UnregisterTypeLibrary(TvTypeLib_TESSARAVINELib);
}
