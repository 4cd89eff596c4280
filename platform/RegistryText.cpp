// The registry's text form, in which it is saved to its file and listed for hosts: a line per
// key in brackets, then a line per value. Names and texts are 8-bit as stored; only control
// bytes, '%' and '"' are escaped (%XX), so every byte survives the round trip.
#include <cstdio>

#include "platform/Registry.h"
#include "platform/RegistryInternal.h"

namespace tvplatform {
namespace {

// Turns the registry tree into lines of text and back again. Writing walks each root that holds
// something: WriteKey emits the key's line and its values, then recurses into the sub-keys, so a
// value line belongs to the last key line before it. Reading depends on that order, since
// ReadRegistryText carries the current key from line to line and ReadValueLine fails while there
// is none. The helpers come in pairs (Escape and Unescape, DataText and ReadData), and a change to
// one side needs the matching change on the other.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%' || c == '"'; }

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The cast to unsigned keeps bytes of 0x80 and up from being negative, which would pass the
    // test for control bytes and print as more than two hex digits.
    auto c = static_cast<unsigned char>(ch);
    if (!NeedsEscape(c)) {
      out.push_back(ch);
      continue;
    }
    // Room for '%', two digits and the NUL: a tab (0x09) becomes "%09".
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    out += buf;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text. For "%41" i is 0 and 2 < 3, so it is read as 'A'; "%4"
    // fails.
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Skips the two digits; the loop's own ++i steps over the '%'.
    i += 2;
  }
  return true;
}

// A REG_SZ that ends in its one NUL is written as text; anything else as its bytes.
bool IsPlainText(const RegistryValue& v) {
  // The closing NUL must be there, because the quoted form leaves it out and ReadData puts it
  // back. Text without it, or with a NUL inside, goes out as hex so that its exact length is kept.
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i)
    if (v.data[i] == 0) return false;
  return true;
}

std::string DataText(const RegistryValue& v) {
  if (IsPlainText(v))
    return "\"" +
           Escape(
               std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1)) +
           "\"";
  char buf[32];
  // A REG_DWORD of another length falls through to the hex form, which keeps the odd size.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    // The bytes are stored lowest first: 0A 00 00 00 gives "dword:0000000a". The top byte is
    // widened to DWORD before the shift so that it cannot run into the sign bit of an int.
    DWORD n =
        v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    return buf;
  }
  // The general form carries the type in decimal and then the bytes: type 3 with bytes 01 FF gives
  // "hex(3):01,ff", and no data gives "hex(3):".
  std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
  std::string out = buf;
  for (size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
    out += buf;
  }
  return out;
}

std::string ValueLine(const RegistryValue& v) {
  // The unnamed value is written as a bare @, while a value really named "@" gets quotes, so the
  // two stay apart.
  std::string name = v.name.empty() ? "@" : "\"" + Escape(v.name) + "\"";
  return name + "=" + DataText(v);
}

void WriteKey(const RegistryKey& key, const std::string& path, std::vector<std::string>& lines) {
  lines.push_back("[" + path + "]");
  // Values must come before the sub-keys: once a sub-key's line is out, later value lines would be
  // read as belonging to it.
  for (const RegistryValue& v : key.values) lines.push_back(ValueLine(v));
  for (const auto& entry : key.subkeys)
    WriteKey(*entry.second, path + "\\" + Escape(entry.second->name), lines);
}

// Reads "\"...\"" at pos into out (unescaped) and moves pos past the closing quote.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  // The first quote found is the closing one, because Escape writes a quote inside the text as
  // %22.
  size_t end = line.find('"', pos + 1);
  if (end == std::string_view::npos) return false;
  if (!Unescape(line.substr(pos + 1, end - pos - 1), out)) return false;
  pos = end + 1;
  return true;
}

bool ReadHexNumber(std::string_view text, DWORD& out) {
  // Eight digits fill a DWORD exactly, so the shifts below never push a digit out.
  if (text.empty() || text.size() > 8) return false;
  out = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<DWORD>(d);
  }
  return true;
}

bool ReadDecimal(std::string_view text, DWORD& out) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; the range is checked
  // after the loop.
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  out = static_cast<DWORD>(n);
  return true;
}

bool ReadBytes(std::string_view text, std::vector<BYTE>& out) {
  out.clear();
  if (text.empty()) return true;
  size_t pos = 0;
  while (true) {
    // Also refuses a trailing comma: after "01," pos is 3 and no digits follow.
    if (pos + 2 > text.size()) return false;
    int hi = HexDigit(text[pos]);
    int lo = HexDigit(text[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
    pos += 2;
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

bool ReadData(std::string_view text, DWORD& type, std::vector<BYTE>& data) {
  if (!text.empty() && text.front() == '"') {
    size_t pos = 0;
    std::string s;
    // Nothing may follow the closing quote.
    if (!ReadQuoted(text, pos, s) || pos != text.size()) return false;
    type = REG_SZ;
    data.assign(s.begin(), s.end());
    data.push_back(0);
    return true;
  }
  if (text.substr(0, 6) == "dword:") {
    DWORD n;
    if (!ReadHexNumber(text.substr(6), n)) return false;
    type = REG_DWORD;
    data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
            static_cast<BYTE>(n >> 24)};
    return true;
  }
  if (text.substr(0, 4) != "hex(") return false;
  size_t close = text.find("):");
  if (close == std::string_view::npos) return false;
  // The type sits between "hex(" and "):", so in "hex(3):01" close is 5 and one digit is read.
  return ReadDecimal(text.substr(4, close - 4), type) && ReadBytes(text.substr(close + 2), data);
}

// "[ROOT\name\name]": the key, created with the keys above it.
bool ReadKeyLine(std::string_view line, RegistryRoots& roots, RegistryKey*& current) {
  if (line.size() < 2 || line.back() != ']') return false;
  std::string_view path = line.substr(1, line.size() - 2);
  size_t cut = path.find('\\');
  // With no backslash cut is npos and substr takes the whole path, so a line may name a root
  // alone.
  std::string_view rootName = path.substr(0, cut);
  current = nullptr;
  for (size_t i = 0; i < kRegistryRootCount; ++i)
    if (RegistryNameEqual(rootName, RegistryRootName(i))) current = roots[i].get();
  if (!current) return false;
  size_t depth = 0;
  // Each turn drops the part already handled and takes the next name. For "HKEY_USERS\A\B" cut is
  // 10, leaving "A\B"; then A and B are obtained in turn, and the loop ends when no backslash is
  // left. An empty name, as after a trailing backslash, is refused.
  while (cut != std::string_view::npos) {
    path.remove_prefix(cut + 1);
    cut = path.find('\\');
    std::string name;
    if (!Unescape(path.substr(0, cut), name) || name.empty()) return false;
    if (++depth > kRegistryMaxDepth) return false;
    bool created;
    current = current->ObtainSubkey(name, created);
  }
  return true;
}

bool ReadValueLine(std::string_view line, RegistryKey* current) {
  if (!current) return false;
  size_t pos = 0;
  std::string name;
  // front() needs a line that is not empty; ReadRegistryText skips empty ones. An empty quoted
  // name is refused, since the unnamed value is spelled @.
  if (line.front() == '@') {
    pos = 1;
  } else if (!ReadQuoted(line, pos, name) || name.empty()) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  DWORD type;
  std::vector<BYTE> data;
  if (!ReadData(line.substr(pos + 1), type, data)) return false;
  current->SetValue(name, type, std::move(data));
  return true;
}

}  // namespace

std::vector<std::string> WriteRegistryText(const RegistryRoots& roots) {
  std::vector<std::string> lines;
  for (const auto& root : roots) {
    // An empty root needs no line, because reading starts by creating all the roots.
    if (root->subkeys.empty() && root->values.empty()) continue;
    WriteKey(*root, root->name, lines);
  }
  return lines;
}

LONG ReadRegistryText(std::string_view text, RegistryRoots& roots) {
  // The old tree is dropped before anything is parsed, so after ERROR_BADKEY roots holds what was
  // read up to the bad line, not its former content.
  roots = MakeEmptyRegistryRoots();
  RegistryKey* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then the whole rest is consumed and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Accepts files with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    bool ok =
        line.front() == '[' ? ReadKeyLine(line, roots, current) : ReadValueLine(line, current);
    if (!ok) return static_cast<LONG>(ERROR_BADKEY);
  }
  return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace tvplatform
