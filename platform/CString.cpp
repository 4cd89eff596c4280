// The formatted-text string class and FormatText.
#include "platform/CString.h"

#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// Formats into a stack buffer first and repeats the work in the string only when the result
// doesn't fit. A null format or a formatting error leaves the string as it was.
void AppendFormatted(std::string& out, const char* format, va_list args) {
  if (!format) return;
  char small[256];
  // The first vsnprintf uses up its argument list, and a long result needs the arguments again.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  // The count excludes the NUL, so 255 characters still fit and 256 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  size_t start = out.size();
  // One extra byte takes the NUL that vsnprintf writes and is then cut off: 10 characters plus 300
  // new ones grow to 311, then shrink to 310.
  out.resize(start + static_cast<size_t>(n) + 1);
  std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, args);
  out.resize(start + static_cast<size_t>(n));
}

int Sign(int v) { return (v > 0) - (v < 0); }

int LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
  std::string out;
  AppendFormatted(out, format, args);
  return out;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}

CString::CString(LPCSTR text, int length) {
  // Copies exactly the given number of characters, NULs included, so the buffer must hold that
  // many. Null text or a length of zero or less gives an empty string.
  if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(char c, int count) {
  if (count > 0) m_text.assign(static_cast<size_t>(count), c);
}

void CString::FormatV(LPCSTR format, va_list args) {
  // The content is gone before the arguments are read, so none of them may point into this string.
  m_text.clear();
  AppendFormatted(m_text, format, args);
}

void CString::AppendFormatV(LPCSTR format, va_list args) { AppendFormatted(m_text, format, args); }

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// The comparison stops at the first NUL, whereas == between two CStrings compares the whole
// content.
int CString::Compare(LPCSTR text) const { return Sign(std::strcmp(m_text.c_str(), text ? text : "")); }

int CString::CompareNoCase(LPCSTR text) const {
  // Unsigned bytes make characters from 0x80 up sort after ASCII.
  const auto* a = reinterpret_cast<const unsigned char*>(m_text.c_str());
  const auto* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int d = LowerAscii(*a) - LowerAscii(*b);
    // Equal bytes that are NUL mean both texts ended together. If one is shorter, its NUL differs:
    // "ab" against "ABC" gives 0 - 99, hence -1.
    if (d != 0 || *a == 0) return Sign(d);
  }
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "hello" is "hel".
  if (first < 0) first = 0;
  if (count < 0 || first >= GetLength()) return CString();
  // Subtracting avoids the overflow that first + count could cause. For length 5, first 3 and
  // count 10, the count becomes 2.
  if (count > GetLength() - first) count = GetLength() - first;
  return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (count > GetLength()) count = GetLength();
  return Mid(GetLength() - count, count);
}

int CString::Find(char c, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t at = m_text.find(c, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR text, int start) const {
  // Unlike the character search, a start equal to the length is allowed, so an empty text is found
  // at the very end.
  if (!text || start < 0 || start > GetLength()) return -1;
  size_t at = m_text.find(text, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  size_t at = m_text.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::TrimLeft() { return TrimLeft(kWhiteSpace); }
CString& CString::TrimRight() { return TrimRight(kWhiteSpace); }

CString& CString::TrimLeft(char target) {
  // Makes a one-character set; a NUL target makes an empty set, which trims nothing.
  const char targets[2] = {target, 0};
  return TrimLeft(targets);
}

CString& CString::TrimRight(char target) {
  const char targets[2] = {target, 0};
  return TrimRight(targets);
}

CString& CString::TrimLeft(LPCSTR targets) {
  if (!targets || !*targets) return *this;
  // If every character is a target, the search returns npos and the erase empties the string.
  m_text.erase(0, m_text.find_first_not_of(targets));
  return *this;
}

CString& CString::TrimRight(LPCSTR targets) {
  if (!targets || !*targets) return *this;
  size_t last = m_text.find_last_not_of(targets);
  // Erases from just behind the last kept character: in "ab  " that is index 1, so erasing starts
  // at 2.
  m_text.erase(last == std::string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::MakeLower() {
  // Works in place over the full size, so embedded NULs don't end the mapping and the length stays
  // the same.
  CharLowerBuffA(m_text.data(), static_cast<DWORD>(m_text.size()));
  return *this;
}

CString& CString::MakeUpper() {
  CharUpperBuffA(m_text.data(), static_cast<DWORD>(m_text.size()));
  return *this;
}
