// Process attach and detach of the component's shared library (the entry point's job). Only
// the shared library carries this file; test programs that link the code statically start the
// module themselves (module/ComponentLifetime.h).
//
// Order: the other subsystems set up their process-wide state before they are first used
// (static initialisation), the module object is built when attach first asks for it, and so it
// is destroyed only after detach has stopped it.
#include "module/ComponentLifetime.h"
#include "platform/Module.h"

namespace {

struct LibraryMain {
  LibraryMain() { ComponentProcessAttach(GetModuleOfAddress(this)); }
  ~LibraryMain() { ComponentProcessDetach(); }
} g_libraryMain;

}  // namespace
