// Conversion between a code page and UTF-16 for the charset coders: the platform's code-page
// conversion on the given code page and, when that fails, on the ANSI code page.
#pragma once

#include "platform/Types.h"

// Returns the number of UTF-16 units produced, or needed when destination is null; 0 on
// failure (or for an empty source). Callers ask for the size first and then convert into a
// buffer one unit larger.
int ConvertToUnicode(UINT codePage, const char* source, int sourceLength, WCHAR* destination,
                     int destinationCapacity);

// Returns the number of bytes produced, or needed when destination is null; 0 on failure.
int ConvertFromUnicode(UINT codePage, const WCHAR* source, int sourceLength, char* destination,
                       int destinationCapacity);
