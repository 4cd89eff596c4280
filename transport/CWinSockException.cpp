// Texts for the WinSock codes the socket layer meets, for error information and diagnostics.
#include "transport/CWinSockException.h"

#include "platform/WinSock.h"

namespace {

const char* Describe(LONG code) {
  using namespace winsock;
  switch (code) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAECONNRESET: return "connection reset by the server";
    case WSAECONNABORTED: return "connection aborted";
    case WSAENOTCONN: return "not connected";
    case WSAEWOULDBLOCK: return "operation would block";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAENETUNREACH: return "network unreachable";
    case WSAENETDOWN: return "network down";
    case WSAEADDRNOTAVAIL: return "address not available";
    case WSAENOTSOCK: return "no socket";
    case WSAEMFILE: return "too many open sockets";
    case WSAENOBUFS: return "no buffer space";
    case WSAEACCES: return "permission denied";
    case WSAHOST_NOT_FOUND: return "host not found";
    case WSATRY_AGAIN: return "host name lookup failed for now";
    case WSANO_RECOVERY: return "host name lookup failed";
    case WSANO_DATA: return "host has no IPv4 address";
    case WSANOTINITIALISED: return "sockets not started";
    case WSAVERNOTSUPPORTED: return "socket version not supported";
    default: return "socket error";
  }
}

}  // namespace

std::string CWinSockException::Text() const {
  return std::string(Describe(code)) + " (" + std::to_string(code) + ")";
}
