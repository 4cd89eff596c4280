// The component registered in a registry of its own: a fresh registry backed by a temporary
// file, the component's library loaded from the build and registered through its own
// DllRegisterServer, so that tests create its objects by ProgID through the platform as a
// host would. Also reads registry values for the tests that check what registration wrote.
#pragma once

#include <optional>
#include <string>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Unknown.h"

namespace testsupport {

class RegisteredComponent {
 public:
  // register_ false: the library is loaded and the registry prepared, nothing registered.
  explicit RegisteredComponent(bool register_ = true);
  ~RegisteredComponent();
  RegisteredComponent(const RegisteredComponent&) = delete;
  RegisteredComponent& operator=(const RegisteredComponent&) = delete;

  // What DllRegisterServer returned (E_UNEXPECTED when it was not called or not found).
  HRESULT RegisterResult() const { return m_registerResult; }
  HMODULE Library() const { return m_library; }
  const std::string& RegistryPath() const { return m_registryPath; }
  // The component's file as registration should name it.
  static std::string LibraryPath();

  // The library's export `name` as a function of type Fn (null when it is missing).
  template <class Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(GetProcAddress(m_library, name));
  }

  HRESULT CallRegister() const;
  HRESULT CallUnregister() const;
  HRESULT CanUnloadNow() const;

 private:
  HMODULE m_library = nullptr;
  std::string m_registryPath;
  HRESULT m_registerResult = E_UNEXPECTED;
};

// Registry reads under a root: whether a key exists, and a REG_SZ value of it (the default
// value for an empty name), without its NUL.
bool RegistryKeyExists(HKEY root, const std::string& path);
std::optional<std::string> RegistryText(HKEY root, const std::string& path,
                                        const std::string& valueName = "");

}  // namespace testsupport
