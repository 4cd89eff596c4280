// The boundary stack of a parser instance: opening a boundary, classifying "--" lines against
// the innermost one, and closing.
#include "grammar/BoundaryStack.h"

#include "coders/EncodedWords.h"
#include "grammar/CDecoderException.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

}  // namespace

void BoundaryStack::Push(const VARIANT& value) {
  // Tested before the depth, so an ignored second multipart type never throws. It also means that
  // every entry below the innermost one has been seen.
  if (!m_entries.empty() && !m_entries.back().seen) return;
  if (value.vt != VT_BSTR) return;
  std::string text = BstrToAnsi(value.bstrVal, CP_THREAD_ACP);
  DecodeHeaderText(text);
  // Thrown before anything is added, so the open entries stay as they were.
  if (m_entries.size() >= kMaxDepth) throw CDecoderException("multipart nesting too deep");
  m_entries.push_back(BoundaryEntry{std::move(text), false});
}

BoundaryStack::LineKind BoundaryStack::Peek(std::string_view line) const {
  if (m_entries.empty()) return LineKind::Text;
  const std::string& boundary = m_entries.back().boundary;
  // Only a prefix match: for boundary "abc", the line "abcd" passes here and ends as Text below.
  if (line.size() < boundary.size() || line.compare(0, boundary.size(), boundary) != 0)
    return LineKind::Text;
  size_t at = SkipBlanks(line, boundary.size());
  // A delimiter needs a line end after optional blanks, whereas a close delimiter may also end
  // with the text.
  if (at < line.size() && IsLineEnd(line[at])) return LineKind::Delimiter;
  if (at + 1 >= line.size() || line[at] != '-' || line[at + 1] != '-') return LineKind::Text;
  at = SkipBlanks(line, at + 2);
  if (at == line.size() || IsLineEnd(line[at])) return LineKind::CloseDelimiter;
  return LineKind::Text;
}

BoundaryStack::LineKind BoundaryStack::Match(std::string_view line) {
  const LineKind kind = Peek(line);
  // A kind other than Text implies an open entry, so back() and pop_back() are valid here.
  // Removing the entry makes the enclosing boundary the innermost again.
  if (kind == LineKind::Delimiter) m_entries.back().seen = true;
  if (kind == LineKind::CloseDelimiter) m_entries.pop_back();
  return kind;
}

bool BoundaryStack::Pop() {
  if (m_entries.empty()) return false;
  m_entries.pop_back();
  return true;
}
