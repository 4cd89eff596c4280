// The option supplier's command walks: which table row is a menu item, which a command, and
// their texts from the string table.
#include <cstring>

#include "host/COptionSupplier.h"

namespace {

// Row 0 counts always; later rows when enabled and, for commands, when they have a text.
const CommandTableEntry* NthRow(const CommandTableEntry* table, unsigned n, bool needsText) {
  if (!table || !table->verb) return nullptr;
  if (n == 0) return table;
  unsigned seen = 0;
  for (const CommandTableEntry* row = table + 1; row->verb; ++row) {
    if (!row->enabled || (needsText && row->menuTextStringId <= 0)) continue;
    if (++seen == n) return row;
  }
  return nullptr;
}

}  // namespace

bool COptionSupplier::GetCommandText(unsigned item, std::string& text) {
  const CommandTableEntry* row = NthRow(GetCommandTable(), item, false);
  if (!row) return false;
  text = LoadText(row->menuTextStringId);
  return true;
}

bool COptionSupplier::GetCommandVerb(unsigned command, std::string& verb) {
  const CommandTableEntry* row = NthRow(GetCommandTable(), command, true);
  if (!row) return false;
  verb = row->verb;
  return true;
}

bool COptionSupplier::GetCommandHelpText(const char* verb, std::string& text) {
  const CommandTableEntry* row = GetCommandTable();
  if (!row || !verb) return false;
  for (; row->verb; ++row) {
    if (std::strcmp(row->verb, verb) != 0) continue;
    std::string loaded = LoadText(row->helpTextStringId);
    if (!loaded.empty()) text = loaded;
    return true;
  }
  return false;
}
