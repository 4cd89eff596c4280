// Writes and removes the keys that register a type library and its automation interfaces.
#include "module/TypeLibRegistration.h"

#include <cstdio>
#include <filesystem>

#include "module/RegistryKey.h"

namespace {

// The marshalers of automation interfaces: dual and oleautomation ones, and dispinterfaces.
constexpr GUID kOleAutomationMarshaler =
    TV_GUID(0x00020424, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr GUID kDispatchMarshaler =
    TV_GUID(0x00020420, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Both numbers are written in hexadecimal, so version 1.10 gives "1.a". The version key and each
// interface's Version value take their text from here and therefore agree.
std::string VersionText(const TvLibraryDesc& library) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", library.majorVersion, library.minorVersion);
  return text;
}

std::string LibraryKey(const TvLibraryDesc& library) {
  return "TypeLib\\" + GuidToString(library.guid);
}

// Registering and unregistering both filter with this test, so they touch the same set of
// interfaces. A plain TKIND_INTERFACE without either flag is skipped, as are coclasses, enums and
// the other kinds.
bool IsAutomationInterface(const TvTypeDesc& type) {
  if (type.kind == TKIND_DISPATCH) return true;
  return type.kind == TKIND_INTERFACE &&
         (type.typeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0;
}

std::string InterfaceKey(const TvTypeDesc& type) { return "Interface\\" + GuidToString(type.guid); }

HRESULT RegisterInterface(const TvTypeDesc& type, const TvLibraryDesc& library) {
  std::string key = InterfaceKey(type);
  // A dual interface may be described as TKIND_DISPATCH too, but it also has a vtable, so only a
  // dispinterface without the dual flag gets the dispatch marshaler.
  bool pureDispatch = type.kind == TKIND_DISPATCH && !(type.typeFlags & TYPEFLAG_FDUAL);
  std::string marshaler = GuidToString(pureDispatch ? kDispatchMarshaler : kOleAutomationMarshaler);
  HRESULT hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key, RegistryText(type.name));
  // From here each step runs only if the one before succeeded. Keys already written stay in place
  // after a failure.
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid", marshaler);
  if (SUCCEEDED(hr))
    hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", marshaler);
  if (FAILED(hr)) return hr;
  // One open key serves both values below; the empty name addresses the key's default value.
  RegistryKey typeLib;
  hr = typeLib.Create(HKEY_CLASSES_ROOT, key + "\\TypeLib");
  if (SUCCEEDED(hr)) hr = typeLib.SetText("", GuidToString(library.guid));
  if (SUCCEEDED(hr)) hr = typeLib.SetText("Version", VersionText(library));
  return hr;
}

HRESULT RegisterLibraryKey(const TvLibraryDesc& library, const std::string& path) {
  std::string key = LibraryKey(library) + "\\" + VersionText(library);
  std::string folder = std::filesystem::path(path).parent_path().string();
  HRESULT hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key, RegistryText(library.help));
  // The "0" level is the locale identifier, here the language-neutral one.
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key + "\\0\\win32", path);
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key + "\\FLAGS", "0");
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, key + "\\HELPDIR", folder);
  return hr;
}

}  // namespace

HRESULT RegisterTypeLibrary(const TvLibraryDesc& library, const std::string& path) {
  // The library key comes first, and the loop ends at the first interface that fails, with that
  // error as the result.
  HRESULT hr = RegisterLibraryKey(library, path);
  for (UINT i = 0; SUCCEEDED(hr) && i < library.typeCount; ++i) {
    const TvTypeDesc& type = *library.types[i];
    if (IsAutomationInterface(type)) hr = RegisterInterface(type, library);
  }
  return hr;
}

HRESULT UnregisterTypeLibrary(const TvLibraryDesc& library) {
  // Interfaces go first and the library's version key last, so a failure in the loop leaves the
  // version key standing.
  HRESULT hr = S_OK;
  for (UINT i = 0; SUCCEEDED(hr) && i < library.typeCount; ++i) {
    const TvTypeDesc& type = *library.types[i];
    if (IsAutomationInterface(type)) hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, InterfaceKey(type));
  }
  if (FAILED(hr)) return hr;
  hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, LibraryKey(library) + "\\" + VersionText(library));
  // The result is ignored: the requested version is already gone, and a key kept for other
  // versions is no error.
  if (SUCCEEDED(hr)) DeleteRegistryKeyIfEmpty(HKEY_CLASSES_ROOT, LibraryKey(library));
  return hr;
}
