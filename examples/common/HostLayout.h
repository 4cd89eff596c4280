// Where an example host finds the component and the registry file it uses by default: in the
// build tree it was built in, the build's component and a registry file of the build's own;
// once installed, the component in the install tree's library folder and the registry file
// the platform chooses (TV_REGISTRY_FILE, else the per-user default).
#pragma once

#include <string>

namespace examples {

std::string ComponentPath();
std::string DefaultRegistry();
// The option framework stand-in beside the build's component; empty once installed (the
// stand-in is not installed).
std::string OptionFrameworkPath();

}  // namespace examples
