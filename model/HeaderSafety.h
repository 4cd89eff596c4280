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
// Names an extension field may take: an RFC 5322 field name (printable ASCII but the colon)
// that the reader takes back as an extension field. Refused are the fields the reader parses
// itself (the address, date and text fields, Received, MIME-Version, the Content fields),
// which a second copy would shadow, the reader's internal markers, and names it reads
// otherwise: with "(" or "." (not read as a field name) or starting "--" (a boundary line).
bool IsExtensionFieldName(std::string_view name);
