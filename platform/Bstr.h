// BSTR: a length-prefixed UTF-16 string that may hold NULs. The length in bytes sits in the
// 32 bits before the first character; a terminating NUL follows the text. A null BSTR counts
// as the empty text everywhere.
#pragma once

#include <string>

#include "platform/CodePage.h"
#include "platform/Types.h"

// A null text gives a null BSTR.
TV_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// Copies `length` units, NULs included; a null text gives `length` zero units.
TV_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Length in bytes; the text is copied as bytes (may be null: then left uninitialised-zeroed).
TV_PLATFORM_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
// Replace *target by a copy of text (which may point into *target); a null text gives the
// empty text. FALSE (and *target unchanged) when memory runs out or target is null.
TV_PLATFORM_API INT SysReAllocString(BSTR* target, const OLECHAR* text);
TV_PLATFORM_API INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
TV_PLATFORM_API void SysFreeString(BSTR text);
TV_PLATFORM_API UINT SysStringLen(BSTR text);
TV_PLATFORM_API UINT SysStringByteLen(BSTR text);

// Length of a NUL-terminated UTF-16 text (0 for null).
TV_PLATFORM_API size_t OleStrLen(const OLECHAR* text);
// A BSTR holding a UTF-16 string, embedded NULs included.
TV_PLATFORM_API BSTR SysAllocStringU16(const std::u16string& text);
// The text of a BSTR as a std::u16string (null gives empty).
TV_PLATFORM_API std::u16string BstrToU16(BSTR text);

// 8-bit text in a code page to a BSTR (the thread ANSI code page by default). A length of -1
// means NUL-terminated (the NUL is not part of the result). Null text gives a null BSTR, and
// so does a failed conversion or allocation.
TV_PLATFORM_API BSTR BstrFromMultiByte(LPCSTR text, int length = -1, UINT codePage = CP_THREAD_ACP);
// A BSTR's whole text (embedded NULs kept) in a code page; characters the code page lacks
// become its default character.
TV_PLATFORM_API std::string BstrToMultiByte(BSTR text, UINT codePage = CP_THREAD_ACP);
