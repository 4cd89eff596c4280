// Module loading over dlopen/dladdr. Bare names are looked for only in the folders given
// (for LoadLibraryA the caller's own folder) and by the loader's search, which never looks
// in the current directory, so a file planted there cannot be loaded in a library's place.
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Handle.h"

namespace {

// Maps Win32 module calls onto the dynamic loader, with dlopen handles serving as module handles.
// A load expands the name into candidate file names, tries them folder by folder and ends with the
// loader's own search; LoadLibraryA supplies its caller's folder, found from the return address.
// Queries by address or handle go through the loader's link_map records, where the main program
// has an empty name and so needs its path from /proc/self/exe. Failures are reported through the
// last-error value.
bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".dll";
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// RTLD_NOW makes a library with unresolved symbols fail here, where the next candidate can be
// tried, and not at some later call.
HMODULE Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }

std::string ExecutablePath() {
  char path[PATH_MAX];
  // readlink does not terminate its result, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The loader's record of the object that holds an address; null when none does.
const link_map* ObjectOf(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

bool IsMainProgram(const link_map* map) { return !map->l_name || !*map->l_name; }

std::string FolderOfAddress(const void* address) {
  const link_map* map = ObjectOf(address);
  if (!map) return {};
  std::string path = IsMainProgram(map) ? ExecutablePath() : map->l_name;
  // Resolving symbolic links gives the folder where the file really lies; if that fails, the
  // unresolved path is used.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved) {
    path = resolved;
    std::free(resolved);
  }
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HMODULE MainProgram() {
  HMODULE main = dlopen(nullptr, RTLD_LAZY);
  if (main) dlclose(main);  // the main program stays; no use is counted
  return main;
}

HMODULE NotFound() {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

}  // namespace

std::vector<std::string> LibraryFileNames(const std::string& name) {
  // "Foo.DLL" gives libFoo.so, Foo.so and Foo.DLL, in that order. "Foo" passes through here as
  // "Foo.dll", while "libm.so.6" already has a dot and stays the only candidate.
  if (EndsWithDll(name)) {
    std::string stem = name.substr(0, name.size() - 4);
    return {"lib" + stem + ".so", stem + ".so", name};
  }
  if (name.find('.') == std::string::npos) return LibraryFileNames(name + ".dll");
  return {name};
}

HMODULE LoadLibraryFromFolders(LPCSTR name, const std::vector<std::string>& folders) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string given = name;
  const size_t slash = given.rfind('/');
  if (slash != std::string::npos) {
    if (HMODULE module = IsRegularFile(given) ? Open(given) : nullptr) return module;
    const std::string folder = given.substr(0, slash + 1);
    for (const std::string& file : LibraryFileNames(given.substr(slash + 1))) {
      const std::string path = folder + file;
      // The given path was tried above, so it is not opened a second time.
      if (path == given || !IsRegularFile(path)) continue;
      if (HMODULE module = Open(path)) return module;
    }
    return NotFound();
  }
  const std::vector<std::string> files = LibraryFileNames(given);
  for (const std::string& folder : folders) {
    // An empty folder would turn the candidate into a path in the root directory.
    if (folder.empty()) continue;
    for (const std::string& file : files) {
      const std::string path = folder + "/" + file;
      if (!IsRegularFile(path)) continue;
      if (HMODULE module = Open(path)) return module;
    }
  }
  // These names contain no slash, which is what makes dlopen use its search path.
  for (const std::string& file : files)
    if (HMODULE module = Open(file)) return module;
  return NotFound();
}

// Must not be inlined: the return address would then belong to the caller's own caller, and the
// wrong folder could be searched.
__attribute__((noinline)) HMODULE LoadLibraryA(LPCSTR name) {
  std::vector<std::string> folders;
  std::string callerFolder = FolderOfAddress(__builtin_return_address(0));
  if (!callerFolder.empty()) folders.push_back(callerFolder);
  return LoadLibraryFromFolders(name, folders);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Win32 callers pass an ordinal as a small integer in the pointer itself, so this test must come
  // before dlsym reads the name as a string.
  if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {  // an ordinal, or null
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE GetModuleOfAddress(const void* address) {
  if (!address) return MainProgram();
  const link_map* map = ObjectOf(address);
  if (!map) return NotFound();
  if (IsMainProgram(map)) return MainProgram();
  // RTLD_NOLOAD returns a handle only if the library is already loaded, but still counts a use.
  HMODULE module = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (!module) return NotFound();
  dlclose(module);  // balances the lookup; the module itself stays loaded
  return module;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (!fileName && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path;
  if (!module) {
    path = ExecutablePath();
  } else {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map)
      path = IsMainProgram(map) ? ExecutablePath() : map->l_name;
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // Handled before the copying below, where size - 1 would wrap around and fileName may be null.
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The strict comparison leaves room for the terminator. A path of 10 characters fits a size of
  // 11 and returns 10; with a size of 10 it is cut to 9 characters and also returns 10, so a
  // result equal to the size means truncation.
  if (path.size() < size) {
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(fileName, path.data(), size - 1);
  fileName[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
