// The SMTP dialogue against a scripted peer on 127.0.0.1: replies split over segments, two in
// one segment and multi-line replies, a refused greeting, a close instead of a reply, a peer
// that never answers (bounded by the time limit), calls while not connected, and envelopes
// that would inject commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "transport/CSMTP.h"
#include "transport/SmtpPeers.h"

using transporttest::ScriptedPeer;

namespace {

const std::string kGreet = "send:220 peer ready\\r\\n";
const std::string kOk = "send:250 ok\\r\\n";

// A client for the peer, with a short limit for every wait.
struct Client {
  explicit Client(const ScriptedPeer& peer, DWORD limitMs = 1500) : smtp("127.0.0.1", 25) {
    smtp.SetServer("127.0.0.1", static_cast<ULONG>(peer.Port()));
    smtp.SetTimeLimits(SmtpTimeLimits::All(limitMs));
  }
  CSMTP smtp;
};

#define ASSERT_PEER(peer) ASSERT_TRUE((peer).Error().empty()) << (peer).Error()

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SmtpDialogue, RepliesAreReadAsRepliesNotAsSegments) {
  ScriptedPeer peer(
      {// the greeting in two segments
       "send:22", "sleep:150", "send:0 peer\\r\\n",
       // HELO: a multi-line reply, its last line late
       "line", "send:250-peer\\r\\n250-SIZE 1000\\r\\n", "sleep:150", "send:250 HELP\\r\\n",
       // MAIL's reply and the RCPT reply in one segment
       "line", "send:250 sender ok\\r\\n250 rcpt ok\\r\\n", "line", "line", "send:354 go\\r\\n",
       "data", "send:250-queued\\r\\n250 as 1\\r\\n", "line", "send:221 bye\\r\\n"});
  ASSERT_PEER(peer);
  Client c(peer);
  ASSERT_TRUE(c.smtp.Connect()) << c.smtp.LastFailure();
  ASSERT_TRUE(c.smtp.Prepare("<a@x.test>", {"<b@x.test>"})) << c.smtp.LastFailure();
  const std::string data = "Subject: s\r\n\r\nbody\r\n.\r\n";
  ULONG sent = 0;
  ASSERT_TRUE(c.smtp.SendData(data.data(), static_cast<ULONG>(data.size()), &sent));
  EXPECT_EQ(sent, data.size());
  ASSERT_TRUE(c.smtp.GetResult()) << c.smtp.LastFailure();
  EXPECT_EQ(c.smtp.LastReply(), "250-queued / 250 as 1");
  EXPECT_TRUE(c.smtp.Disconnect());
  EXPECT_FALSE(c.smtp.IsConnected());
  std::string got = peer.Received();
  EXPECT_EQ(got.rfind("HELO ", 0), 0u) << got;
  EXPECT_NE(
      got.find("\r\nMAIL From: <a@x.test>\r\nRCPT TO: <b@x.test>\r\nDATA\r\n" + data + "QUIT\r\n"),
      std::string::npos)
      << got;
}

// Replies the client must not take for the one it waits for.
TEST(SmtpDialogue, GreetingsThatFail) {
  struct Case {
    std::vector<std::string> steps;
    const char* note;
  } cases[] = {
      {{"send:554 no service here\\r\\n"}, "refused greeting"},
      {{"send:2x0 odd\\r\\n"}, "no three digits"},
      {{"send:250 not a greeting\\r\\n"}, "another code"},
      {{"send:220-only the first line\\r\\n", "close"}, "multi-line reply cut off"},
      {{"close"}, "closed at once"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.note);
    ScriptedPeer peer(k.steps);
    ASSERT_PEER(peer);
    Client c(peer);
    EXPECT_FALSE(c.smtp.Connect());
    EXPECT_FALSE(c.smtp.IsConnected());
    EXPECT_FALSE(c.smtp.LastFailure().empty());
    peer.Stop();
    EXPECT_EQ(peer.Received().find("HELO"), std::string::npos) << peer.Received();
  }
}

TEST(SmtpDialogue, RefusedGreetingKeepsTheServersReply) {
  ScriptedPeer peer({"send:554 5.3.2 no service here\\r\\n"});
  ASSERT_PEER(peer);
  Client c(peer);
  EXPECT_FALSE(c.smtp.Connect());
  EXPECT_EQ(c.smtp.LastReply(), "554 5.3.2 no service here");
}

TEST(SmtpDialogue, CloseInsteadOfQuitReplyEndsTheConnection) {
  ScriptedPeer peer({kGreet, "line", kOk, "line", "close"});
  ASSERT_PEER(peer);
  Client c(peer);
  ASSERT_TRUE(c.smtp.Connect());
  EXPECT_FALSE(c.smtp.Disconnect());
  EXPECT_FALSE(c.smtp.IsConnected());
  EXPECT_TRUE(c.smtp.Disconnect());
}

// Every wait is bounded: a peer that stops answering ends the step with FALSE and the
// connection closed, at any step.
TEST(SmtpDialogue, APeerThatNeverAnswersIsLeftAfterTheLimit) {
  struct Case {
    std::vector<std::string> steps;
    int failingStep;  // 0 connect, 1 prepare, 2 result, 3 disconnect
    const char* note;
  } cases[] = {
      {{"hang"}, 0, "no greeting"},
      {{kGreet, "line", "hang"}, 0, "no reply to HELO"},
      {{kGreet, "line", kOk, "line", "hang"}, 1, "no reply to MAIL"},
      {{kGreet, "line", kOk, "line", kOk, "line", kOk, "line", "send:354 go\\r\\n", "hang"},
       2,
       "no reply to the message"},
      {{kGreet, "line", kOk, "line", "hang"}, 3, "no reply to QUIT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.note);
    ScriptedPeer peer(k.steps);
    ASSERT_PEER(peer);
    Client c(peer, 800);
    bool ok = c.smtp.Connect();
    EXPECT_EQ(ok, k.failingStep != 0);
    if (k.failingStep == 1) {
      EXPECT_FALSE(c.smtp.Prepare("<a@x.test>", {"<b@x.test>"}));
    }
    if (k.failingStep == 2) {
      ASSERT_TRUE(c.smtp.Prepare("<a@x.test>", {"<b@x.test>"}));
      const std::string data = "x\r\n.\r\n";
      ASSERT_TRUE(c.smtp.SendData(data.data(), static_cast<ULONG>(data.size()), nullptr));
      EXPECT_FALSE(c.smtp.GetResult());
    }
    if (k.failingStep == 3) {
      EXPECT_FALSE(c.smtp.Disconnect());
    }
    EXPECT_FALSE(c.smtp.IsConnected());
    EXPECT_NE(c.smtp.LastFailure().find("within"), std::string::npos) << c.smtp.LastFailure();
  }
}

TEST(SmtpDialogue, CallsWhileNotConnected) {
  CSMTP smtp("", 25);
  EXPECT_FALSE(smtp.GetResult());
  EXPECT_FALSE(smtp.Prepare("<a@x.test>", {"<b@x.test>"}));
  EXPECT_FALSE(smtp.SendData("x", 1, nullptr));
  char byte;
  EXPECT_FALSE(smtp.ReceiveData(&byte, 1, nullptr));
  EXPECT_FALSE(smtp.CheckResponse(kReplyOk, 100));
  EXPECT_TRUE(smtp.Disconnect());
  EXPECT_EQ(smtp.GetPort(), 25u);
}

TEST(SmtpDialogue, UnresolvedHostFailsAndDisconnectSucceeds) {
  CSMTP smtp("no-such-host.invalid", 25);
  EXPECT_FALSE(smtp.Connect());
  EXPECT_NE(smtp.LastFailure().find("resolve"), std::string::npos) << smtp.LastFailure();
  EXPECT_TRUE(smtp.Disconnect());
}

TEST(SmtpDialogue, SecondConnectStoresTheServerButKeepsTheConnection) {
  ScriptedPeer peer({kGreet, "line", kOk, "line", "send:221 bye\\r\\n"});
  ASSERT_PEER(peer);
  Client c(peer);
  ASSERT_TRUE(c.smtp.Connect());
  c.smtp.SetServer("other.invalid", 2525);
  EXPECT_TRUE(c.smtp.Connect());
  EXPECT_EQ(c.smtp.GetServer(), "other.invalid");
  EXPECT_EQ(c.smtp.GetPort(), 2525u);
  c.smtp.SetServer(nullptr, 1);
  EXPECT_EQ(c.smtp.GetPort(), 2525u);
  EXPECT_TRUE(c.smtp.Disconnect());
}

// A refused recipient does not stop the message; DATA's reply decides.
TEST(SmtpDialogue, OneRefusedRecipientOfTwo) {
  ScriptedPeer peer({kGreet, "line", kOk, "line", kOk, "line", "send:550 no such user\\r\\n",
                     "line", kOk, "line", "send:354 go\\r\\n", "data", kOk, "line",
                     "send:221 bye\\r\\n"});
  ASSERT_PEER(peer);
  Client c(peer);
  ASSERT_TRUE(c.smtp.Connect());
  EXPECT_TRUE(c.smtp.Prepare("<a@x.test>", {"<gone@x.test>", "<b@x.test>"}))
      << c.smtp.LastFailure();
  ASSERT_TRUE(c.smtp.SendData(".\r\n", 3, nullptr));
  EXPECT_TRUE(c.smtp.GetResult());
  EXPECT_TRUE(c.smtp.Disconnect());
}

// An address with CR, LF or NUL could start a command of its own: nothing of it is sent.
TEST(SmtpDialogue, EnvelopeWithLineBreakOrNulIsRefusedBeforeTheWire) {
  struct Case {
    std::string sender;
    std::vector<std::string> recipients;
    const char* note;
  } cases[] = {
      {"<a@x.test>\r\nRCPT TO: <evil@x.test>", {"<b@x.test>"}, "CR LF in the sender"},
      {"<a@x.test>\nDATA", {"<b@x.test>"}, "LF in the sender"},
      {"<a@x.test>\rDATA", {"<b@x.test>"}, "CR in the sender"},
      {std::string("<a@x.test>\0x", 12), {"<b@x.test>"}, "NUL in the sender"},
      {"<a@x.test>", {"<b@x.test>", "<c@x.test>\r\nRSET"}, "CR LF in the second recipient"},
      {"<a@x.test>", {std::string("<c@x.test\0>", 11)}, "NUL in a recipient"},
      {"<a@x.test>", {}, "no recipients"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.note);
    ScriptedPeer peer({kGreet, "line", kOk});
    ASSERT_PEER(peer);
    Client c(peer);
    ASSERT_TRUE(c.smtp.Connect());
    EXPECT_FALSE(c.smtp.Prepare(k.sender, k.recipients));
    EXPECT_TRUE(c.smtp.IsConnected());
    c.smtp.SetTimeLimits(SmtpTimeLimits::All(100));
    c.smtp.Disconnect();
    peer.Stop();
    std::string got = peer.Received();
    EXPECT_EQ(Count(got, "\n"), 2u) << got;  // HELO and QUIT only
    EXPECT_EQ(got.find("MAIL"), std::string::npos) << got;
  }
}

}  // namespace
