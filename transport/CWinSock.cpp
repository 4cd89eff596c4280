// The socket wrapper's calls. Waits go through WSAPoll (no limit on descriptor numbers); a
// send goes on after a partial write until the block is out or the limit passes.
#include "transport/CWinSock.h"

#include <chrono>

using namespace winsock;

namespace {

[[noreturn]] void ThrowLast() { throw CWinSockException(WSAGetLastError()); }

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for a limited wait, or -1 for none.
INT Left(DWORD timeoutMs, Clock::time_point deadline) {
  if (timeoutMs == CWinSock::kInfinite) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<INT>(left) : 0;
}

Clock::time_point DeadlineOf(DWORD timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs == CWinSock::kInfinite ? 0 : timeoutMs);
}

}  // namespace

CWinSock::CWinSock() {
  WSADATA data;
  INT rc = WSAStartup(MakeWord(2, 2), &data);
  if (rc != 0) throw CWinSockException(rc);
}

CWinSock::~CWinSock() {
  try {
    Close(true, 0);
  } catch (const CWinSockException&) {
  }
}

void CWinSock::Create(bool streamSocket) {
  Close(true, 0);
  SOCKET s = winsock::socket(AF_INET, streamSocket ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) ThrowLast();
  socket = s;
  stream = streamSocket;
  blocking = true;
}

bool CWinSock::Wait(short events, DWORD timeoutMs) {
  WSAPOLLFD one{socket, events, 0};
  INT n = WSAPoll(&one, 1, timeoutMs == kInfinite ? -1 : static_cast<INT>(timeoutMs));
  if (n == SOCKET_ERROR) ThrowLast();
  // An error or hang-up alone still lets the transfer run: it reports what the socket says.
  return n > 0;
}

bool CWinSock::Connect(USHORT port, ULONG address, DWORD timeoutMs) {
  SOCKADDR_IN to{};
  to.sin_family = static_cast<SHORT>(AF_INET);
  to.sin_port = port;
  to.sin_addr = address;
  bool limited = timeoutMs != kInfinite;
  if (!limited && !blocking) SetBlocking(true);
  if (limited && blocking) SetBlocking(false);
  if (winsock::connect(socket, &to, sizeof to) == 0) return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK) ThrowLast();
  if (!limited) return true;
  if (!Wait(POLLWRNORM, timeoutMs)) return false;
  // A refused connection shows as writable; its outcome is the socket's pending error.
  INT error = 0;
  INT length = sizeof error;
  if (winsock::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
      SOCKET_ERROR)
    ThrowLast();
  if (error != 0) throw CWinSockException(error);
  return true;
}

LONG CWinSock::Send(const void* bytes, LONG length, DWORD timeoutMs) {
  m_timedOut = false;
  const char* data = static_cast<const char*>(bytes);
  const Clock::time_point deadline = DeadlineOf(timeoutMs);
  // A blocking send would wait for the whole block past the limit: it goes out in pieces.
  const bool pieces = timeoutMs != kInfinite && blocking;
  if (pieces) SetBlocking(false);
  struct Restore {
    CWinSock* self;
    bool on;
    ~Restore() {
      if (!on) return;
      try {
        self->SetBlocking(true);
      } catch (const CWinSockException&) {
      }
    }
  } restore{this, pieces};
  LONG sent = 0;
  while (sent < length) {
    INT left = Left(timeoutMs, deadline);
    if (!Wait(POLLWRNORM, left < 0 ? kInfinite : static_cast<DWORD>(left))) {
      m_timedOut = true;
      return sent;
    }
    INT n = winsock::send(socket, data + sent, length - sent, 0);
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      ThrowLast();
    }
    sent += n;
  }
  return sent;
}

LONG CWinSock::Receive(void* bytes, LONG length, DWORD timeoutMs, bool peek) {
  m_timedOut = false;
  if (!Wait(POLLRDNORM, timeoutMs)) {
    m_timedOut = true;
    return 0;
  }
  INT n = winsock::recv(socket, static_cast<char*>(bytes), length, peek ? MSG_PEEK : 0);
  if (n == SOCKET_ERROR) ThrowLast();
  return n;
}

void CWinSock::Close(bool graceful, DWORD lingerMs) {
  if (socket == INVALID_SOCKET) return;
  if (graceful && lingerMs > 0) {
    if (!blocking) SetBlocking(true);
    if (!GetLinger()) SetLinger(true, lingerMs);
  } else if (graceful) {
    if (GetLinger()) SetLinger(false, 0);
  } else if (!GetLinger()) {
    SetLinger(true, 0);
  }
  SOCKET s = socket;
  socket = INVALID_SOCKET;
  if (winsock::closesocket(s) == SOCKET_ERROR) ThrowLast();
}

void CWinSock::SetBlocking(bool on) {
  ULONG nonBlocking = on ? 0 : 1;
  if (ioctlsocket(socket, FIONBIO, &nonBlocking) == SOCKET_ERROR) ThrowLast();
  blocking = on;
}

void CWinSock::SetLinger(bool on, DWORD lingerMs) {
  if (!stream) return;
  DWORD seconds = lingerMs / 1000;
  // Less than a second still lingers: rounding down to 0 would reset the connection instead.
  if (lingerMs > 0 && seconds == 0) seconds = 1;
  if (seconds > 0xFFFF) seconds = 0xFFFF;
  LINGER value{static_cast<USHORT>(on ? 1 : 0), static_cast<USHORT>(seconds)};
  if (winsock::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value),
                          sizeof value) == SOCKET_ERROR)
    ThrowLast();
}

bool CWinSock::GetLinger() {
  if (!stream) return false;
  LINGER value{};
  INT length = sizeof value;
  if (winsock::getsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&value),
                          &length) == SOCKET_ERROR)
    ThrowLast();
  return value.l_onoff != 0 || value.l_linger != 0;
}
