// Folding of the header lines the writers compose: a line longer than a limit is broken before
// one of its blanks, the way RFC 5322 folds, so unfolding gives the text back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The hard limit of a header line without its CR LF (RFC 5322).
constexpr size_t kMaxHeaderLine = 998;
// The limit of a line that holds encoded words (RFC 2047).
constexpr size_t kEncodedWordLine = 76;

// The text with CR LF inserted before blanks wherever a line (the first one starting `column`
// bytes into its line) would pass the limit. A line break goes before the last blank that
// keeps the line within the limit, else before the first blank after it; a line with no such
// blank stays as it is. No line is left without text.
std::string FoldLongLines(std::string_view text, size_t column, size_t limit = kMaxHeaderLine);
