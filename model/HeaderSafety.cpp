// Header-injection checks for texts and names that a caller puts into header fields.
#include "model/HeaderSafety.h"

#include <string>

namespace {

// These checks report only and never change their input. One scan, shared by the byte and UTF-16
// overloads, applies the folding rule to texts. Names are tested character by character and, for
// extension fields, also against a table of names.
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
    // The index is now just past the line end, so "a\r\n" fails here, and so does "a\r\n\r\nb",
    // where another line end follows.
    if (i >= n || (s[i] != ' ' && s[i] != '\t')) return false;
    bool hasText = false;
    while (i < n && s[i] != '\r' && s[i] != '\n') {
      if (s[i] != ' ' && s[i] != '\t') hasText = true;
      ++i;
    }
    // Catches "a\r\n \r\n b": the first continuation holds only a blank, which a reader could take
    // for the end of the header.
    if (!hasText) return false;
  }
  return true;
}

}  // namespace

bool IsSafeHeaderText(std::string_view text) { return SafeText(text); }
bool IsSafeHeaderText(std::u16string_view text) { return SafeText(text); }

bool IsExtensionFieldName(std::string_view name) {
  // Entries must be lower case, because the name is lowered before the exact comparison.
  static constexpr std::string_view kParsed[] = {
      "return-path", "received", "reply-to", "from", "sender", "resent-reply-to", "resent-from",
      "resent-sender", "date", "resent-date", "to", "resent-to", "cc", "resent-cc", "bcc",
      "resent-bcc", "return-receipt-to", "subject", "message-id", "mime-version", "content-type",
      "content-description", "content-transfer-encoding", "content-id", "content-disposition"};
  if (name.empty() || name.substr(0, 2) == "--" || name.substr(0, 3) == "__$") return false;
  std::string lower;
  for (char c : name) {
    if (c < 33 || c > 126 || c == ':' || c == '(' || c == '.') return false;
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::string_view parsed : kParsed)
    if (lower == parsed) return false;
  return true;
}

bool IsSafeHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return name.find_first_of("\r\n") == std::string_view::npos;
}
