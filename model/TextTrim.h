// Trimming of 8-bit texts in place against a set of characters. The mail address trims its
// address with blanks and line ends; the scanner trims field names with the colon as well.
#pragma once

#include <string>

// Removes every character after the last one that is not in `set`.
void TrimRight(std::string& text, const char* set);
// Removes every character before the first one that is not in `set`.
void TrimLeft(std::string& text, const char* set);
// TrimRight, then TrimLeft, with the same set.
void Trim(std::string& text, const char* set);
