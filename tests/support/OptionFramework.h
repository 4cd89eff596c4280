// The option framework stand-in registered beside the component: its library loaded from the
// build and its own DllRegisterServer run into the current registry (a RegisteredComponent's).
#pragma once

#include "platform/Unknown.h"

namespace testsupport {

// DllRegisterServer's result, or E_UNEXPECTED when the library or its export is missing.
HRESULT RegisterOptionFramework();
HRESULT UnregisterOptionFramework();

}  // namespace testsupport
