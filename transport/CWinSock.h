// A thin blocking wrapper of one IPv4 socket (stream or datagram): create, connect, send and
// receive with optional time limits, linger, mode and close. Every failing call throws a
// CWinSockException; a time limit that passes is a result (0 or false), not an exception.
#pragma once

#include "platform/WinSock.h"
#include "transport/CWinSockException.h"

class CWinSock {
 public:
  static constexpr DWORD kInfinite = 0xFFFFFFFFu;

  CWinSock();
  virtual ~CWinSock();
  CWinSock(const CWinSock&) = delete;
  CWinSock& operator=(const CWinSock&) = delete;

  void Create(bool stream);
  // Port and address in network byte order. False when a time limit passed before the
  // connection stood (the socket stays non-blocking then); a refused connection throws.
  bool Connect(USHORT port, ULONG address, DWORD timeoutMs);
  // The count sent: all of length, or fewer when the limit passed first (0 when nothing went).
  LONG Send(const void* bytes, LONG length, DWORD timeoutMs);
  // The count received, 0 when the peer closed the connection or the limit passed first.
  LONG Receive(void* bytes, LONG length, DWORD timeoutMs, bool peek);
  void Close(bool graceful, DWORD lingerMs);
  void SetBlocking(bool on);
  bool IsBlocking() const { return blocking; }
  void SetLinger(bool on, DWORD lingerMs);
  bool GetLinger();

  bool IsOpen() const { return socket != winsock::INVALID_SOCKET; }
  // True when a time limit passed in the last Send or Receive.
  bool TimedOut() const { return m_timedOut; }

 protected:
  winsock::SOCKET socket = winsock::INVALID_SOCKET;
  bool blocking = true;
  bool stream = true;

 private:
  // Waits for the events; false when the limit passed. Throws on a failed wait.
  bool Wait(short events, DWORD timeoutMs);

  bool m_timedOut = false;
};
