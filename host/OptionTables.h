// The static tables a node's data source describes itself with: its options, the commands of
// its context menu and the fixed choices of its options. Each table ends at the first row
// whose name is null.
#pragma once

#include "platform/Types.h"

// The option name of a row that hands the option collection to a chained object instead of
// describing an option.
inline constexpr const OLECHAR* kChainToDispatchOption = u"__CHAIN_TO_DISPATCH__";

struct OptionTableEntry {
  const OLECHAR* name;      // option identifier, also its short name
  int nameStringId;         // display name; negative: none
  int descriptionStringId;  // description; negative: none
  int type;                 // handed on as the definition's Type
  bool enabled;
  const OLECHAR* dataFormat;  // handed on when not null
  int chainedIndex;           // GetChainedDispatch argument of a chain row
  bool defined;               // rows without it get no definition
};

struct CommandTableEntry {
  const char* verb;      // language-independent command name
  int menuTextStringId;  // negative: the row shows as a separator
  int helpTextStringId;  // negative: none
  bool enabled;          // a row after the first that is not enabled stays out of the menu
};

struct ChoiceTableEntry {
  const OLECHAR* optionName;
  int textStringId;  // the choice's display text
  int vartype;       // type of the value
  int value;         // the value; for VT_BSTR a string resource id
};
