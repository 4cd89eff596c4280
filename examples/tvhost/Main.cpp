// Example host: registers the component into a registry file, as an installer would, through
// the component's own DllRegisterServer, and lists the classes the registry then offers.
//   tvhost [--registry FILE]     (default: tessaravine.reg in the build folder; installed, the
//                                platform's registry file)
#include <cstdio>
#include <string>
#include <vector>

#include "examples/common/HostLayout.h"
#include "module/DllExports.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kProgIdPrefix = "Tessaravine.";

struct Options {
  std::string registry = examples::DefaultRegistry();
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--registry" && i + 1 < argc)
      options.registry = argv[++i];
    else
      return false;
  }
  return true;
}

// The library stays loaded: the registry may still hold what it handed over.
HRESULT RegisterComponent(const char* libraryPath) {
  HMODULE library = LoadLibraryFromFolders(libraryPath, {});
  if (!library) return E_FAIL;
  auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(library, "DllRegisterServer"));
  return entry ? entry() : E_FAIL;
}

std::string DefaultValue(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char data[256] = {};
  DWORD size = sizeof data - 1;
  LONG rc = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(data) : std::string();
}

struct RegisteredClass {
  std::string progId;
  std::string clsid;
};

// Every ProgID of the component under HKEY_CLASSES_ROOT, with the CLSID it names.
std::vector<RegisteredClass> RegisteredClasses() {
  std::vector<RegisteredClass> classes;
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    LONG rc = RegEnumKeyExA(HKEY_CLASSES_ROOT, index, name, &size, nullptr, nullptr, nullptr,
                            nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    std::string progId(name, size);
    if (progId.rfind(kProgIdPrefix, 0) != 0) continue;
    classes.push_back({progId, DefaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID")});
  }
  return classes;
}

void ListRegisteredClasses(std::FILE* out) {
  for (const RegisteredClass& entry : RegisteredClasses())
    std::fprintf(out, "%-36s %s\n", entry.progId.c_str(), entry.clsid.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: tvhost [--registry FILE]\n");
    return 2;
  }
  if (RegistrySetFile(options.registry.c_str()) != ERROR_SUCCESS) {
    std::fprintf(stderr, "tvhost: cannot read registry file %s\n", options.registry.c_str());
    return 1;
  }
  const std::string component = examples::ComponentPath();
  HRESULT hr = RegisterComponent(component.c_str());
  if (FAILED(hr)) {
    std::fprintf(stderr, "tvhost: registering %s failed (0x%08X)\n", component.c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("registered %s in %s\n", component.c_str(), options.registry.c_str());
  ListRegisteredClasses(stdout);
  return 0;
}
