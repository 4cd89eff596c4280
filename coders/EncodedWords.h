// RFC 2047 encoded words at the boundary of stored header texts: EncodeHeaderText turns text a
// caller sets into encoded words; DecodeHeaderText turns a stored structured text (a name, a
// parameter) into readable text, removing the quotes of quoted strings and replacing each
// encoded word by its text; DecodeUnstructuredText does the latter only (a Subject).
#pragma once

#include <string>

#include "platform/Types.h"

// Always true. With charset "utf-8" or "utf8" (any case), or for a text with characters
// beyond Latin-1: "=?UTF-8?B?...?=" words (one, "=?UTF-8?B??=", for an empty text). Otherwise
// the text's Latin-1 bytes as "=?iso-8859-1?Q?...?=" words (empty for an empty text). Words
// are at most 75 characters and folded with CR LF TAB. A null text counts as empty.
bool EncodeHeaderText(const OLECHAR* text, const char* charset, std::string& output);

// Replaces text (8-bit, the calling thread's ANSI code page) by its decoded form, in one walk:
// quoted strings lose their enclosing quotes and backslash escapes, encoded words (inside
// quoted strings too) become their text, and nothing decoded is read again. When wide is
// given it receives the decoded text as UTF-16 too.
void DecodeHeaderText(std::string& text, std::u16string* wide = nullptr);

// As DecodeHeaderText for unstructured text: quotes and backslashes are text and stay.
void DecodeUnstructuredText(std::string& text, std::u16string* wide = nullptr);

// One pass over the text: quoted strings lose their quotes and escapes, encoded words become
// their text. Reports whether a quote or an encoded word was met.
bool DecodeEncodedWordsPass(std::u16string& text);

// Decodes one "=?charset?Q|B?text?=" word; false (and nothing stored) when it is no word.
bool DecodeEncodedWord(const std::string& word, std::u16string& output);
