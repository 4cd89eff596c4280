// The component's process attach and detach: the module object is started with the class map
// and stopped again, which releases the class objects it cached.
#include "module/ComponentLifetime.h"

#include <ctime>

#include "interface/Tessaravine.h"
#include "module/ClassMap.h"
#include "platform/ComModule.h"
#include "platform/Module.h"
#include "platform/Random.h"

HRESULT ComponentProcessAttach(HINSTANCE instance) {
  // The run time's generator state is per thread: the seed holds for the loading thread.
  TvSrand(static_cast<unsigned int>(std::time(nullptr)));
  if (!instance) instance = GetModuleOfAddress(reinterpret_cast<const void*>(&ComponentProcessAttach));
  return ComponentModule().Init(ComponentClassMap(), instance, LIBID_TESSARAVINELib);
}

void ComponentProcessDetach() { ComponentModule().Term(); }
