// Code-page conversions between 8-bit text and UTF-16, over iconv, with the platform's
// ANSI code page as a setting (Windows-1252 by default).
#pragma once

#include "platform/Types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Returns the number of UTF-16 units written (or needed, when cchWideChar is 0); 0 on failure
// with GetLastError set. cbMultiByte -1 means NUL-terminated (the NUL is converted too).
TV_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte,
                                        int cbMultiByte, LPWSTR wideChar, int cchWideChar);
TV_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar,
                                        int cchWideChar, LPSTR multiByte, int cbMultiByte,
                                        LPCSTR defaultChar, BOOL* usedDefaultChar);
TV_PLATFORM_API BOOL IsValidCodePage(UINT codePage);

// The system ANSI code page (a process setting) and the calling thread's ANSI code page
// (defaults to the system one).
TV_PLATFORM_API UINT GetACP();
TV_PLATFORM_API UINT GetOEMCP();
TV_PLATFORM_API void SetSystemAnsiCodePage(UINT codePage);
TV_PLATFORM_API UINT GetThreadAnsiCodePage();
TV_PLATFORM_API void SetThreadAnsiCodePage(UINT codePage);

// Lower-cases ANSI text in place (ANSI code page rules); returns its argument.
TV_PLATFORM_API LPSTR CharLowerA(LPSTR text);
TV_PLATFORM_API DWORD CharLowerBuffA(LPSTR text, DWORD length);
TV_PLATFORM_API LPSTR CharUpperA(LPSTR text);
