// A small JSON value for the viewer's output: null, text (UTF-8), integer, array and object
// with members in the order they were added, printed with two-blank indentation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mailinfo {

class Json {
 public:
  enum class Kind { Null, Text, Integer, Array, Object };

  Json() = default;
  static Json Text(std::string utf8);
  static Json Integer(int64_t value);
  static Json Array();
  static Json Object();

  Kind kind() const { return m_kind; }
  // Arrays: appends; objects: adds a member (names are not checked for repeats).
  Json& Push(Json value);
  Json& Set(std::string name, Json value);

  std::string Dump() const;

 private:
  void DumpTo(std::string& out, int indent) const;

  Kind m_kind = Kind::Null;
  std::string m_text;
  int64_t m_integer = 0;
  std::vector<Json> m_items;
  std::vector<std::pair<std::string, Json>> m_members;
};

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonQuote(const std::string& utf8);

}  // namespace mailinfo
