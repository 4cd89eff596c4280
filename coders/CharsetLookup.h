// Charset names to code pages: the platform's charset service first, then the built-in
// table. This platform has no multi-language service, so the table answers every name.
#pragma once

#include "platform/Types.h"

// The platform's multi-language (charset) service. None exists here; the type is never
// defined and GetMultiLanguage answers null, which sends every caller to the fallbacks.
struct IMultiLanguage;
IMultiLanguage* GetMultiLanguage();

// The code page of a MIME charset name (case ignored); 0 for a null or unknown name. Code page
// 0 is passed on to the conversions as it is, which read it as the ANSI code page.
UINT CharsetToCodePage(const char* charset);
