// Header-injection checks for texts and names that a caller puts into header fields.
#include "model/HeaderSafety.h"

namespace {

template <typename Char>
bool SafeText(std::basic_string_view<Char> s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    Char c = s[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    // One line end: CR LF, or a bare CR or LF.
    if (c == '\r' && i + 1 < n && s[i + 1] == '\n')
      i += 2;
    else
      ++i;
    if (i >= n || (s[i] != ' ' && s[i] != '\t')) return false;
    bool hasText = false;
    while (i < n && s[i] != '\r' && s[i] != '\n') {
      if (s[i] != ' ' && s[i] != '\t') hasText = true;
      ++i;
    }
    if (!hasText) return false;
  }
  return true;
}

}  // namespace

bool IsSafeHeaderText(std::string_view text) { return SafeText(text); }
bool IsSafeHeaderText(std::u16string_view text) { return SafeText(text); }

bool IsSafeHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return name.find_first_of("\r\n") == std::string_view::npos;
}
