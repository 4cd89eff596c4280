// WinSock calls over POSIX sockets. The constants of both sides share names, so the WinSock
// values are taken before the system headers come in; errno becomes a WinSock code per thread.
#include "platform/WinSock.h"

namespace {
namespace ws = winsock;
constexpr INT kWsAfInet = ws::AF_INET;
constexpr INT kWsSockStream = ws::SOCK_STREAM;
constexpr INT kWsSockDgram = ws::SOCK_DGRAM;
constexpr INT kWsSolSocket = ws::SOL_SOCKET;
constexpr INT kWsSoLinger = ws::SO_LINGER;
constexpr INT kWsSoError = ws::SO_ERROR;
constexpr INT kWsMsgPeek = ws::MSG_PEEK;
constexpr LONG kWsFionbio = ws::FIONBIO;
constexpr SHORT kWsPollIn = ws::POLLRDNORM;
constexpr SHORT kWsPollOut = ws::POLLWRNORM;
constexpr SHORT kWsPollErr = ws::POLLERR;
constexpr SHORT kWsPollHup = ws::POLLHUP;
constexpr SHORT kWsPollNval = ws::POLLNVAL;
}  // namespace

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

static_assert(HOST_NAME_MAX < winsock::kHostNameBufferSize, "host name buffer too small");

namespace {

thread_local INT t_lastError = 0;
std::atomic<bool> g_started{false};

INT FromErrno(int error) {
  switch (error) {
    case EINTR: return ws::WSAEINTR;
    case EBADF: return ws::WSAENOTSOCK;
    case EACCES:
    case EPERM: return ws::WSAEACCES;
    case EFAULT: return ws::WSAEFAULT;
    case EINVAL: return ws::WSAEINVAL;
    case EMFILE:
    case ENFILE: return ws::WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS: return ws::WSAEWOULDBLOCK;
    case EALREADY: return ws::WSAEALREADY;
    case ENOTSOCK: return ws::WSAENOTSOCK;
    case EMSGSIZE: return ws::WSAEMSGSIZE;
    case ENOPROTOOPT: return ws::WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return ws::WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return ws::WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return ws::WSAEAFNOSUPPORT;
    case EADDRINUSE: return ws::WSAEADDRINUSE;
    case EADDRNOTAVAIL: return ws::WSAEADDRNOTAVAIL;
    case ENETDOWN: return ws::WSAENETDOWN;
    case ENETUNREACH: return ws::WSAENETUNREACH;
    case ENETRESET: return ws::WSAENETRESET;
    case ECONNABORTED: return ws::WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return ws::WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return ws::WSAENOBUFS;
    case EISCONN: return ws::WSAEISCONN;
    case ENOTCONN: return ws::WSAENOTCONN;
    case ESHUTDOWN: return ws::WSAESHUTDOWN;
    case ETIMEDOUT: return ws::WSAETIMEDOUT;
    case ECONNREFUSED: return ws::WSAECONNREFUSED;
    case ENAMETOOLONG: return ws::WSAENAMETOOLONG;
    case EHOSTDOWN: return ws::WSAEHOSTDOWN;
    case EHOSTUNREACH: return ws::WSAEHOSTUNREACH;
    default: return ws::WSASYSCALLFAILURE;
  }
}

INT Fail(INT code) {
  t_lastError = code;
  return ws::SOCKET_ERROR;
}
INT FailErrno() { return Fail(FromErrno(errno)); }

bool Started() {
  if (g_started.load()) return true;
  t_lastError = ws::WSANOTINITIALISED;
  return false;
}

int Fd(ws::SOCKET s) { return s > static_cast<ws::SOCKET>(INT_MAX) ? -1 : static_cast<int>(s); }

short ToPollEvents(SHORT events) {
  short out = 0;
  if (events & kWsPollIn) out |= POLLIN;
  if (events & kWsPollOut) out |= POLLOUT;
  return out;
}

SHORT FromPollEvents(short events) {
  SHORT out = 0;
  if (events & POLLIN) out |= kWsPollIn;
  if (events & POLLOUT) out |= kWsPollOut;
  if (events & POLLERR) out |= kWsPollErr;
  if (events & POLLHUP) out |= kWsPollHup;
  if (events & POLLNVAL) out |= kWsPollNval;
  return out;
}

// Waits for a blocking connect that a signal interrupted; the connection goes on meanwhile.
INT FinishInterruptedConnect(int fd) {
  pollfd one{fd, POLLOUT, 0};
  int n;
  do n = ::poll(&one, 1, -1);
  while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno();
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return FailErrno();
  return error ? Fail(FromErrno(error)) : 0;
}

}  // namespace

namespace winsock {

INT WSAStartup(WORD versionRequested, WSADATA* data) {
  BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
  if (!data) return WSAEFAULT;
  if (major < 2) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof *data);
  data->wVersion = MakeWord(2, 2);
  data->wHighVersion = MakeWord(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.2 over POSIX sockets");
  std::strcpy(data->szSystemStatus, "Running");
  g_started.store(true);
  return 0;
}

INT WSACleanup() { return Started() ? 0 : SOCKET_ERROR; }

INT WSAGetLastError() { return t_lastError; }
void WSASetLastError(INT error) { t_lastError = error; }

SOCKET socket(INT af, INT type, INT protocol) {
  if (!Started()) return INVALID_SOCKET;
  if (af != kWsAfInet) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  int kind = type == kWsSockStream ? SOCK_STREAM : type == kWsSockDgram ? SOCK_DGRAM : -1;
  if (kind < 0) return Fail(WSAEINVAL), INVALID_SOCKET;
  int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailErrno(), INVALID_SOCKET;
  return static_cast<SOCKET>(fd);
}

// The descriptor is gone even when close reports an error, so it is not retried.
INT closesocket(SOCKET s) {
  if (!Started()) return SOCKET_ERROR;
  int fd = Fd(s);
  if (fd < 0) return Fail(WSAENOTSOCK);
  if (::close(fd) < 0 && errno != EINTR) return FailErrno();
  return 0;
}

INT ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
  if (!Started()) return SOCKET_ERROR;
  if (cmd != kWsFionbio) return Fail(WSAEINVAL);
  if (!argp) return Fail(WSAEFAULT);
  int fd = Fd(s);
  int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
  if (flags < 0) return fd < 0 ? Fail(WSAENOTSOCK) : FailErrno();
  flags = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, flags) < 0) return FailErrno();
  return 0;
}

INT setsockopt(SOCKET s, INT level, INT name, const char* value, INT length) {
  if (!Started()) return SOCKET_ERROR;
  if (level != kWsSolSocket || name != kWsSoLinger) return Fail(WSAENOPROTOOPT);
  if (!value || length < static_cast<INT>(sizeof(LINGER))) return Fail(WSAEFAULT);
  LINGER in;
  std::memcpy(&in, value, sizeof in);
  linger out{in.l_onoff ? 1 : 0, in.l_linger};
  if (::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &out, sizeof out) < 0) return FailErrno();
  return 0;
}

INT getsockopt(SOCKET s, INT level, INT name, char* value, INT* length) {
  if (!Started()) return SOCKET_ERROR;
  if (level != kWsSolSocket || (name != kWsSoLinger && name != kWsSoError))
    return Fail(WSAENOPROTOOPT);
  if (!value || !length) return Fail(WSAEFAULT);
  if (name == kWsSoLinger) {
    if (*length < static_cast<INT>(sizeof(LINGER))) return Fail(WSAEFAULT);
    linger in{};
    socklen_t size = sizeof in;
    if (::getsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &in, &size) < 0) return FailErrno();
    LINGER out{static_cast<USHORT>(in.l_onoff ? 1 : 0), static_cast<USHORT>(in.l_linger)};
    std::memcpy(value, &out, sizeof out);
    *length = sizeof out;
    return 0;
  }
  if (*length < static_cast<INT>(sizeof(INT))) return Fail(WSAEFAULT);
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &error, &size) < 0) return FailErrno();
  INT code = error ? FromErrno(error) : 0;
  std::memcpy(value, &code, sizeof code);
  *length = sizeof code;
  return 0;
}

INT connect(SOCKET s, const SOCKADDR_IN* address, INT length) {
  if (!Started()) return SOCKET_ERROR;
  if (!address || length < static_cast<INT>(sizeof(SOCKADDR_IN))) return Fail(WSAEFAULT);
  if (address->sin_family != kWsAfInet) return Fail(WSAEAFNOSUPPORT);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = address->sin_port;
  to.sin_addr.s_addr = address->sin_addr;
  int fd = Fd(s);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return 0;
  if (errno != EINTR) return FailErrno();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) return Fail(WSAEWOULDBLOCK);
  return FinishInterruptedConnect(fd);
}

INT send(SOCKET s, const char* buffer, INT length, INT flags) {
  if (!Started()) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length)) return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  ssize_t n;
  do n = ::send(Fd(s), buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE) {
    // Linux says EPIPE both for a socket never connected and for one the peer reset.
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    bool connected = ::getpeername(Fd(s), reinterpret_cast<sockaddr*>(&peer), &size) == 0;
    return Fail(connected ? WSAECONNRESET : WSAENOTCONN);
  }
  if (n < 0) return FailErrno();
  return static_cast<INT>(n);
}

INT recv(SOCKET s, char* buffer, INT length, INT flags) {
  if (!Started()) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length)) return Fail(WSAEFAULT);
  if (flags & ~kWsMsgPeek) return Fail(WSAEOPNOTSUPP);
  int how = (flags & kWsMsgPeek) ? MSG_PEEK : 0;
  ssize_t n;
  do n = ::recv(Fd(s), buffer, static_cast<size_t>(length), how);
  while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno();
  return static_cast<INT>(n);
}

INT WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout) {
  if (!Started()) return SOCKET_ERROR;
  if (!fds && count) return Fail(WSAEFAULT);
  std::vector<pollfd> list(count);
  for (ULONG i = 0; i < count; ++i) list[i] = {Fd(fds[i].fd), ToPollEvents(fds[i].events), 0};
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  int n;
  for (;;) {
    int wait = timeout < 0 ? -1 : 0;
    if (timeout >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    n = ::poll(list.data(), count, wait);
    if (n >= 0 || errno != EINTR) break;
  }
  if (n < 0) return FailErrno();
  for (ULONG i = 0; i < count; ++i) fds[i].revents = FromPollEvents(list[i].revents);
  return n;
}

INT gethostname(char* name, INT length) {
  if (!Started()) return SOCKET_ERROR;
  if (!name || length <= 0) return Fail(WSAEFAULT);
  if (::gethostname(name, static_cast<size_t>(length)) < 0) return Fail(WSAEFAULT);
  // A name that was cut has no NUL on some systems: too small a buffer.
  if (std::memchr(name, 0, static_cast<size_t>(length)) == nullptr) return Fail(WSAEFAULT);
  return 0;
}

INT ResolveHostIPv4(const char* name, ULONG* address) {
  if (!Started()) return WSANOTINITIALISED;
  if (!name || !address) return t_lastError = WSAEFAULT;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &found);
  if (rc != 0) {
    INT code = rc == EAI_AGAIN    ? WSATRY_AGAIN
               : rc == EAI_FAIL   ? WSANO_RECOVERY
               : rc == EAI_NODATA ? WSANO_DATA
               : rc == EAI_MEMORY ? WSAENOBUFS
                                  : WSAHOST_NOT_FOUND;
    return t_lastError = code;
  }
  INT result = WSANO_DATA;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    result = 0;
    break;
  }
  ::freeaddrinfo(found);
  if (result) t_lastError = result;
  return result;
}

}  // namespace winsock
