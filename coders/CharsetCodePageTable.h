// The built-in table of MIME charset names and their code pages, consulted before the
// platform's charset database. Data only; matching ignores case and takes the first row.
#pragma once

#include "platform/Types.h"

struct CharsetCodePageRow {
  UINT codePage;
  char name[24];  // at most 23 characters, NUL-padded
};

inline constexpr size_t kCharsetCodePageRows = 140;
extern const CharsetCodePageRow CharsetCodePageTable[kCharsetCodePageRows];
