// The multipart boundaries open at the current point of one parse, innermost last. The grammar
// opens one for each multipart type it recognises; the scanner asks the innermost one whether a
// line that begins with "--" delimits a part, closes the multipart or is text; the end line
// closes whatever is still open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"

struct BoundaryEntry {
  std::string boundary;  // unquoted, encoded words decoded
  bool seen = false;     // a delimiter or close-delimiter line of it has been matched
};

class BoundaryStack {
 public:
  // Open boundaries allowed at once: a deeper multipart ends the parse, so crafted input
  // cannot build a tree deep enough to exhaust the stack of the code that walks it.
  static constexpr size_t kMaxDepth = 100;

  enum class LineKind { Text, Delimiter, CloseDelimiter };

  // Opens the boundary of a multipart: only a BSTR counts, converted with the thread's ANSI code
  // page and decoded; nothing happens while the innermost entry has not been seen yet (a second
  // multipart type in one header). Throws CDecoderException past kMaxDepth open entries.
  void Push(const VARIANT& value);

  // What the text of a line after its leading "--" (line end included) is to the innermost
  // boundary, without changing anything.
  LineKind Peek(std::string_view line) const;
  // The same, and a delimiter marks the innermost entry seen while a close delimiter removes it.
  LineKind Match(std::string_view line);

  // Removes the innermost entry; false when there was none.
  bool Pop();
  void Clear() { m_entries.clear(); }

  bool Empty() const { return m_entries.empty(); }
  size_t Depth() const { return m_entries.size(); }
  const std::vector<BoundaryEntry>& Entries() const { return m_entries; }

 private:
  std::vector<BoundaryEntry> m_entries;
};
