// The one registry script every class of the component runs, and the component's own path,
// which the script writes as the in-process server.
#include "module/RegistryScript.h"

#include <filesystem>
#include <vector>

#include "interface/Tessaravine.h"
#include "module/RegistryKey.h"
#include "platform/ComModule.h"
#include "platform/Module.h"

namespace {

// Registers or removes one class under HKEY_CLASSES_ROOT. The class is first looked up in the type
// library to build its names and key paths, which both directions then share, so removal finds
// what registration wrote. Steps run in order and stop at the first failure, whose HRESULT is
// returned.
constexpr const char* kProgIdPrefix = "Tessaravine.";
constexpr const char* kVersionSuffix = ".1";
constexpr const char* kThreadingModel = "Both";

struct ClassKeys {
  std::string description;  // "Collection Class"
  std::string clsid;        // braced
  std::string versioned;    // Tessaravine.Collection.1
  std::string independent;  // Tessaravine.Collection
  std::string clsidKey;     // CLSID\{...}
};

bool DescribeClass(REFCLSID clsid, const char* progIdStem, ClassKeys& keys) {
  const TvTypeDesc* coclass = TvFindTypeInLibrary(TvTypeLib_TESSARAVINELib, clsid);
  // An identifier that belongs to something other than a coclass, such as an interface, is refused
  // before keys is filled.
  if (!coclass || coclass->kind != TKIND_COCLASS) return false;
  std::string name = RegistryText(coclass->name);
  // A given stem changes only the ProgIDs. For a coclass named Collection, the stem "Box" gives
  // Tessaravine.Box and Tessaravine.Box.1, while the description stays "Collection Class".
  std::string stem = progIdStem ? progIdStem : name;
  keys.description = name + " Class";
  keys.clsid = GuidToString(clsid);
  keys.independent = kProgIdPrefix + stem;
  keys.versioned = keys.independent + kVersionSuffix;
  keys.clsidKey = "CLSID\\" + keys.clsid;
  return true;
}

// Both ProgID forms point to the CLSID. A null curVer leaves out the CurVer key, which belongs to
// the version-independent form alone.
HRESULT WriteProgIdKey(const std::string& progId, const ClassKeys& keys, const char* curVer) {
  HRESULT hr = SetRegistryDefault(HKEY_CLASSES_ROOT, progId, keys.description);
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, progId + "\\CLSID", keys.clsid);
  if (SUCCEEDED(hr) && curVer)
    hr = SetRegistryDefault(HKEY_CLASSES_ROOT, progId + "\\CurVer", curVer);
  return hr;
}

HRESULT WriteInprocServer(const std::string& clsidKey) {
  RegistryKey server;
  HRESULT hr = server.Create(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32");
  if (SUCCEEDED(hr)) hr = server.SetText("", ComponentFilePath());
  // COM reads the threading model as a named value on this same key, so the key is held open for
  // both writes.
  if (SUCCEEDED(hr)) hr = server.SetText("ThreadingModel", kThreadingModel);
  return hr;
}

HRESULT WriteClsidKey(const ClassKeys& keys) {
  // The class's key is written again as a whole, so that nothing of an older registration
  // stays below it.
  HRESULT hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, keys.clsidKey);
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, keys.clsidKey, keys.description);
  const std::string& base = keys.clsidKey;
  if (SUCCEEDED(hr)) hr = SetRegistryDefault(HKEY_CLASSES_ROOT, base + "\\ProgID", keys.versioned);
  if (SUCCEEDED(hr))
    hr = SetRegistryDefault(HKEY_CLASSES_ROOT, base + "\\VersionIndependentProgID",
                            keys.independent);
  if (SUCCEEDED(hr)) {
    // This key has no value; its presence is the whole mark, so it is just created and closed
    // again.
    RegistryKey programmable;
    hr = programmable.Create(HKEY_CLASSES_ROOT, base + "\\Programmable");
  }
  if (SUCCEEDED(hr)) hr = WriteInprocServer(base);
  if (SUCCEEDED(hr))
    hr = SetRegistryDefault(HKEY_CLASSES_ROOT, base + "\\TypeLib",
                            GuidToString(LIBID_TESSARAVINELib));
  return hr;
}

HRESULT Register(const ClassKeys& keys) {
  HRESULT hr = WriteProgIdKey(keys.versioned, keys, nullptr);
  // The independent ProgID is written after the versioned one that its CurVer names.
  if (SUCCEEDED(hr)) hr = WriteProgIdKey(keys.independent, keys, keys.versioned.c_str());
  if (SUCCEEDED(hr)) hr = WriteClsidKey(keys);
  return hr;
}

HRESULT Unregister(const ClassKeys& keys) {
  // Missing keys count as deleted, so a partly registered class can still be removed and a second
  // run succeeds.
  HRESULT hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, keys.versioned);
  if (SUCCEEDED(hr)) hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, keys.independent);
  if (SUCCEEDED(hr)) hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, keys.clsidKey);
  return hr;
}

std::string ModuleFilePath(HMODULE module) {
  std::vector<char> buffer(512);
  for (;;) {
    DWORD length = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A result that fits excludes the NUL and is therefore shorter than the buffer. A length equal
    // to the buffer size means the path was cut off, so the loop doubles the buffer, from 512 to
    // 1024 and on, and asks again.
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

HRESULT RunClassRegistryScript(REFCLSID clsid, const char* progIdStem, bool bRegister) {
  ClassKeys keys;
  // An unknown class fails here, before the registry is touched.
  if (!DescribeClass(clsid, progIdStem, keys)) return E_UNEXPECTED;
  return bRegister ? Register(keys) : Unregister(keys);
}

std::string ComponentFilePath() {
  HMODULE module = ComponentModule().GetModuleInstance();
  // With no instance handle stored in the module object, the address of this function identifies
  // the library that contains it.
  if (!module) module = GetModuleOfAddress(reinterpret_cast<const void*>(&ComponentFilePath));
  std::string path = ModuleFilePath(module);
  if (path.empty()) return path;
  // The loader keeps the name the library was loaded by; clients need it whole.
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(path, error);
  // Normalizing works on the text alone: /opt/a/../b.so becomes /opt/b.so without following links.
  // If the absolute path can't be formed, the loader's name is returned as it is.
  return error ? path : whole.lexically_normal().string();
}
