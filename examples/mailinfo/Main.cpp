// The message viewer: loads a mail file through the component (created by ProgID through the
// platform, as a host does), prints a JSON summary of its header and part tree, and with
// --extract writes each part's exported content into a folder, one file per part number.
//   mailinfo FILE [--extract DIR] [--registry FILE]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "examples/common/HostLayout.h"
#include "examples/mailinfo/MessageReport.h"
#include "interface/Tessaravine.h"
#include "module/DllExports.h"
#include "platform/Bstr.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ErrorInfo.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

constexpr const char16_t* kDecoderProgId = u"Tessaravine.Decoder";

struct Options {
  std::string file;
  std::string extractDir;
  std::string registry = examples::DefaultRegistry();
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--extract" && i + 1 < argc)
      options.extractDir = argv[++i];
    else if (arg == "--registry" && i + 1 < argc)
      options.registry = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && options.file.empty())
      options.file = arg;
    else
      return false;
  }
  return !options.file.empty();
}

// The library stays loaded: the registry may still hold what it handed over.
HRESULT RegisterComponent(const char* libraryPath) {
  HMODULE library = LoadLibraryFromFolders(libraryPath, {});
  if (!library) return E_FAIL;
  auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(library, "DllRegisterServer"));
  return entry ? entry() : E_FAIL;
}

// The decoder by its ProgID; the component is registered first when the registry lacks it.
HRESULT CreateDecoder(CComPtr<IMimeDecoder>& decoder) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kDecoderProgId, &clsid))) {
    HRESULT hr = RegisterComponent(examples::ComponentPath().c_str());
    if (FAILED(hr)) return hr;
    hr = CLSIDFromProgID(kDecoderProgId, &clsid);
    if (FAILED(hr)) return hr;
  }
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMimeDecoder,
                          reinterpret_cast<void**>(&decoder));
}

std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  CComBSTR text;
  info->GetDescription(&text);
  info->Release();
  return mailinfo::Utf8(text.m_str, text.m_str ? SysStringLen(text.m_str) : 0);
}

// Part files are named after part numbers only, never after names the message gives.
mailinfo::PartSink ExtractInto(const std::string& dir) {
  return [dir](const std::string& number, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(dir) / number, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) return true;
    std::fprintf(stderr, "mailinfo: cannot write part %s into %s\n", number.c_str(), dir.c_str());
    return false;
  };
}

int Run(const Options& options) {
  if (RegistrySetFile(options.registry.c_str()) != ERROR_SUCCESS) {
    std::fprintf(stderr, "mailinfo: cannot read registry file %s\n", options.registry.c_str());
    return 1;
  }
  CComPtr<IMimeDecoder> decoder;
  HRESULT hr = CreateDecoder(decoder);
  if (FAILED(hr) || !decoder) {
    std::string text = ErrorText();
    std::fprintf(stderr, "mailinfo: cannot create %s (0x%08X)%s%s\n", "Tessaravine.Decoder",
                 static_cast<unsigned>(hr), text.empty() ? "" : ": ", text.c_str());
    return 1;
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // File names on the command line are UTF-8, as the component takes them.
  CComBSTR path;
  path.Attach(BstrFromMultiByte(options.file.c_str(), -1, CP_UTF8));
  hr = decoder->LoadFromFile(path, &loaded);
  if (FAILED(hr) || !loaded) {
    std::string text = ErrorText();
    if (text.empty()) text = "cannot load " + options.file;
    std::fprintf(stderr, "mailinfo: %s\n", text.c_str());
    return 1;
  }
  mailinfo::PartSink sink;
  if (!options.extractDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.extractDir, ec);
    if (ec) {
      std::fprintf(stderr, "mailinfo: cannot create %s\n", options.extractDir.c_str());
      return 1;
    }
    sink = ExtractInto(options.extractDir);
  }
  mailinfo::ReportResult report = mailinfo::DescribeMessage(decoder, "", sink);
  std::fputs(report.json.Dump().c_str(), stdout);
  return report.complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: mailinfo FILE [--extract DIR] [--registry FILE]\n");
    return 2;
  }
  return Run(options);
}
