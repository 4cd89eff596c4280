// The SMTP dialogue. Socket failures arrive as CWinSockException and become FALSE outcomes
// with their cause kept for the caller's error information.
#include "transport/CSMTP.h"

#include <algorithm>
#include <chrono>

namespace {

// A reply longer than this without its last line is not a reply.
constexpr size_t kReplyLimit = 64 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasCode(const std::string& line) {
  return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
}

// The reply's code: its first three characters as digits, or -1.
LONG ReplyCode(const std::string& reply) {
  if (!HasCode(reply)) return -1;
  return (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
}

// The reply's lines without line ends, joined for one-line texts.
std::string ReplyText(const std::string& reply) {
  std::string out;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!out.empty()) out += " / ";
    out += line;
    start = end + 1;
  }
  return out;
}

bool HoldsLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

const char* StepName(int row) {
  switch (row) {
    case kReplyOk: return "250";
    case kReplyGreeting: return "a 220 greeting";
    case kReplyStartData: return "354";
    default: return "221";
  }
}

}  // namespace

CSMTP::CSMTP(const char* serverName, ULONG serverPort)
    : port(serverPort), server(serverName ? serverName : "") {}

CSMTP::~CSMTP() { Disconnect(); }

void CSMTP::SetServer(const char* serverName, ULONG serverPort) {
  if (!serverName) return;
  server = serverName;
  port = serverPort;
}

bool CSMTP::Fail(std::string cause) {
  m_failure = std::move(cause);
  return false;
}

// The connection is gone or no longer usable: the socket is closed, the state cleared.
void CSMTP::DropConnection() {
  try {
    socket.Close(true, 0);
  } catch (const CWinSockException&) {
  }
  replyBuffer.reset();
  m_pending.clear();
  connected = 0;
}

bool CSMTP::TakeReply(std::string& reply) {
  size_t start = 0;
  for (;;) {
    size_t end = m_pending.find('\n', start);
    if (end == std::string::npos) return false;
    bool more =
        end - start >= 4 && HasCode(m_pending.substr(start, 3)) && m_pending[start + 3] == '-';
    if (!more) {
      reply = m_pending.substr(0, end + 1);
      m_pending.erase(0, end + 1);
      return true;
    }
    start = end + 1;
  }
}

CSMTP::ReplyRead CSMTP::ReadReply(DWORD timeoutMs, std::string& reply) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!TakeReply(reply)) {
    if (m_pending.size() > kReplyLimit) return ReplyRead::kTooLong;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReplyRead::kTimedOut;
    LONG n = socket.Receive(replyBuffer.get(), kReplyBufferSize, static_cast<DWORD>(left), false);
    if (n == 0) return socket.TimedOut() ? ReplyRead::kTimedOut : ReplyRead::kClosed;
    m_pending.append(replyBuffer.get(), static_cast<size_t>(n));
  }
  m_lastReply = ReplyText(reply);
  return ReplyRead::kReply;
}

bool CSMTP::CheckResponse(int row, DWORD timeoutMs) {
  if (!replyBuffer) return Fail("not connected");
  std::string reply;
  ReplyRead outcome;
  try {
    outcome = ReadReply(timeoutMs, reply);
  } catch (const CWinSockException& e) {
    return Fail("no reply from the server: " + e.Text());
  }
  switch (outcome) {
    case ReplyRead::kReply: break;
    case ReplyRead::kTimedOut:
      DropConnection();
      return Fail("no reply from the server within " + std::to_string(timeoutMs) + " ms");
    case ReplyRead::kClosed: DropConnection(); return Fail("the server closed the connection");
    case ReplyRead::kTooLong: DropConnection(); return Fail("the server's reply has no end");
  }
  if (ReplyCode(reply) == SmtpReplyTable[row]) return true;
  return Fail(std::string("the server did not answer ") + StepName(row));
}

bool CSMTP::SendCommand(const std::string& command, DWORD timeoutMs) {
  try {
    LONG sent = socket.Send(command.data(), static_cast<LONG>(command.size()), timeoutMs);
    if (sent == static_cast<LONG>(command.size())) return true;
  } catch (const CWinSockException& e) {
    return Fail("sending to the server failed: " + e.Text());
  }
  DropConnection();
  return Fail("the server took no data within " + std::to_string(timeoutMs) + " ms");
}

bool CSMTP::Connect() {
  if (connected) return true;
  m_failure.clear();
  m_lastReply.clear();
  m_pending.clear();
  replyBuffer = std::make_unique<char[]>(kReplyBufferSize);
  try {
    socket.Create(true);
  } catch (const CWinSockException&) {
    // The connect below reports the failure.
  }
  ULONG address = 0;
  if (INT rc = winsock::ResolveHostIPv4(server.c_str(), &address); rc != 0) {
    replyBuffer.reset();
    return Fail("cannot resolve \"" + server + "\": " + CWinSockException(rc).Text());
  }
  try {
    socket.Connect(winsock::htons(static_cast<USHORT>(port & 0xFFFF)), address,
                   CWinSock::kInfinite);
  } catch (const CWinSockException& e) {
    replyBuffer.reset();
    return Fail("cannot connect to " + server + ":" + std::to_string(port & 0xFFFF) + ": " +
                e.Text());
  }
  if (!CheckResponse(kReplyGreeting, m_limits.greeting)) {
    DropConnection();
    return false;
  }
  char host[winsock::kHostNameBufferSize] = {};
  if (winsock::gethostname(host, sizeof host) == winsock::SOCKET_ERROR) {
    replyBuffer.reset();
    return Fail("the local host name is not known: " +
                CWinSockException(winsock::WSAGetLastError()).Text());
  }
  if (!SendCommand(std::string("HELO ") + host + "\r\n", m_limits.command)) {
    replyBuffer.reset();
    return false;
  }
  if (!CheckResponse(kReplyOk, m_limits.command)) {
    DropConnection();
    return false;
  }
  connected = 1;
  return true;
}

bool CSMTP::Prepare(const std::string& sender, const std::vector<std::string>& recipients) {
  m_failure.clear();
  m_lastReply.clear();
  if (!connected) return Fail("not connected");
  if (HoldsLineBreakOrNul(sender)) return Fail("the sender address holds a line break or NUL");
  for (const std::string& recipient : recipients)
    if (HoldsLineBreakOrNul(recipient))
      return Fail("a recipient address holds a line break or NUL");
  if (recipients.empty()) return Fail("the message has no recipients");
  if (!SendCommand("MAIL From: " + sender + "\r\n", m_limits.command)) return false;
  if (!CheckResponse(kReplyOk, m_limits.command))
    return connected ? Fail("the server refused the sender " + sender) : false;
  for (const std::string& recipient : recipients) {
    if (!SendCommand("RCPT TO: " + recipient + "\r\n", m_limits.command)) return false;
    // A refused recipient does not stop the message; the server's answer to DATA decides.
    if (!CheckResponse(kReplyOk, m_limits.command) && !connected) return false;
  }
  m_failure.clear();
  if (!SendCommand("DATA\r\n", m_limits.command)) return false;
  if (!CheckResponse(kReplyStartData, m_limits.dataStart))
    return connected ? Fail("the server refused the message data") : false;
  return true;
}

bool CSMTP::GetResult() {
  m_failure.clear();
  m_lastReply.clear();
  if (!connected) return Fail("not connected");
  if (!CheckResponse(kReplyOk, m_limits.dataEnd)) {
    if (m_failure.rfind("the server did not", 0) == 0)
      return Fail("the server refused the message");
    return false;
  }
  return true;
}

bool CSMTP::Disconnect() {
  if (!connected) return true;
  m_failure.clear();
  m_lastReply.clear();
  try {
    const std::string quit = "QUIT\r\n";
    LONG sent = socket.Send(quit.data(), static_cast<LONG>(quit.size()), m_limits.command);
    if (sent != static_cast<LONG>(quit.size())) {
      DropConnection();
      return Fail("the server took no data within " + std::to_string(m_limits.command) + " ms");
    }
  } catch (const CWinSockException& e) {
    return Fail("sending QUIT failed: " + e.Text());
  }
  bool ok = CheckResponse(kReplyClosing, m_limits.command);
  DropConnection();
  return ok;
}

bool CSMTP::SendData(const void* bytes, ULONG count, ULONG* sent) {
  if (sent) *sent = 0;
  if (!connected) return Fail("not connected");
  try {
    LONG n = socket.Send(bytes, static_cast<LONG>(count), m_limits.dataBlock);
    if (sent) *sent = static_cast<ULONG>(n);
    if (static_cast<ULONG>(n) == count) return true;
  } catch (const CWinSockException& e) {
    return Fail("sending the message failed: " + e.Text());
  }
  DropConnection();
  return Fail("the server took no data within " + std::to_string(m_limits.dataBlock) + " ms");
}

bool CSMTP::ReceiveData(void* bytes, ULONG count, ULONG* received) {
  if (received) *received = 0;
  if (!connected) return Fail("not connected");
  if (!m_pending.empty()) {
    size_t n = std::min<size_t>(count, m_pending.size());
    m_pending.copy(static_cast<char*>(bytes), n);
    m_pending.erase(0, n);
    if (received) *received = static_cast<ULONG>(n);
    return true;
  }
  try {
    LONG n = socket.Receive(bytes, static_cast<LONG>(count), m_limits.command, false);
    if (received) *received = static_cast<ULONG>(n);
    if (n > 0 || !socket.TimedOut()) return true;
  } catch (const CWinSockException& e) {
    return Fail("receiving failed: " + e.Text());
  }
  DropConnection();
  return Fail("nothing from the server within " + std::to_string(m_limits.command) + " ms");
}
