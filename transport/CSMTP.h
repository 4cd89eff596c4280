// The SMTP dialogue of the client: connection with greeting and HELO, the envelope (MAIL,
// RCPT, DATA), the data itself, the reply to the message and QUIT, over one CClientWinSock.
// Replies are read as SMTP replies (several lines, several segments, or two in one segment),
// and every wait has a time limit, after which the connection is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport/CClientWinSock.h"

// The reply codes the dialogue expects, by row.
inline constexpr LONG SmtpReplyTable[] = {250, 220, 354, 221};
enum SmtpReplyRow : int {
  kReplyOk = 0,
  kReplyGreeting = 1,
  kReplyStartData = 2,
  kReplyClosing = 3
};

// Time limits in ms for each wait; the defaults are RFC 5321's (section 4.5.3.2), with the
// MAIL limit for HELO and QUIT, and the data-block limit for each block of data sent.
struct SmtpTimeLimits {
  DWORD greeting = 5 * 60 * 1000;
  DWORD command = 5 * 60 * 1000;
  DWORD dataStart = 2 * 60 * 1000;
  DWORD dataBlock = 3 * 60 * 1000;
  DWORD dataEnd = 10 * 60 * 1000;

  static SmtpTimeLimits All(DWORD ms) { return {ms, ms, ms, ms, ms}; }
};

class CSMTP {
 public:
  static constexpr size_t kReplyBufferSize = 1024;

  CSMTP(const char* serverName, ULONG serverPort);
  virtual ~CSMTP();
  CSMTP(const CSMTP&) = delete;
  CSMTP& operator=(const CSMTP&) = delete;

  // Both are stored only when the name is not null.
  void SetServer(const char* serverName, ULONG serverPort);
  const std::string& GetServer() const { return server; }
  ULONG GetPort() const { return port; }
  bool IsConnected() const { return connected != 0; }

  bool Connect();
  // An envelope address holding CR, LF or NUL, or no recipient at all, is refused before
  // anything goes on the wire.
  bool Prepare(const std::string& sender, const std::vector<std::string>& recipients);
  bool GetResult();
  bool Disconnect();
  bool CheckResponse(int row, DWORD timeoutMs);

  // The message data, one block at a time (the client's stream face). False when not
  // connected, on a socket error or when the limit passed (the connection is closed then).
  bool SendData(const void* bytes, ULONG count, ULONG* sent);
  // Bytes from the server: what a reply read left over first, then one receive.
  bool ReceiveData(void* bytes, ULONG count, ULONG* received);

  void SetTimeLimits(const SmtpTimeLimits& limits) { m_limits = limits; }
  const SmtpTimeLimits& TimeLimits() const { return m_limits; }

  // Why the last failing step failed, and the last reply the server gave (without its line
  // end; lines of a multi-line reply joined by " / "). Empty when there is none.
  const std::string& LastFailure() const { return m_failure; }
  const std::string& LastReply() const { return m_lastReply; }

 private:
  enum class ReplyRead { kReply, kClosed, kTimedOut, kTooLong };

  bool Fail(std::string cause);
  bool SendCommand(const std::string& command, DWORD timeoutMs);
  ReplyRead ReadReply(DWORD timeoutMs, std::string& reply);
  // A complete reply at the front of the pending bytes is moved into reply.
  bool TakeReply(std::string& reply);
  void DropConnection();

  CClientWinSock socket;
  LONG connected = 0;
  ULONG port;
  std::string server;
  std::unique_ptr<char[]> replyBuffer;

  std::string m_pending;  // bytes received after the last complete reply
  SmtpTimeLimits m_limits;
  std::string m_failure;
  std::string m_lastReply;
};
