// tvregsvr [--registry FILE] [-u] path/to/library.so
// Loads a server library, runs its DllRegisterServer (or DllUnregisterServer with -u) and saves
// the registry to FILE (default: the environment's TV_REGISTRY_FILE, else the per-user file
// every host reads when it names none), so that later processes find the classes it registered.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Registry.h"

namespace {

using ServerEntry = HRESULT (*)();

struct Options {
  std::string registry;
  std::string library;
  bool unregister = false;
};

int Usage() {
  std::fprintf(stderr, "usage: tvregsvr [--registry FILE] [-u] path/to/library.so\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--registry" && i + 1 < argc) {
      options.registry = argv[++i];
    } else if (arg == "-u") {
      options.unregister = true;
    } else if (!arg.empty() && arg[0] != '-' && options.library.empty()) {
      options.library = arg;
    } else {
      return false;
    }
  }
  if (options.registry.empty()) {
    const char* env = std::getenv("TV_REGISTRY_FILE");
    options.registry = env ? std::string(env) : RegistryDefaultFile();
  }
  return !options.library.empty();
}

// The library's own path is what it registers, so it is loaded by its absolute path.
// Links are kept: a library registered by its soname link keeps working after an update that
// moves the link to a newer file.
bool AbsolutePath(const std::string& path, std::string& out) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  out = std::filesystem::absolute(path, ec).lexically_normal().string();
  return !ec;
}

int Run(const Options& options) {
  if (options.registry.empty()) {
    std::fprintf(stderr,
                 "tvregsvr: no registry file (give --registry, set TV_REGISTRY_FILE or HOME)\n");
    return 1;
  }
  LONG rc = options.registry == RegistryDefaultFile() ? RegistrySetDefaultFile()
                                                      : RegistrySetFile(options.registry.c_str());
  if (rc) {
    std::fprintf(stderr, "tvregsvr: cannot read registry file %s (error %d)\n",
                 options.registry.c_str(), rc);
    return 1;
  }
  std::string path;
  if (!AbsolutePath(options.library, path)) {
    std::fprintf(stderr, "tvregsvr: cannot find %s\n", options.library.c_str());
    return 1;
  }
  // Kept loaded until exit: the registry may still hold what the library handed it.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "tvregsvr: cannot load %s: %s\n", path.c_str(), ::dlerror());
    return 1;
  }
  const char* entryName = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<ServerEntry>(::dlsym(library, entryName));
  if (!entry) {
    std::fprintf(stderr, "tvregsvr: %s does not export %s\n", path.c_str(), entryName);
    return 1;
  }
  HRESULT hr = entry();
  LONG saved = RegistryFlush();
  if (hr < 0) {
    std::fprintf(stderr, "tvregsvr: %s failed with 0x%08X\n", entryName, static_cast<unsigned>(hr));
    return 1;
  }
  if (saved) {
    std::fprintf(stderr, "tvregsvr: cannot write registry file %s (error %d)\n",
                 options.registry.c_str(), saved);
    return 1;
  }
  std::printf("%s: %s succeeded (registry file %s)\n", path.c_str(), entryName,
              options.registry.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  return Run(options);
}
