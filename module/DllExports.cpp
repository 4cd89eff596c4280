// The four server entry points of the component.
#include "platform/Unknown.h"

extern "C" TV_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }

extern "C" TV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" TV_EXPORT HRESULT DllRegisterServer() { return S_OK; }

extern "C" TV_EXPORT HRESULT DllUnregisterServer() { return S_OK; }
