// The send example: loads a mail file with the decoder and sends it through the ClientSocket
// object, both created by ProgID and driven by member name as a script host drives them
// (ConnectSMTP, PrepareSMTP, the decoder's Save into the client, GetResultSMTP,
// DisconnectSMTP). Each step is printed with its outcome; a failing step's cause comes from
// the error information the client leaves.
//   mailsend FILE --server HOST[:PORT] [--registry FILE]
#include <cstdio>
#include <string>
#include <vector>

#include "examples/common/HostLayout.h"
#include "interface/Tessaravine.h"
#include "module/DllExports.h"
#include "platform/Bstr.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Dispatch.h"
#include "platform/ErrorInfo.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

constexpr const char16_t* kDecoderProgId = u"Tessaravine.Decoder";
constexpr const char16_t* kClientProgId = u"Tessaravine.ClientSocket";

struct Options {
  std::string file;
  std::string host;
  LONG port = 25;
  std::string registry = examples::DefaultRegistry();
};

bool ParseServer(const std::string& text, Options& options) {
  size_t colon = text.rfind(':');
  options.host = text.substr(0, colon);
  if (colon == std::string::npos) return !options.host.empty();
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  options.port = std::stoi(digits);
  return !options.host.empty() && options.port > 0 && options.port < 65536;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--server" && i + 1 < argc) {
      if (!ParseServer(argv[++i], options)) return false;
    } else if (arg == "--registry" && i + 1 < argc) {
      options.registry = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      options.file = arg;
    } else {
      return false;
    }
  }
  return !options.file.empty() && !options.host.empty();
}

std::string Narrow(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; p && *p; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
  return out;
}

std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  CComBSTR text;
  info->GetDescription(&text);
  info->Release();
  return Narrow(text.m_str);
}

// The library stays loaded: the registry may still hold what it handed over.
HRESULT RegisterComponent() {
  HMODULE library = LoadLibraryFromFolders(examples::ComponentPath().c_str(), {});
  if (!library) return E_FAIL;
  auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(library, "DllRegisterServer"));
  return entry ? entry() : E_FAIL;
}

// An object by ProgID as IDispatch; the component is registered first when the registry
// lacks the class.
HRESULT Create(const char16_t* progId, CComPtr<IDispatch>& object) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId, &clsid))) {
    HRESULT hr = RegisterComponent();
    if (FAILED(hr)) return hr;
    hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
  }
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&object));
}

bool CreateOrSay(const char16_t* progId, CComPtr<IDispatch>& object) {
  HRESULT hr = Create(progId, object);
  if (SUCCEEDED(hr) && object) return true;
  std::fprintf(stderr, "mailsend: cannot create %s (0x%08X)\n", Narrow(progId).c_str(),
               static_cast<unsigned>(hr));
  return false;
}

// obj.Name(args...) by name: the method's HRESULT, its result in out; a failure's text in why.
HRESULT Call(IDispatch* object, const char16_t* name, std::vector<CComVariant> args,
             CComVariant& out, std::string& why) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  out.Clear();
  EXCEPINFO info{};
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &out, &info,
                      nullptr);
  why = info.bstrDescription ? Narrow(info.bstrDescription) : ErrorText();
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  // A member's failure comes back wrapped as an exception; its own code is the one to show.
  if (hr == DISP_E_EXCEPTION && FAILED(info.scode)) return info.scode;
  return hr;
}

CComVariant Text(const std::string& text) {
  CComVariant v;
  v.vt = VT_BSTR;
  v.bstrVal = CComBSTR(text.c_str()).Detach();
  return v;
}

// Runs one step and prints it; true when the call worked and gave TRUE.
bool Step(const std::string& label, IDispatch* object, const char16_t* name,
          std::vector<CComVariant> args) {
  CComVariant result;
  std::string why;
  HRESULT hr = Call(object, name, std::move(args), result, why);
  bool ok = SUCCEEDED(hr) && result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE;
  if (ok) {
    std::printf("%s: TRUE\n", label.c_str());
  } else if (FAILED(hr)) {
    std::printf("%s: failed (0x%08X)%s%s\n", label.c_str(), static_cast<unsigned>(hr),
                why.empty() ? "" : ": ", why.c_str());
  } else {
    std::printf("%s: FALSE%s%s\n", label.c_str(), why.empty() ? "" : ": ", why.c_str());
  }
  std::fflush(stdout);
  return ok;
}

int Run(const Options& o) {
  if (RegistrySetFile(o.registry.c_str()) != ERROR_SUCCESS) {
    std::fprintf(stderr, "mailsend: cannot read registry file %s\n", o.registry.c_str());
    return 1;
  }
  CComPtr<IDispatch> decoder, client;
  if (!CreateOrSay(kDecoderProgId, decoder) || !CreateOrSay(kClientProgId, client)) return 1;
  if (!Step("LoadFromFile " + o.file, decoder, u"LoadFromFile", {Text(o.file)}) ||
      !Step("ConnectSMTP " + o.host + " " + std::to_string(o.port), client, u"ConnectSMTP",
            {Text(o.host), CComVariant(o.port)})) {
    std::fprintf(stderr, "mailsend: %s was not sent\n", o.file.c_str());
    return 1;
  }
  bool sent = Step("PrepareSMTP", client, u"PrepareSMTP", {CComVariant(decoder.p)}) &&
              Step("Save into the client", decoder, u"Save", {CComVariant(client.p)}) &&
              Step("GetResultSMTP", client, u"GetResultSMTP", {});
  bool closed = Step("DisconnectSMTP", client, u"DisconnectSMTP", {});
  if (!sent) std::fprintf(stderr, "mailsend: %s was not sent\n", o.file.c_str());
  return sent && closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: mailsend FILE --server HOST[:PORT] [--registry FILE]\n");
    return 2;
  }
  return Run(options);
}
