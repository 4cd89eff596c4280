// A temporary registry with the component registered into it through the library's export.
#include "support/RegisteredComponent.h"

#include <filesystem>
#include <random>
#include <vector>

namespace testsupport {

namespace {

using ServerEntry = HRESULT (*)();

std::string TemporaryRegistryPath() {
  std::random_device random;
  auto name = "tv-registry-" + std::to_string(random()) + "-" + std::to_string(random()) + ".reg";
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

// The order matters: the registry is pointed at the temporary file before the library is loaded
// and registered, so the registration lands there.
RegisteredComponent::RegisteredComponent(bool register_) {
  RegistryReset();
  m_registryPath = TemporaryRegistryPath();
  RegistrySetFile(m_registryPath.c_str());
  m_library = LoadLibraryFromFolders(LibraryPath().c_str(), {});
  if (register_) m_registerResult = CallRegister();
}

// Tests must release the library's objects before this runs, because their code goes away with
// FreeLibrary.
RegisteredComponent::~RegisteredComponent() {
  RegistryReset();
  std::error_code ignored;
  std::filesystem::remove(m_registryPath, ignored);
  if (m_library) FreeLibrary(m_library);
}

std::string RegisteredComponent::LibraryPath() {
  // Normalising works on the text alone, so /b/x/../c.so becomes /b/c.so without resolving
  // symbolic links.
  return std::filesystem::absolute(TV_COMPONENT_PATH).lexically_normal().string();
}

// Returns its result without storing it: RegisterResult keeps reporting the constructor's call.
HRESULT RegisteredComponent::CallRegister() const {
  auto entry = Export<ServerEntry>("DllRegisterServer");
  return entry ? entry() : E_UNEXPECTED;
}

HRESULT RegisteredComponent::CallUnregister() const {
  auto entry = Export<ServerEntry>("DllUnregisterServer");
  return entry ? entry() : E_UNEXPECTED;
}

// S_OK and S_FALSE are both success codes, so compare the value itself; SUCCEEDED cannot tell "can
// unload" from "still in use".
HRESULT RegisteredComponent::CanUnloadNow() const {
  auto entry = Export<ServerEntry>("DllCanUnloadNow");
  return entry ? entry() : E_UNEXPECTED;
}

// Any failure to open the key counts as absent, not only a missing key.
bool RegistryKeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<std::string> RegistryText(HKEY root, const std::string& path,
                                        const std::string& valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  // A null name selects the key's default value.
  const char* name = valueName.empty() ? nullptr : valueName.c_str();
  DWORD type = REG_NONE, size = 0;
  std::optional<std::string> text;
  // The first query passes no buffer and only learns the type and size; values of other types give
  // nullopt.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // The extra zero byte ends the text even when the value was stored without its NUL. For abc
    // stored with one, size is 4 and the buffer 5 bytes, and the string still stops after abc.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS)
      text = std::string(reinterpret_cast<const char*>(data.data()));
  }
  RegCloseKey(key);
  return text;
}

}  // namespace testsupport
