// The decoder's exception: thrown by value when a parse cannot go on (a fatal scanner error, a
// failed input read, multipart nesting too deep) and caught by value by the parse dispatcher,
// which reports its text with line -1. One owned 8-bit message, no base class.
#pragma once

#include <string>

class CDecoderException {
 public:
  explicit CDecoderException(const char* message) : m_message(message ? message : "") {}

  const char* Message() const { return m_message.c_str(); }

 private:
  std::string m_message;
};
