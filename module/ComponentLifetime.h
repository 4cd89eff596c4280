// Start and stop of the component in a process. The shared library runs them from its process
// attach and detach; a test program that links the component's code directly calls them
// itself (or holds a ComponentProcessScope) before it asks the module for class objects or
// registers the classes.
#pragma once

#include "platform/Types.h"

// Seeds the calling thread's pseudo-random generator with the current time in seconds, then
// starts the module object with the class map, the module's instance handle (null: the
// module that holds this code) and the type library's identifier.
HRESULT ComponentProcessAttach(HINSTANCE instance);
// Stops the module object: the cached class objects are released. Safe to call twice.
void ComponentProcessDetach();

// Attach for the life of the object.
class ComponentProcessScope {
 public:
  explicit ComponentProcessScope(HINSTANCE instance = nullptr) { ComponentProcessAttach(instance); }
  ~ComponentProcessScope() { ComponentProcessDetach(); }
  ComponentProcessScope(const ComponentProcessScope&) = delete;
  ComponentProcessScope& operator=(const ComponentProcessScope&) = delete;
};
