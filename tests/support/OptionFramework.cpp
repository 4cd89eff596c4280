// Registration of the option framework stand-in through its own server entry points.
#include "support/OptionFramework.h"

#include <filesystem>
#include <string>

#include "platform/Module.h"

namespace testsupport {

namespace {

using ServerEntry = HRESULT (*)();

HRESULT CallEntry(const char* name) {
  std::string path =
      std::filesystem::absolute(TV_OPTION_FRAMEWORK_PATH).lexically_normal().string();
  // Loaded for the life of the test program, as the platform keeps server libraries.
  HMODULE library = LoadLibraryFromFolders(path.c_str(), {});
  if (!library) return E_UNEXPECTED;
  auto entry = reinterpret_cast<ServerEntry>(GetProcAddress(library, name));
  return entry ? entry() : E_UNEXPECTED;
}

}  // namespace

HRESULT RegisterOptionFramework() { return CallEntry("DllRegisterServer"); }
HRESULT UnregisterOptionFramework() { return CallEntry("DllUnregisterServer"); }

}  // namespace testsupport
