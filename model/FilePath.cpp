// File names as UTF-8 and the error texts of the file methods.
#include "model/FilePath.h"

#include <cstdio>
#include <string_view>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"
#include "platform/ErrorInfo.h"
#include "platform/Handle.h"

namespace {

std::u16string_view PathText(BSTR path) {
  return path ? std::u16string_view(path, SysStringLen(path)) : std::u16string_view();
}

std::u16string Widen(const std::string& text) {
  int n = static_cast<int>(text.size());
  std::u16string wide(text.size(), u'\0');
  int got = n > 0 ? MultiByteToWideChar(CP_UTF8, 0, text.data(), n, wide.data(), n) : 0;
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return wide;
}

}  // namespace

bool FileNameFromPath(BSTR path, std::string& name) {
  name.clear();
  std::u16string_view text = PathText(path);
  if (text.empty()) return true;
  if (text.find(u'\0') != std::u16string_view::npos) return false;
  int n = static_cast<int>(text.size());
  int need = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, nullptr, 0,
                                 nullptr, nullptr);
  if (need <= 0) return false;
  name.resize(static_cast<size_t>(need));
  int got = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, name.data(), need,
                                nullptr, nullptr);
  if (got != need) {
    name.clear();
    return false;
  }
  return true;
}

std::u16string FileErrorText(const char* format, BSTR path) {
  std::u16string out;
  for (const char* c = format; *c; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      // A NUL would end the text where the host reads it.
      for (char16_t unit : PathText(path)) out += unit == u'\0' ? u'\xFFFD' : unit;
      ++c;
    } else {
      out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    }
  }
  return out;
}

std::u16string FileErrorText(const char* format, BSTR path, DWORD error) {
  return FileErrorText(format, path) + u": " + Widen(SystemErrorText(error));
}

std::u16string ResultText(HRESULT hr) {
  constexpr ULONG kFacilityStorage = 3;
  constexpr ULONG kFacilityWin32 = 7;
  ULONG facility = (static_cast<ULONG>(hr) >> 16) & 0x1FFF;
  std::string text;
  if (facility == kFacilityStorage || facility == kFacilityWin32)
    text = SystemErrorText(static_cast<ULONG>(hr) & 0xFFFF);
  else if (hr == E_OUTOFMEMORY)
    text = SystemErrorText(ERROR_NOT_ENOUGH_MEMORY);
  else {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    text = std::string("error ") + code;
  }
  return Widen(text);
}

void SetFileErrorInfo(const std::u16string& text) {
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  std::u16string copy = text;
  create->SetDescription(copy.data());
  CComQIPtr<IErrorInfo> info(create);
  if (info) SetErrorInfo(0, info);
}

void ClearFileErrorInfo() { SetErrorInfo(0, nullptr); }
