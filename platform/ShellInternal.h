// Shared inside the platform's shell stand-in: the task allocator that serves as the shell's
// allocator, and the namespace of this machine.
#pragma once

#include "platform/Shell.h"

namespace tv_shell {

// The allocator over task memory; it lives for the process and counts no references.
IMalloc& TaskAllocator();
// The platform's own namespace: the desktop with the network connections folder.
ShellNamespace& MachineNamespace();

}  // namespace tv_shell
