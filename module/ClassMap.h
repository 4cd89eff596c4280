// The class map: every creatable class of the component, in the order in which registration
// runs and class objects are looked up.
#pragma once

#include <span>

#include "platform/ComModule.h"

// The rows the module object is started with (it writes the class-object slots).
std::span<CComModule::ClassEntry> ComponentClassMap();
