// 8-bit text <-> UTF-16 helpers of the model.
#include "model/TextConvert.h"

#include "platform/CodePage.h"
#include "platform/ComVariant.h"
#include "platform/Dispatch.h"

// Converts between 8-bit text and UTF-16 by calling the platform converter twice, first without a
// buffer to learn the length and then to fill a string of that size. Lengths are passed
// explicitly, so embedded NULs are converted too and no terminator is counted. Empty input and a
// failed conversion both give empty text. The BSTR form builds on the wide one.
std::string WideToAnsi(const OLECHAR* text, size_t length, UINT codePage) {
  if (!text || length == 0) return {};
  int n = static_cast<int>(length);
  int need = WideCharToMultiByte(codePage, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return {};
  std::string out(static_cast<size_t>(need), '\0');
  int got = WideCharToMultiByte(codePage, 0, text, n, out.data(), need, nullptr, nullptr);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

std::u16string AnsiToWide(std::string_view text, UINT codePage) {
  // The converter treats a zero length as an error, so empty text is answered here.
  if (text.empty()) return {};
  int n = static_cast<int>(text.size());
  int need = MultiByteToWideChar(codePage, 0, text.data(), n, nullptr, 0);
  if (need <= 0) return {};
  std::u16string out(static_cast<size_t>(need), u'\0');
  int got = MultiByteToWideChar(codePage, 0, text.data(), n, out.data(), need);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

BSTR AnsiToBstr(std::string_view text, UINT codePage) {
  // An ANSI code page is ASCII-compatible, so ASCII text widens byte by byte; names and
  // addresses mostly are ASCII and are converted one at a time.
  if ((codePage == CP_ACP || codePage == CP_THREAD_ACP) && IsAscii(text)) {
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (!out) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<OLECHAR>(text[i]);
    return out;
  }
  std::u16string wide = AnsiToWide(text, codePage);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

void VariantToText(const VARIANT& value, std::u16string& out) {
  if (value.vt == VT_BSTR) {
    // A null BSTR counts as empty text: its length is 0, and out is cleared rather than left
    // unchanged.
    out.assign(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal));
    return;
  }
  if (value.vt == VT_DISPATCH) {
    IDispatch* disp = value.pdispVal;
    if (!disp) return;
    OLECHAR name[] = u"TextRaw";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant result;
    if (FAILED(disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                            &result, nullptr, nullptr)))
      return;
    if (result.vt == VT_BSTR) out.assign(result.bstrVal ? result.bstrVal : u"", SysStringLen(result.bstrVal));
    return;
  }
  // The change goes into a copy, so the caller's VARIANT keeps its type and the temporary BSTR is
  // freed on return.
  CComVariant copy;
  if (SUCCEEDED(VariantChangeType(&copy, &value, 0, VT_BSTR)) && copy.vt == VT_BSTR)
    out.assign(copy.bstrVal ? copy.bstrVal : u"", SysStringLen(copy.bstrVal));
}
