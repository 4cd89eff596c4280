// An open registry key that closes itself, and the few registry operations the registration
// scripts need, with the platform's error codes turned into HRESULTs in one place.
#pragma once

#include <string>

#include "platform/Registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens parent\path, creating every missing key on the way.
  HRESULT Create(HKEY parent, const std::string& path);
  // A REG_SZ value with its terminating NUL; an empty name is the key's default value.
  HRESULT SetText(const std::string& name, const std::string& value);

  HKEY Get() const { return m_key; }

 private:
  void Close();

  HKEY m_key = nullptr;
};

// Creates parent\path and sets its default value (and nothing else).
HRESULT SetRegistryDefault(HKEY parent, const std::string& path, const std::string& value);

// Deletes parent\path with everything below it; a key that is not there counts as deleted.
HRESULT DeleteRegistryTree(HKEY parent, const std::string& path);

// Deletes parent\path when it has no sub-keys left; a missing key or one still in use by
// other entries is left alone without an error.
void DeleteRegistryKeyIfEmpty(HKEY parent, const std::string& path);

HRESULT RegistryResult(LONG rc);

// Names of the type library as registry text (they are ASCII).
std::string RegistryText(const char16_t* text);
