// Private pieces of the code-page conversions: the codecs behind MultiByteToWideChar and
// WideCharToMultiByte, and the tables that name each code page's converter.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace tvplatform::codepage {

// How one code page is converted.
enum class CodecKind {
  Unknown,    // no converter on this system
  Windows1252,  // built-in table: all 256 bytes round-trip
  Utf8,       // built-in, with the older three-byte surrogate forms
  Hz,         // built-in escapes over the GB2312 converter
  Iconv,      // a named iconv converter
};

struct CodecInfo {
  CodecKind kind = CodecKind::Unknown;
  const char* iconvName = nullptr;  // for Iconv
  bool stateful = false;            // shift states: flushed at the end, not an ANSI page
  bool asciiCompatible = true;      // bytes 0x00-0x7F are ASCII (required of an ANSI page)
};

// Looks up a concrete code page number (no CP_ACP etc.).
CodecInfo LookUpCodePage(UINT codePage);

// The charset database: iconv's names, read from its module files, plus the few it knows by
// itself (kept in CodePageTables.cpp). Names are upper case, without a trailing "//".
struct BuiltInCharsetAlias {
  const char* name;
  const char* converter;
};
std::span<const BuiltInCharsetAlias> BuiltInCharsetAliases();

// The iconv name a concrete code page converts like (its built-in codecs included), or null.
const char* CodePageConverterEquivalent(UINT codePage);

// The converter behind a private code page number, or null when the number is not one.
const char* PrivateCodePageConverter(UINT codePage);

// What the caller asked of one conversion towards bytes.
struct EncodeRequest {
  bool failOnInvalid = false;       // lone surrogates fail instead of being replaced
  const char* defaultChar = nullptr;  // replacement bytes; null: the code page's own
};

// Each codec appends to out and returns ERROR_SUCCESS or a Win32 error. strict: invalid or
// incomplete input fails with ERROR_NO_UNICODE_TRANSLATION instead of becoming U+FFFD.
DWORD Decode(UINT codePage, std::string_view in, bool strict, std::u16string& out);
DWORD Encode(UINT codePage, std::u16string_view in, const EncodeRequest& request,
             std::string& out, bool& usedDefault);

// Built-in codecs.
void Decode1252(std::string_view in, std::u16string& out);
void Encode1252(std::u16string_view in, std::string_view defaultChar, std::string& out,
                bool& usedDefault);
DWORD DecodeUtf8(std::string_view in, bool strict, std::u16string& out);
DWORD EncodeUtf8(std::u16string_view in, bool strict, std::string& out, bool& replaced);
DWORD DecodeHz(std::string_view in, bool strict, std::u16string& out);
DWORD EncodeHz(std::u16string_view in, const EncodeRequest& request, std::string& out,
               bool& usedDefault);

// Conversions through one iconv converter (opened once per thread and name).
bool IconvAvailable(const char* name);
DWORD IconvDecode(const char* name, std::string_view in, bool strict, std::u16string& out);
DWORD IconvEncode(const char* name, bool stateful, std::u16string_view in,
                  const EncodeRequest& request, std::string& out, bool& usedDefault);

constexpr char16_t kReplacementChar = 0xFFFD;

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace tvplatform::codepage
