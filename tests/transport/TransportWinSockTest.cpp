// The socket layer on 127.0.0.1: connect (refused with and without a time limit), receive
// when the peer closes, limits that pass, close and re-create, linger on stream and datagram
// sockets, and the WinSock codes that the calls leave.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "transport/CClientWinSock.h"
#include "transport/SmtpPeers.h"

using namespace winsock;
using transporttest::ScriptedPeer;

namespace {

// The socket wrapper with its handle in reach of the tests.
struct Probe : CClientWinSock {
  SOCKET Handle() const { return socket; }
  LINGER Linger() const {
    LINGER value{};
    INT length = sizeof value;
    EXPECT_EQ(winsock::getsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&value),
                                  &length),
              0);
    return value;
  }
};

constexpr ULONG kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

USHORT PortOf(const ScriptedPeer& peer) { return htons(static_cast<USHORT>(peer.Port())); }

// A port on 127.0.0.1 where nothing listens: the peer's, once the peer has gone.
USHORT ClosedPort() {
  ScriptedPeer peer({"close"});
  EXPECT_TRUE(peer.Error().empty()) << peer.Error();
  USHORT port = PortOf(peer);
  {
    Probe s;
    s.Create(true);
    s.Connect(port, kLoopback, CWinSock::kInfinite);
  }
  peer.Stop();
  return port;
}

LONG ThrownCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const CWinSockException& e) {
    return e.code;
  }
  return 0;
}

TEST(WinSock, RefusedConnectThrowsConnectionRefused) {
  USHORT port = ClosedPort();
  Probe blocking;
  blocking.Create(true);
  EXPECT_EQ(ThrownCode([&] { blocking.Connect(port, kLoopback, CWinSock::kInfinite); }),
            WSAECONNREFUSED);
  // With a limit the connect runs non-blocking; its refusal comes from the socket's error.
  Probe limited;
  limited.Create(true);
  EXPECT_EQ(ThrownCode([&] { limited.Connect(port, kLoopback, 1500); }), WSAECONNREFUSED);
  EXPECT_FALSE(limited.IsBlocking());
}

TEST(WinSock, ReceiveReturnsZeroWhenThePeerCloses) {
  ScriptedPeer peer({"send:hello", "close"});
  ASSERT_TRUE(peer.Error().empty()) << peer.Error();
  Probe s;
  s.Create(true);
  ASSERT_TRUE(s.Connect(PortOf(peer), kLoopback, 2000));
  char buffer[16];
  std::string got;
  for (int i = 0; i < 10; ++i) {
    LONG n = s.Receive(buffer, sizeof buffer, CWinSock::kInfinite, false);
    if (n == 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(s.Receive(buffer, sizeof buffer, CWinSock::kInfinite, false), 0);
  EXPECT_FALSE(s.TimedOut());
}

TEST(WinSock, PeekLeavesTheBytesAndALimitThatPassesGivesZero) {
  ScriptedPeer peer({"send:abc", "hang"});
  ASSERT_TRUE(peer.Error().empty()) << peer.Error();
  Probe s;
  s.Create(true);
  ASSERT_TRUE(s.Connect(PortOf(peer), kLoopback, CWinSock::kInfinite));
  char buffer[8] = {};
  LONG peeked = s.Receive(buffer, 3, 2000, true);
  ASSERT_GT(peeked, 0);
  EXPECT_EQ(s.Receive(buffer, 3, 2000, false), peeked);
  EXPECT_EQ(std::string(buffer, 1), "a");
  while (peeked < 3) peeked += s.Receive(buffer, 3, 2000, false);
  EXPECT_EQ(s.Receive(buffer, sizeof buffer, 200, false), 0);
  EXPECT_TRUE(s.TimedOut());
}

TEST(WinSock, SendWithALimitThatPassesStopsShort) {
  ScriptedPeer peer({"sleep:4000"});  // reads nothing for a while
  ASSERT_TRUE(peer.Error().empty()) << peer.Error();
  Probe s;
  s.Create(true);
  ASSERT_TRUE(s.Connect(PortOf(peer), kLoopback, CWinSock::kInfinite));
  const std::string block(32 << 20, 'x');  // more than the socket buffers hold
  LONG sent = s.Send(block.data(), static_cast<LONG>(block.size()), 300);
  EXPECT_LT(sent, static_cast<LONG>(block.size()));
  EXPECT_TRUE(s.TimedOut());
  s.Close(false, 0);
}

TEST(WinSock, CloseAndCreate) {
  Probe s;
  EXPECT_NO_THROW(s.Close(true, 0));  // nothing open: nothing happens
  s.Create(true);
  SOCKET first = s.Handle();
  ASSERT_NE(first, INVALID_SOCKET);
  s.SetBlocking(false);
  s.Create(true);  // closes the first, blocking again
  EXPECT_TRUE(s.IsBlocking());
  EXPECT_NE(s.Handle(), INVALID_SOCKET);
  s.Close(false, 0);
  EXPECT_FALSE(s.IsOpen());
}

TEST(WinSock, LingerRoundsShortTimesUpToASecond) {
  struct Case {
    DWORD ms;
    USHORT seconds;
  } cases[] = {{1, 1}, {500, 1}, {999, 1}, {1000, 1}, {1999, 1}, {2500, 2}, {0, 0}};
  Probe s;
  s.Create(true);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ms);
    s.SetLinger(true, k.ms);
    EXPECT_EQ(s.Linger().l_onoff, 1);
    EXPECT_EQ(s.Linger().l_linger, k.seconds);
  }
  s.SetLinger(false, 0);
  EXPECT_FALSE(s.GetLinger());
  // A datagram socket has no linger: nothing is set, nothing reported.
  Probe d;
  d.Create(false);
  d.SetLinger(true, 3000);
  EXPECT_FALSE(d.GetLinger());
}

TEST(WinSock, CallsLeaveWinSockCodes) {
  Probe s;
  s.Create(true);
  char byte;
  EXPECT_EQ(winsock::recv(s.Handle(), &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(winsock::send(s.Handle(), "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(s.Handle(), FIONBIO, &on), 0);
  USHORT port = ClosedPort();
  SOCKADDR_IN to{static_cast<SHORT>(AF_INET), port, kLoopback, {}};
  // A non-blocking connect that has started reads as would-block, as WinSock reports it.
  INT rc = winsock::connect(s.Handle(), &to, sizeof to);
  if (rc == SOCKET_ERROR) {
    INT code = WSAGetLastError();
    EXPECT_TRUE(code == WSAEWOULDBLOCK || code == WSAECONNREFUSED) << code;
  }
  ULONG address = 0;
  EXPECT_EQ(ResolveHostIPv4("127.0.0.1", &address), 0);
  EXPECT_EQ(address, kLoopback);
  EXPECT_EQ(ResolveHostIPv4("no-such-host.invalid", &address), WSAHOST_NOT_FOUND);
  char name[kHostNameBufferSize];
  EXPECT_EQ(winsock::gethostname(name, sizeof name), 0);
  EXPECT_EQ(winsock::gethostname(name, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

}  // namespace
