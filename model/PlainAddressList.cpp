// The plain address list reader. Its tokens are the scanner's for these characters: an atom
// is a run of atom characters, blanks and folds between tokens are skipped, and a comma run
// (with blanks and further commas) is one separator.
#include "model/PlainAddressList.h"

#include <utility>

#include "model/CHeaderValue.h"

namespace {

bool IsAtomChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '/': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  bool AtEnd() const { return m_pos == m_text.size(); }
  bool Next(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  bool NextIsAtom() const { return m_pos < m_text.size() && IsAtomChar(m_text[m_pos]); }
  void Skip() { ++m_pos; }

  // Blanks and folds; false on a line end that does not continue the field with text.
  bool SkipBlanks() {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == ' ' || c == '\t') {
        ++m_pos;
        continue;
      }
      if (c != '\r' && c != '\n') return true;
      if (c != '\r' || m_pos + 2 >= m_text.size() || m_text[m_pos + 1] != '\n' ||
          (m_text[m_pos + 2] != ' ' && m_text[m_pos + 2] != '\t'))
        return false;
      m_pos += 3;
      // A fold line of blanks alone ends the header.
      size_t after = m_pos;
      while (after < m_text.size() && (m_text[after] == ' ' || m_text[after] == '\t')) ++after;
      if (after == m_text.size() || m_text[after] == '\r' || m_text[after] == '\n') return false;
    }
    return true;
  }

  // Atoms joined by dots, each dot between two atom characters (a dot before a blank or "<"
  // makes the scanner's dotted atom). Empty when none starts here or a dot is out of place.
  std::string_view Dotted() {
    const size_t start = m_pos;
    for (;;) {
      while (NextIsAtom()) ++m_pos;
      if (m_pos == start || !Next('.')) break;
      ++m_pos;
      if (!NextIsAtom()) return {};
    }
    return m_text.substr(start, m_pos - start);
  }

  // An atom with no dot at or after its end: a word of a phrase.
  std::string_view Word() {
    const size_t start = m_pos;
    while (NextIsAtom()) ++m_pos;
    if (Next('.')) return {};
    return m_text.substr(start, m_pos - start);
  }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

// local@domain, with blanks around the "@" as the scanner allows them.
bool AddrSpec(Reader& in, std::string& out) {
  std::string_view local = in.Dotted();
  if (local.empty() || !in.SkipBlanks() || !in.Next('@')) return false;
  in.Skip();
  if (!in.SkipBlanks()) return false;
  std::string_view domain = in.Dotted();
  if (domain.empty()) return false;
  out.append(local).append("@").append(domain);
  return true;
}

// "<" local@domain ">", the reader past the "<".
bool RouteAddr(Reader& in, std::string& key) {
  key.assign(1, '<');
  if (!in.SkipBlanks() || !AddrSpec(in, key) || !in.SkipBlanks() || !in.Next('>')) return false;
  in.Skip();
  key += '>';
  return true;
}

CComVariant NameOf(std::string phrase) {
  CHeaderValue text;
  text.SetText(std::move(phrase));
  return text.ToVariant();
}

// One mailbox: local@domain, <local@domain>, or a phrase of words before <local@domain>.
bool Mailbox(Reader& in, std::string& key, std::string& phrase) {
  key.clear();
  phrase.clear();
  if (in.Next('<')) {
    in.Skip();
    return RouteAddr(in, key);
  }
  Reader atAddress = in;
  if (AddrSpec(atAddress, key)) {
    in = atAddress;
    return true;
  }
  key.clear();
  for (;;) {
    std::string_view word = in.Word();
    if (word.empty()) return false;
    if (!phrase.empty()) phrase += ' ';
    phrase.append(word);
    if (!in.SkipBlanks()) return false;
    if (in.Next('<')) break;
  }
  in.Skip();
  return RouteAddr(in, key);
}

}  // namespace

bool ReadPlainAddressList(std::string_view text, std::map<std::string, CComVariant>& out) {
  Reader in(text);
  std::map<std::string, CComVariant> addresses;
  std::string key;
  std::string phrase;
  if (!in.SkipBlanks() || in.AtEnd()) return false;
  for (;;) {
    if (!Mailbox(in, key, phrase) || !in.SkipBlanks()) return false;
    addresses.emplace(std::move(key), NameOf(std::move(phrase)));
    if (in.AtEnd()) break;
    if (!in.Next(',')) return false;
    while (in.Next(',')) {
      in.Skip();
      if (!in.SkipBlanks()) return false;
    }
    if (in.AtEnd()) return false;
  }
  out = std::move(addresses);
  return true;
}
