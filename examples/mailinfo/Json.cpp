// Printing of the viewer's JSON values; texts are escaped for quotes, backslashes and
// control characters and otherwise passed through as UTF-8.
#include "examples/mailinfo/Json.h"

#include <cstdio>

namespace mailinfo {

Json Json::Text(std::string utf8) {
  Json value;
  value.m_kind = Kind::Text;
  value.m_text = std::move(utf8);
  return value;
}

Json Json::Integer(int64_t number) {
  Json value;
  value.m_kind = Kind::Integer;
  value.m_integer = number;
  return value;
}

Json Json::Array() {
  Json value;
  value.m_kind = Kind::Array;
  return value;
}

Json Json::Object() {
  Json value;
  value.m_kind = Kind::Object;
  return value;
}

// Returns the stored element, not the argument, so a caller can go on filling a nested value in
// place. The kind is not changed here, and DumpTo prints items only for an array.
Json& Json::Push(Json value) {
  m_items.push_back(std::move(value));
  return m_items.back();
}

// Names are not compared with those already present, so setting a name twice prints two members.
Json& Json::Set(std::string name, Json value) {
  m_members.emplace_back(std::move(name), std::move(value));
  return m_members.back().second;
}

std::string JsonQuote(const std::string& utf8) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall into the control
  // character branch.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The final line break is added here, not in DumpTo, which also runs for nested values.
std::string Json::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out + "\n";
}

// The caller has already written the indentation or member name, so a value starts on the current
// line. An array at indent 2 puts its items at 4 and its closing bracket back at 2.
void Json::DumpTo(std::string& out, int indent) const {
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  const std::string outer(static_cast<size_t>(indent), ' ');
  switch (m_kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Text: out += JsonQuote(m_text); return;
    case Kind::Integer: out += std::to_string(m_integer); return;
    case Kind::Array:
      if (m_items.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < m_items.size(); ++i) {
        out += inner;
        m_items[i].DumpTo(out, indent + 2);
        // The last item gets no comma, since JSON forbids a trailing one.
        out += i + 1 < m_items.size() ? ",\n" : "\n";
      }
      out += outer + "]";
      return;
    case Kind::Object:
      if (m_members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < m_members.size(); ++i) {
        out += inner + JsonQuote(m_members[i].first) + ": ";
        m_members[i].second.DumpTo(out, indent + 2);
        out += i + 1 < m_members.size() ? ",\n" : "\n";
      }
      out += outer + "}";
      return;
  }
}

}  // namespace mailinfo
