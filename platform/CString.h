// A small 8-bit string class for formatted texts (error texts, result strings, display
// names), with the members such code uses of the platform's string class; plus FormatText.
#pragma once

#include <cstdarg>
#include <compare>
#include <string>

#include "platform/Types.h"

#define TV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// printf-style formatting into a std::string (the C library's rules: "%ld" takes a 64-bit
// long here, so pass LONG values with "%d" or cast them).
TV_PLATFORM_API std::string FormatText(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
TV_PLATFORM_API std::string FormatTextV(const char* format, va_list args);

class TV_PLATFORM_API CString {
 public:
  CString() = default;
  CString(LPCSTR text) : m_text(text ? text : "") {}  // NOLINT: converts like the original
  CString(LPCSTR text, int length);
  CString(const std::string& text) : m_text(text) {}  // NOLINT
  CString(char c, int count);

  // Replaces the content (Format) or appends to it (AppendFormat); a null format gives "".
  void Format(LPCSTR format, ...) TV_PRINTF_FORMAT(2, 3);
  void AppendFormat(LPCSTR format, ...) TV_PRINTF_FORMAT(2, 3);
  void FormatV(LPCSTR format, va_list args);
  void AppendFormatV(LPCSTR format, va_list args);

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  operator LPCSTR() const { return m_text.c_str(); }  // NOLINT
  const std::string& Str() const { return m_text; }
  char GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
  void SetAt(int index, char c) { m_text.at(static_cast<size_t>(index)) = c; }

  CString& operator=(LPCSTR text) {
    m_text = text ? text : "";
    return *this;
  }
  CString& operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
  }
  CString& operator+=(LPCSTR text) {
    if (text) m_text += text;
    return *this;
  }
  CString& operator+=(char c) {
    m_text += c;
    return *this;
  }

  // Byte-wise comparison (<0, 0, >0); CompareNoCase ignores ASCII case.
  int Compare(LPCSTR text) const;
  int CompareNoCase(LPCSTR text) const;

  // Parts; counts and positions out of range are clamped to the text.
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;

  // Position of the first match at or after start, or -1.
  int Find(char c, int start = 0) const;
  int Find(LPCSTR text, int start = 0) const;
  int ReverseFind(char c) const;

  // Without a target, white space (blank, tab, CR, LF, VT, FF) is trimmed.
  CString& TrimLeft();
  CString& TrimLeft(char target);
  CString& TrimLeft(LPCSTR targets);
  CString& TrimRight();
  CString& TrimRight(char target);
  CString& TrimRight(LPCSTR targets);
  CString& Trim() { return TrimRight().TrimLeft(); }

  // Case mapping of the system ANSI code page (CharLowerBuffA).
  CString& MakeLower();
  CString& MakeUpper();

  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
  friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
    return a.Compare(b) <=> 0;
  }
  friend std::strong_ordering operator<=>(const CString& a, LPCSTR b) {
    return a.Compare(b) <=> 0;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
  friend CString operator+(const CString& a, LPCSTR b) { return CString(a) += b; }
  friend CString operator+(LPCSTR a, const CString& b) { return CString(a) += b; }
  friend CString operator+(const CString& a, char b) { return CString(a) += b; }

 private:
  std::string m_text;
};
