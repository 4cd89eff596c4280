// The failure of a socket call: the WinSock error code it left (or the start-up's result).
// The socket layer throws it; the SMTP client catches it and turns it into a FALSE outcome.
#pragma once

#include <string>

#include "platform/Types.h"

class CWinSockException {
 public:
  explicit CWinSockException(LONG errorCode) : code(errorCode) {}

  // A short text for the code, with the code in parentheses ("connection refused (10061)").
  std::string Text() const;

  LONG code;
};
