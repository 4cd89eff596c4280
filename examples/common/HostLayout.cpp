// The example hosts' build-tree and install-tree defaults (see HostLayout.h).
#include "examples/common/HostLayout.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Registry.h"

namespace examples {
namespace {

namespace fs = std::filesystem;

// The program's own folder, or empty when the system does not say.
fs::path ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// An installed host runs from somewhere other than the folder it was built in.
bool Installed() {
  std::error_code ec;
  fs::path folder = ProgramFolder();
  return !folder.empty() && !fs::equivalent(folder, TV_BUILD_PROGRAM_DIR, ec);
}

}  // namespace

std::string ComponentPath() {
  if (!Installed()) return TV_COMPONENT_PATH;
  return (ProgramFolder() / TV_INSTALL_COMPONENT_FROM_BIN).lexically_normal().string();
}

std::string DefaultRegistry() {
  if (!Installed()) return TV_DEFAULT_REGISTRY;
  const char* named = std::getenv("TV_REGISTRY_FILE");
  return named && *named ? std::string(named) : RegistryDefaultFile();
}

std::string OptionFrameworkPath() { return Installed() ? std::string() : TV_OPTION_FRAMEWORK_PATH; }

}  // namespace examples
