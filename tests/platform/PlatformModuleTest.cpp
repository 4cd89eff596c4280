// Module loading: the ".dll" name forms, loading by path and by bare name from given folders
// (never from the current directory), exports, module of an address and its file name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Random.h"

namespace {

namespace fs = std::filesystem;

std::string ModulePath(HMODULE module) {
  char path[4096];
  DWORD n = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, n);
}

// The platform library's own path, found through one of its functions.
std::string PlatformLibraryPath() {
  return ModulePath(GetModuleOfAddress(reinterpret_cast<const void*>(&TvRand)));
}

TEST(Module, LibraryFileNameForms) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(LibraryFileNames("TessaPlg.dll"), (Names{"libTessaPlg.so", "TessaPlg.so", "TessaPlg.dll"}));
  EXPECT_EQ(LibraryFileNames("TessaPlg.DLL"), (Names{"libTessaPlg.so", "TessaPlg.so", "TessaPlg.DLL"}));
  EXPECT_EQ(LibraryFileNames("TessaPlg"), (Names{"libTessaPlg.so", "TessaPlg.so", "TessaPlg.dll"}));
  EXPECT_EQ(LibraryFileNames("libm.so.6"), (Names{"libm.so.6"}));
}

TEST(Module, LoadsThePlatformLibraryByPathAndFindsExports) {
  const std::string path = PlatformLibraryPath();
  ASSERT_NE(path.find("libtessplatform.so"), std::string::npos) << path;
  HMODULE module = LoadLibraryFromFolders(path.c_str(), {});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, GetModuleOfAddress(reinterpret_cast<const void*>(&TvSrand)));
  EXPECT_EQ(ModulePath(module), path);

  FARPROC proc = GetProcAddress(module, "_Z6TvRandv");
  EXPECT_EQ(reinterpret_cast<void*>(proc), reinterpret_cast<void*>(&TvRand));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "SnapIn_OnLoaded"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));

  // A bare ".dll" name maps to the library convention inside the given folder.
  const std::string folder = fs::path(path).parent_path().string();
  HMODULE again = LoadLibraryFromFolders("tessplatform.dll", {"/nonexistent", folder});
  EXPECT_EQ(again, module);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(Module, MissingLibrariesAndBadArguments) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("TessaPlg.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryFromFolders("/nonexistent/TessaPlg.dll", {}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Module, BareNamesAreNotLookedForInTheCurrentDirectory) {
  // A small C library of the system stands in for a planted file (a second copy of an
  // instrumented library would upset the sanitizers).
  HMODULE system = LoadLibraryFromFolders("libanl.so.1", {});
  if (!system) GTEST_SKIP() << "no libanl.so.1 on this system";
  const std::string systemPath = ModulePath(system);
  FreeLibrary(system);
  // Under the sanitizers the loader can answer with another object; never copy one of ours.
  if (systemPath.find("libanl") == std::string::npos) GTEST_SKIP() << "libanl resolved to " << systemPath;
  char pattern[] = "/tmp/tvmodule-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::copy_file(systemPath, dir / "libcwdonly.so");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  SetLastError(0);
  HMODULE fromCwd = LoadLibraryA("cwdonly.dll");
  DWORD error = GetLastError();
  fs::current_path(previous);
  EXPECT_EQ(fromCwd, nullptr);
  EXPECT_EQ(error, ERROR_MOD_NOT_FOUND);

  HMODULE fromFolder = LoadLibraryFromFolders("cwdonly.dll", {dir.string()});
  EXPECT_NE(fromFolder, nullptr);
  if (fromFolder) {
    EXPECT_TRUE(FreeLibrary(fromFolder));
  }
  fs::remove_all(dir);
}

TEST(Module, ModuleOfAddressAndFileNames) {
  static int localObject;
  HMODULE main = GetModuleOfAddress(&localObject);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, GetModuleOfAddress(nullptr));
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ModulePath(main), exe);
  EXPECT_EQ(ModulePath(nullptr), exe);

  int onTheStack = 0;
  SetLastError(0);
  EXPECT_EQ(GetModuleOfAddress(&onTheStack), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // A short buffer gets the cut path, NUL-terminated, and the buffer size.
  char small[5] = {'#', '#', '#', '#', '#'};
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), exe.substr(0, 4));
}

}  // namespace
