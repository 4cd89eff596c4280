// The rule that keeps a text put into a header field from starting a new header line or
// ending the header: every line end must begin a folded continuation that carries text.
#pragma once

#include <string_view>

#include "platform/Types.h"

// True when every line end (CR LF, bare CR, bare LF) in the text is followed by a blank or tab
// and then, on that same continuation line, by at least one character other than blank, tab,
// CR or LF. A line end at the very end of the text fails the rule.
bool IsSafeHeaderText(std::string_view text);
bool IsSafeHeaderText(std::u16string_view text);
// Names (field and parameter names) may hold no CR or LF at all and must not be empty.
bool IsSafeHeaderName(std::string_view name);
