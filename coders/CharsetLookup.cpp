// Charset lookup over the built-in table, then over the platform's charset
// database. A name of the database prefers a table code page with the same
// converter, so "latin1" converts exactly like "iso-8859-1" and "cp1252" like
// "windows-1252".
#include "coders/CharsetLookup.h"

#include <cstring>

#include "coders/CharsetCodePageTable.h"
#include "coders/CodersInternal.h"
#include "platform/CodePage.h"

IMultiLanguage *GetMultiLanguage() { return nullptr; }

namespace {

UINT TableCodePageOfConverter(const char *converter) {
  for (const CharsetCodePageRow &row : CharsetCodePageTable) {
    const char *own = CodePageConverterName(row.codePage);
    if (own && std::strcmp(own, converter) == 0)
      return row.codePage;
  }
  return 0;
}

} // namespace

UINT CharsetToCodePage(const char *charset) {
  if (!charset)
    return 0;
  for (const CharsetCodePageRow &row : CharsetCodePageTable)
    if (coders::EqualsIgnoreCase(row.name, charset))
      return row.codePage;
  const char *converter = CharsetConverterName(charset);
  if (!converter)
    return 0;
  if (UINT codePage = TableCodePageOfConverter(converter))
    return codePage;
  return PrivateCodePageFor(converter);
}
