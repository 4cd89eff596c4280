// The socket calls of the stand-in for Windows Sockets 2, over POSIX sockets: start-up, IPv4
// stream and datagram sockets, modes and options, connect, send, receive, waits (WSAPoll),
// name resolution and the local host name, with WinSock's error codes mapped from errno.
#pragma once

#include "platform/Types.h"

namespace winsock {

using SOCKET = UINT_PTR;
inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
inline constexpr INT SOCKET_ERROR = -1;

inline constexpr INT AF_INET = 2;
inline constexpr INT SOCK_STREAM = 1;
inline constexpr INT SOCK_DGRAM = 2;
inline constexpr INT SOL_SOCKET = 0xFFFF;
inline constexpr INT SO_LINGER = 0x0080;
inline constexpr INT SO_ERROR = 0x1007;
inline constexpr INT MSG_PEEK = 0x2;
inline constexpr LONG FIONBIO = static_cast<LONG>(0x8004667Eu);

// WSAPoll events.
inline constexpr SHORT POLLRDNORM = 0x0100;
inline constexpr SHORT POLLWRNORM = 0x0010;
inline constexpr SHORT POLLERR = 0x0001;
inline constexpr SHORT POLLHUP = 0x0002;
inline constexpr SHORT POLLNVAL = 0x0004;

// Error codes (WSAGetLastError).
inline constexpr INT WSAEINTR = 10004;
inline constexpr INT WSAEBADF = 10009;
inline constexpr INT WSAEACCES = 10013;
inline constexpr INT WSAEFAULT = 10014;
inline constexpr INT WSAEINVAL = 10022;
inline constexpr INT WSAEMFILE = 10024;
inline constexpr INT WSAEWOULDBLOCK = 10035;
inline constexpr INT WSAEINPROGRESS = 10036;
inline constexpr INT WSAEALREADY = 10037;
inline constexpr INT WSAENOTSOCK = 10038;
inline constexpr INT WSAEMSGSIZE = 10040;
inline constexpr INT WSAENOPROTOOPT = 10042;
inline constexpr INT WSAEPROTONOSUPPORT = 10043;
inline constexpr INT WSAEOPNOTSUPP = 10045;
inline constexpr INT WSAEAFNOSUPPORT = 10047;
inline constexpr INT WSAEADDRINUSE = 10048;
inline constexpr INT WSAEADDRNOTAVAIL = 10049;
inline constexpr INT WSAENETDOWN = 10050;
inline constexpr INT WSAENETUNREACH = 10051;
inline constexpr INT WSAENETRESET = 10052;
inline constexpr INT WSAECONNABORTED = 10053;
inline constexpr INT WSAECONNRESET = 10054;
inline constexpr INT WSAENOBUFS = 10055;
inline constexpr INT WSAEISCONN = 10056;
inline constexpr INT WSAENOTCONN = 10057;
inline constexpr INT WSAESHUTDOWN = 10058;
inline constexpr INT WSAETIMEDOUT = 10060;
inline constexpr INT WSAECONNREFUSED = 10061;
inline constexpr INT WSAENAMETOOLONG = 10063;
inline constexpr INT WSAEHOSTDOWN = 10064;
inline constexpr INT WSAEHOSTUNREACH = 10065;
inline constexpr INT WSAVERNOTSUPPORTED = 10092;
inline constexpr INT WSANOTINITIALISED = 10093;
inline constexpr INT WSASYSCALLFAILURE = 10107;
inline constexpr INT WSAHOST_NOT_FOUND = 11001;
inline constexpr INT WSATRY_AGAIN = 11002;
inline constexpr INT WSANO_RECOVERY = 11003;
inline constexpr INT WSANO_DATA = 11004;

// Room for the longest host name the system gives, with its NUL.
inline constexpr INT kHostNameBufferSize = 256;

inline constexpr WORD MakeWord(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

struct LINGER {
  USHORT l_onoff;
  USHORT l_linger;  // seconds
};

struct SOCKADDR_IN {
  SHORT sin_family;
  USHORT sin_port;  // network byte order
  ULONG sin_addr;   // network byte order
  char sin_zero[8];
};

struct WSAPOLLFD {
  SOCKET fd;
  SHORT events;
  SHORT revents;
};

inline constexpr USHORT htons(USHORT value) {
  return static_cast<USHORT>(((value & 0xFF) << 8) | (value >> 8));
}
inline constexpr USHORT ntohs(USHORT value) { return htons(value); }

// Version 2.2 and below 2.0 are refused with WSAVERNOTSUPPORTED; never undone.
TV_PLATFORM_API INT WSAStartup(WORD versionRequested, WSADATA* data);
TV_PLATFORM_API INT WSACleanup();
TV_PLATFORM_API INT WSAGetLastError();
TV_PLATFORM_API void WSASetLastError(INT error);

// IPv4 only (AF_INET); protocol 0 or the type's own.
TV_PLATFORM_API SOCKET socket(INT af, INT type, INT protocol);
TV_PLATFORM_API INT closesocket(SOCKET s);
// FIONBIO only: *argp non-zero makes the socket non-blocking.
TV_PLATFORM_API INT ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
// SOL_SOCKET with SO_LINGER (LINGER) and, for reading, SO_ERROR (INT, a WinSock code).
TV_PLATFORM_API INT setsockopt(SOCKET s, INT level, INT name, const char* value, INT length);
TV_PLATFORM_API INT getsockopt(SOCKET s, INT level, INT name, char* value, INT* length);
// A non-blocking connect that has started reports WSAEWOULDBLOCK, as WinSock does; its outcome
// is read with SO_ERROR once the socket is writable.
TV_PLATFORM_API INT connect(SOCKET s, const SOCKADDR_IN* address, INT length);
// Never raises SIGPIPE; an interrupted call is retried.
TV_PLATFORM_API INT send(SOCKET s, const char* buffer, INT length, INT flags);
TV_PLATFORM_API INT recv(SOCKET s, char* buffer, INT length, INT flags);
// Timeout in ms, negative for none; an interrupted wait goes on for the time that is left.
// The count of sockets with events, 0 when the time passed, SOCKET_ERROR on failure.
TV_PLATFORM_API INT WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout);
TV_PLATFORM_API INT gethostname(char* name, INT length);
// The first IPv4 address of a host name or dotted address, in network byte order; 0 or a
// WSAHOST_NOT_FOUND-family code (also left as the last error).
TV_PLATFORM_API INT ResolveHostIPv4(const char* name, ULONG* address);

}  // namespace winsock
