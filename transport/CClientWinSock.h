// The client side of the socket wrapper: the type of the SMTP client's connection. It adds
// nothing to CWinSock; the name keeps the client's member apart from any server socket.
#pragma once

#include "transport/CWinSock.h"

class CClientWinSock : public CWinSock {
 public:
  CClientWinSock() = default;
};
