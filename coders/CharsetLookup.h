// Charset names to code pages: the built-in table first, then the platform's
// charset database, which knows every name the system's iconv lists.
#pragma once

#include "platform/Types.h"

// The platform's multi-language (charset) service. None exists here; the type
// is never defined and GetMultiLanguage answers null. The platform's charset
// database (platform/CodePage.h) answers the names the table does not hold.
struct IMultiLanguage;
IMultiLanguage *GetMultiLanguage();

// The code page of a MIME charset name (case ignored): the table's first row of
// that name; else, for a name iconv lists, the first table row whose converter
// is the name's converter, or the platform's private code page for that
// converter; 0 for a null or unknown name. Code page 0 is passed on to the
// conversions as it is, which read it as the ANSI code page.
UINT CharsetToCodePage(const char *charset);
