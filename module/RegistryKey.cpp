// Registry key holder and the tree operations of the registration scripts.
#include "module/RegistryKey.h"

// Owns one open key handle and turns platform codes into HRESULTs for the registration scripts.
// The handle is closed on destruction or before the holder is reused.
RegistryKey::~RegistryKey() { Close(); }

void RegistryKey::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

HRESULT RegistryKey::Create(HKEY parent, const std::string& path) {
  // Without this, a second Create would overwrite the open handle and leak it.
  Close();
  return RegistryResult(RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &m_key, nullptr));
}

HRESULT RegistryKey::SetText(const std::string& name, const std::string& value) {
  if (!m_key) return E_UNEXPECTED;
  const BYTE* data = reinterpret_cast<const BYTE*>(value.c_str());
  // The size is in bytes and includes the NUL: "Both" is stored as 5.
  return RegistryResult(RegSetValueExA(m_key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                       data, static_cast<DWORD>(value.size() + 1)));
}

HRESULT SetRegistryDefault(HKEY parent, const std::string& path, const std::string& value) {
  RegistryKey key;
  HRESULT hr = key.Create(parent, path);
  if (FAILED(hr)) return hr;
  return key.SetText("", value);
}

HRESULT DeleteRegistryTree(HKEY parent, const std::string& path) {
  LONG rc = RegDeleteTreeA(parent, path.c_str());
  // This lets a first registration, or a repeated unregistration, pass over absent keys.
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
  return RegistryResult(rc);
}

void DeleteRegistryKeyIfEmpty(HKEY parent, const std::string& path) {
  // RegDeleteKeyA refuses a key that has sub-keys, so the result can be ignored.
  RegDeleteKeyA(parent, path.c_str());
}

HRESULT RegistryResult(LONG rc) {
  // Access denied, code 5, becomes 0x80070005.
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

std::string RegistryText(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}
