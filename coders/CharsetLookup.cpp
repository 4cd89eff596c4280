// Charset lookup over the built-in table.
#include "coders/CharsetLookup.h"

#include "coders/CharsetCodePageTable.h"
#include "coders/CodersInternal.h"

// Answers charset names by scanning the built-in table from its start, since the service getter
// has no object to give.
IMultiLanguage* GetMultiLanguage() { return nullptr; }

UINT CharsetToCodePage(const char* charset) {
  if (!charset) return 0;
  for (const CharsetCodePageRow& row : CharsetCodePageTable)
    if (coders::EqualsIgnoreCase(row.name, charset)) return row.codePage;
  return 0;
}
