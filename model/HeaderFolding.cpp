// Folding of over-long header lines at their blanks.
#include "model/HeaderFolding.h"

#include <algorithm>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends one line (no line end in it), folded.
void FoldLine(std::string_view line, size_t column, size_t limit, std::string& out) {
  while (column + line.size() > limit) {
    // A break at i leaves line[0, i) on this line; it needs text before it.
    size_t firstText = 0;
    while (firstText < line.size() && IsBlank(line[firstText])) ++firstText;
    size_t cut = std::string_view::npos;
    size_t room = limit > column ? limit - column : 0;
    for (size_t i = firstText + 1; i < line.size() && i <= room; ++i)
      if (IsBlank(line[i]) && !IsBlank(line[i - 1])) cut = i;
    if (cut == std::string_view::npos) {
      for (size_t i = std::max(room, firstText + 1); i < line.size(); ++i)
        if (IsBlank(line[i]) && !IsBlank(line[i - 1])) {
          cut = i;
          break;
        }
    }
    // The rest must carry text too, or the break would leave a line of blanks.
    if (cut == std::string_view::npos ||
        line.find_first_not_of(" \t", cut) == std::string_view::npos)
      break;
    out.append(line.substr(0, cut));
    out += "\r\n";
    line.remove_prefix(cut);
    column = 0;
  }
  out.append(line);
}

}  // namespace

std::string FoldLongLines(std::string_view text, size_t column, size_t limit) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  for (;;) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    bool cr = !line.empty() && line.back() == '\r' && end != std::string_view::npos;
    if (cr) line.remove_suffix(1);
    FoldLine(line, column, limit, out);
    if (end == std::string_view::npos) return out;
    out += cr ? "\r\n" : "\n";
    text.remove_prefix(end + 1);
    column = 0;
  }
}
