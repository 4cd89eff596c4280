// The send example as a user runs it against a local SMTP server (aiosmtpd on 127.0.0.1):
// the steps it prints, the message the server stores, and the exit status and message of a
// refused connection, a refused sender and a message without recipients.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "transport/SmtpPeers.h"

using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::TempDir;
using transporttest::RecordingServer;
using transporttest::ScriptedPeer;

namespace {

std::string Fixture(const std::string& name) {
  return std::string(TV_TEST_DATA_DIR) + "/transport/" + name;
}

ProgramResult Mailsend(const TempDir& dir, const std::string& file, const std::string& server) {
  return RunProgram(TV_MAILSEND_PATH,
                    {file, "--server", server, "--registry", dir.Path() + "/tv.reg"});
}

TEST(Mailsend, SendsAMessageStepByStep) {
  RecordingServer server;
  ASSERT_TRUE(server.Error().empty()) << server.Error();
  TempDir dir;
  const std::string file = Fixture("dot-lines.eml");
  ProgramResult run = Mailsend(dir, file, "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "LoadFromFile " + file + ": TRUE\nConnectSMTP 127.0.0.1 " +
                         std::to_string(server.Port()) +
                         ": TRUE\nPrepareSMTP: TRUE\nSave into the client: TRUE\n"
                         "GetResultSMTP: TRUE\nDisconnectSMTP: TRUE\n");
  auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mailFrom, "ann@x.test");
  EXPECT_NE(messages[0].content.find("\r\n.x\r\n..\r\n...\r\n .\r\nlast\r\n"), std::string::npos);
}

TEST(Mailsend, FailingStepsSayWhy) {
  RecordingServer server({"--refuse-sender", "blocked@x.test"});
  ASSERT_TRUE(server.Error().empty()) << server.Error();
  ScriptedPeer gone({"close"});
  ASSERT_TRUE(gone.Error().empty()) << gone.Error();
  const int closedPort = gone.Port();
  {
    TempDir dir;
    Mailsend(dir, Fixture("dot-lines.eml"), "127.0.0.1:" + std::to_string(closedPort));
  }
  gone.Stop();
  TempDir dir;
  const std::string blocked = dir.Path() + "/blocked.eml";
  const std::string noTo = dir.Path() + "/no-to.eml";
  {
    FILE* f = std::fopen(blocked.c_str(), "wb");
    std::fputs("From: blocked@x.test\r\nTo: bob@x.test\r\nSubject: s\r\n\r\nx\r\n", f);
    std::fclose(f);
    f = std::fopen(noTo.c_str(), "wb");
    std::fputs("From: ann@x.test\r\nSubject: s\r\n\r\nx\r\n", f);
    std::fclose(f);
  }
  struct Case {
    std::string file;
    int port;
    std::string says;
  } cases[] = {
      {Fixture("dot-lines.eml"), closedPort,
       "ConnectSMTP 127.0.0.1 " + std::to_string(closedPort) +
           ": FALSE: cannot connect to 127.0.0.1:" + std::to_string(closedPort) +
           ": connection refused (10061)\n"},
      {blocked, server.Port(),
       "PrepareSMTP: FALSE: the server refused the sender <blocked@x.test>; "
       "the server's last reply: 553 5.1.8 sender refused by the test\n"},
      {noTo, server.Port(), "PrepareSMTP: FALSE: the message has no recipients (no To)\n"},
      {dir.Path() + "/missing.eml", server.Port(),
       "LoadFromFile " + dir.Path() + "/missing.eml: failed (0x80004005): File not found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    ProgramResult run = Mailsend(dir, k.file, "127.0.0.1:" + std::to_string(k.port));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find(k.says), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("was not sent"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(server.Messages().empty());
}

TEST(Mailsend, UsageErrors) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"x.eml"},
                                               {"x.eml", "--server", "host:port"},
                                               {"--server", "h:25"},
                                               {"x.eml", "--server", "h:70000"}}) {
    ProgramResult run = RunProgram(TV_MAILSEND_PATH, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: mailsend FILE --server HOST[:PORT]"), std::string::npos);
  }
}

}  // namespace
