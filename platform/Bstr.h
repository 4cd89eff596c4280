// BSTR: a length-prefixed UTF-16 string that may hold NULs. The length in bytes sits in the
// 32 bits before the first character; a terminating NUL follows the text. A null BSTR counts
// as the empty text everywhere.
#pragma once

#include <string>

#include "platform/Types.h"

TV_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
TV_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Length in bytes; the text is copied as bytes (may be null: then left uninitialised-zeroed).
TV_PLATFORM_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
TV_PLATFORM_API INT SysReAllocString(BSTR* target, const OLECHAR* text);
TV_PLATFORM_API INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
TV_PLATFORM_API void SysFreeString(BSTR text);
TV_PLATFORM_API UINT SysStringLen(BSTR text);
TV_PLATFORM_API UINT SysStringByteLen(BSTR text);

// Length of a NUL-terminated UTF-16 text (0 for null).
TV_PLATFORM_API size_t OleStrLen(const OLECHAR* text);
// Convenience for code and tests: a BSTR from UTF-16 / from ASCII-or-UTF-8 literal text.
TV_PLATFORM_API BSTR SysAllocStringU16(const std::u16string& text);
// The text of a BSTR as a std::u16string (null gives empty).
TV_PLATFORM_API std::u16string BstrToU16(BSTR text);
