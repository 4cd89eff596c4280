// What a host's tree would show of a decoder: its node identifier, name and children, the
// items its context menu adds, its option definitions and current values, and a rename.
#pragma once

#include <cstdio>

#include "interface/Tessaravine.h"

// Prints the report of the decoder's node to out, renaming it to newName when that is not
// null. The HRESULT of the first call that failed (with a line on err), else S_OK.
HRESULT PrintNodeReport(IMimeDecoder* decoder, const char* newName, std::FILE* out, std::FILE* err);
