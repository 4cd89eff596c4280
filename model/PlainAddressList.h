// A plain address list read without the parser: mailboxes of atoms, as most lists are. It
// takes a text only where the grammar reads it the same way and leaves everything else
// (quotes, comments, groups, routes, encoded words, 8-bit text, errors) to the grammar.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/ComVariant.h"

// The map the grammar's address list gives for text: "local@domain", or "<local@domain>"
// after a phrase or alone, to the phrase's words joined by blanks as a BSTR (empty without
// one), the first of equal addresses kept. False, with out unchanged, when text is not a list
// of such mailboxes: only atoms, dots between atom characters, "<", ">", "@", commas, blanks
// and folds that continue a line.
bool ReadPlainAddressList(std::string_view text, std::map<std::string, CComVariant>& out);
