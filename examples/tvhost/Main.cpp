// Example host: registers the component and the option framework stand-in into a registry
// file, as an installer would, through their own DllRegisterServer, and lists the classes the
// registry then offers. Given a message file, it loads it into a decoder created by ProgID and
// shows the decoder as a node of its tree: identifier, name, children, the context menu's
// items, the options and a rename through UpdateName.
//   tvhost [--registry FILE] [MESSAGE [--rename TEXT]]
//   (default registry: tessaravine.reg in the build folder; installed, the platform's registry
//   file, and no stand-in)
#include <cstdio>
#include <string>
#include <vector>

#include "examples/common/HostLayout.h"
#include "examples/tvhost/NodeReport.h"
#include "module/DllExports.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ErrorInfo.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kProgIdPrefixes[] = {"Tessaravine.", "Halvernstrood."};

struct Options {
  std::string registry = examples::DefaultRegistry();
  std::string message;
  std::string rename;
  bool hasRename = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--registry" && i + 1 < argc) {
      options.registry = argv[++i];
    } else if (arg == "--rename" && i + 1 < argc) {
      options.rename = argv[++i];
      options.hasRename = true;
    } else if (!arg.empty() && arg[0] != '-' && options.message.empty()) {
      options.message = arg;
    } else {
      return false;
    }
  }
  return !options.hasRename || !options.message.empty();
}

bool HasKnownPrefix(const std::string& progId) {
  for (const char* prefix : kProgIdPrefixes)
    if (progId.rfind(prefix, 0) == 0) return true;
  return false;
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
    if (!HasKnownPrefix(progId)) continue;
    classes.push_back({progId, DefaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID")});
  }
  return classes;
}

void ListRegisteredClasses(std::FILE* out) {
  for (const RegisteredClass& entry : RegisteredClasses())
    std::fprintf(out, "%-36s %s\n", entry.progId.c_str(), entry.clsid.c_str());
}

std::string ErrorText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  CComBSTR text;
  info->GetDescription(&text);
  return BstrToMultiByte(text.m_str);
}

int ShowNode(const Options& options) {
  CLSID clsid{};
  CComPtr<IMimeDecoder> decoder;
  HRESULT hr = CLSIDFromProgIDA("Tessaravine.Decoder", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMimeDecoder,
                          reinterpret_cast<void**>(&decoder));
  if (FAILED(hr)) {
    std::fprintf(stderr, "tvhost: cannot create the decoder (0x%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = decoder->LoadFromFile(CComBSTR(options.message.c_str()), &loaded);
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    std::fprintf(stderr, "tvhost: %s\n", ErrorText().c_str());
    return 1;
  }
  hr = PrintNodeReport(decoder, options.hasRename ? options.rename.c_str() : nullptr, stdout,
                       stderr);
  return FAILED(hr) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: tvhost [--registry FILE] [MESSAGE [--rename TEXT]]\n");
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
  const std::string framework = examples::OptionFrameworkPath();
  if (!framework.empty()) {
    hr = RegisterComponent(framework.c_str());
    if (FAILED(hr)) {
      std::fprintf(stderr, "tvhost: registering %s failed (0x%08X)\n", framework.c_str(),
                   static_cast<unsigned>(hr));
      return 1;
    }
  }
  if (!options.message.empty()) return ShowNode(options);
  std::printf("registered %s%s%s in %s\n", component.c_str(), framework.empty() ? "" : " and ",
              framework.c_str(), options.registry.c_str());
  ListRegisteredClasses(stdout);
  return 0;
}
