// The four entry points of the component's library, as a host or test finds them by name.
#pragma once

#include "platform/Unknown.h"

extern "C" {
// S_OK when no object, held class object or server lock of the component is alive, else
// S_FALSE.
TV_EXPORT HRESULT DllCanUnloadNow();
// The cached class object of a class of the map, asked for riid; CLASS_E_CLASSNOTAVAILABLE
// for any other CLSID, E_POINTER for a null ppv. *ppv is null on every failure.
TV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// Every class's registry script in map order (the first failure is returned at once), then
// the type library; the last HRESULT.
TV_EXPORT HRESULT DllRegisterServer();
// The same in unregister mode.
TV_EXPORT HRESULT DllUnregisterServer();
}

using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
