// Conversions between the component's 8-bit texts and UTF-16 / BSTR in a given code page
// (the system ANSI page CP_ACP or the thread's CP_THREAD_ACP, as each caller says).
#pragma once

#include <string>
#include <string_view>

#include "platform/Variant.h"

std::string WideToAnsi(const OLECHAR* text, size_t length, UINT codePage);
inline std::string BstrToAnsi(BSTR text, UINT codePage) {
  return WideToAnsi(text, SysStringLen(text), codePage);
}
std::u16string AnsiToWide(std::string_view text, UINT codePage);
// A new BSTR (never null unless out of memory); empty text gives an empty BSTR.
BSTR AnsiToBstr(std::string_view text, UINT codePage);

// The UTF-16 text of a VARIANT: a BSTR as it is; an object's "TextRaw" property read by name;
// anything else changed to a BSTR. Leaves out unchanged when there is no text.
void VariantToText(const VARIANT& value, std::u16string& out);
