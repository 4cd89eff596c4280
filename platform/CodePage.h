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

// Code pages served: CP_ACP, CP_OEMCP (437), CP_MACCP (10000), CP_THREAD_ACP, 65001 and
// 1252 built in, 52936 (HZ) built in over GB2312, and every number that maps to an iconv
// converter present on the system (Windows, DOS, Mac, ISO-8859, EBCDIC, CJK, UTF-7/16/32).
// Another number fails with ERROR_INVALID_PARAMETER.
//
// Both conversions return the number of units written (or needed, when the output length is
// 0); 0 on failure with GetLastError set: ERROR_INVALID_PARAMETER (null or negative
// arguments, unknown code page), ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (nothing is
// written then), ERROR_NO_UNICODE_TRANSLATION. A length of -1 means NUL-terminated (the NUL
// is converted too).
//
// Towards UTF-16, an invalid or incomplete sequence becomes U+FFFD and conversion goes on
// after it, unless MB_ERR_INVALID_CHARS asks for failure. For 65001 the three-byte forms of
// surrogate code units (ED A0 80 to ED BF BF) decode to those units.
TV_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte,
                                        int cbMultiByte, LPWSTR wideChar, int cchWideChar);
// Towards bytes, a character the code page lacks, or a surrogate without its partner, becomes
// the default character (defaultChar's first character, else the code page's own, '?') and
// sets *usedDefaultChar; there is no best-fit mapping, so WC_NO_BEST_FIT_CHARS changes
// nothing. With WC_ERR_INVALID_CHARS a lone surrogate fails instead. For 65001 a lone
// surrogate becomes U+FFFD (EF BF BD). Stateful code pages end in their initial shift state.
TV_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar,
                                        int cchWideChar, LPSTR multiByte, int cbMultiByte,
                                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// FALSE for CP_ACP and the other pseudo code pages.
TV_PLATFORM_API BOOL IsValidCodePage(UINT codePage);

// The system ANSI code page (a process setting, 1252 at start) and the calling thread's ANSI
// code page (follows the system one until set; CP_ACP makes it follow again). An ANSI code
// page must keep ASCII as it is and have no shift states (so 65001 can, 1200 and 50220
// cannot); anything else is refused with FALSE and ERROR_INVALID_PARAMETER.
TV_PLATFORM_API UINT GetACP();
TV_PLATFORM_API UINT GetOEMCP();
TV_PLATFORM_API BOOL SetSystemAnsiCodePage(UINT codePage);
TV_PLATFORM_API UINT GetThreadAnsiCodePage();
TV_PLATFORM_API BOOL SetThreadAnsiCodePage(UINT codePage);

// Case mapping of ANSI text in place, by the system ANSI code page: each single-byte character
// whose simple Unicode case partner is one byte of the same code page becomes that byte
// (1252: ASCII, C0-DE but D7, 8A/8C/8E/9F and back); the trail bytes of double-byte
// characters are left alone; with 65001 as ANSI only ASCII changes. CharLowerA and CharUpperA
// return their argument; given a value below 0x10000 instead of a pointer they map that one
// character and return it the same way. The Buff forms return the length handled.
TV_PLATFORM_API LPSTR CharLowerA(LPSTR text);
TV_PLATFORM_API DWORD CharLowerBuffA(LPSTR text, DWORD length);
TV_PLATFORM_API LPSTR CharUpperA(LPSTR text);
TV_PLATFORM_API DWORD CharUpperBuffA(LPSTR text, DWORD length);

// The charset database behind the code pages: every name the system's iconv lists (case
// ignored, a trailing "//" allowed), each standing for one converter under its canonical name.
// Names that only iconv_open's own syntax accepts (suffixes such as "//TRANSLIT") are not in
// it. The returned texts live as long as the process.
//
// The canonical converter name of a charset name, or null when iconv lists no such name or
// cannot open its converter both ways.
TV_PLATFORM_API LPCSTR CharsetConverterName(LPCSTR charset);
// The canonical converter name a concrete code page converts like, or null (also for 52936,
// HZ, which iconv does not have here).
TV_PLATFORM_API LPCSTR CodePageConverterName(UINT codePage);
// A code page number of the platform's private range (kFirstPrivateCodePage and up, one per
// canonical converter name) that converts through the named converter; 0 when the name is not
// a canonical name of the database. Private code pages never stand as an ANSI code page.
constexpr UINT kFirstPrivateCodePage = 0x10000;
TV_PLATFORM_API UINT PrivateCodePageFor(LPCSTR converterName);
