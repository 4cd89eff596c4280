// Registration of the component's resource table with the platform, under the module that
// holds this code (the component's library, or a test program that links the code).
#include "resources/ComponentResources.h"

#include "platform/Module.h"

namespace {

struct Registration {
  Registration()
      : module(GetModuleOfAddress(reinterpret_cast<const void*>(&ComponentResourceInstance))) {
    TvRegisterModuleResources(module, &ComponentResourceTable());
  }
  ~Registration() { TvUnregisterModuleResources(module); }
  HMODULE module;
};

}  // namespace

HINSTANCE ComponentResourceInstance() {
  static Registration registration;
  return registration.module;
}
