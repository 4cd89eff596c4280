// CDecoderException: what the scanner throws when a parse cannot go on (a buffer that cannot
// grow, a failed input read, nesting too deep). The dispatcher catches it by value and reports
// its text with line -1.
#pragma once

#include <string>

class CDecoderException {
 public:
  explicit CDecoderException(const char* text) : m_text(text != nullptr ? text : "") {}

  const char* Text() const { return m_text.c_str(); }

 private:
  std::string m_text;
};
