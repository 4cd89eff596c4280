// The SMTP peers of the transport tests, each a /usr/bin/python3 script of tests/servers run as
// a child process on 127.0.0.1: the aiosmtpd recorder (a real server) and the scripted peer.
// Each prints its port; the child is ended by its pid when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace transporttest {

// Debian's interpreter: the python3 first on PATH may not see Debian's packages (aiosmtpd).
inline constexpr const char* kDebianPython = "/usr/bin/python3";

inline std::string ServersDir() { return std::string(TV_TEST_DATA_DIR) + "/../servers"; }

class PeerProcess {
 public:
  PeerProcess(const std::string& script, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) {
      m_error = "no pipe";
      return;
    }
    std::vector<std::string> words{kDebianPython, ServersDir() + "/" + script};
    words.insert(words.end(), args.begin(), args.end());
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(kDebianPython, argv.data());
      _exit(127);
    }
    close(out[1]);
    ReadPort(out[0]);
    close(out[0]);
  }
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  int Port() const { return m_port; }
  // Empty when the peer runs; otherwise why it does not.
  const std::string& Error() const { return m_error; }

  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  // The first line, "PORT n", within a bounded wait.
  void ReadPort(int fd) {
    std::string line;
    for (int waited = 0; waited < 200 && line.find('\n') == std::string::npos; ++waited) {
      pollfd one{fd, POLLIN, 0};
      if (poll(&one, 1, 100) <= 0) continue;
      char c[256];
      ssize_t n = read(fd, c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    if (line.rfind("PORT ", 0) == 0) m_port = std::stoi(line.substr(5));
    if (m_port <= 0)
      m_error = "the peer " + std::string(kDebianPython) +
                " did not start (for the real server, Debian's python3-aiosmtpd is needed: "
                "bash scripts/deps.sh installs it); it printed: " +
                line;
  }

  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_error;
};

// One message as the recorder stored it.
struct RecordedMessage {
  std::string mailFrom;
  std::vector<std::string> rcptTos;
  std::string content;
};

// The aiosmtpd recorder: real SMTP, refusals as marked.
class RecordingServer {
 public:
  explicit RecordingServer(const std::vector<std::string>& refusals = {})
      : m_process("smtp_recorder.py", Args(m_dir.Path(), refusals)) {}
  int Port() const { return m_process.Port(); }
  const std::string& Error() const { return m_process.Error(); }

  std::vector<RecordedMessage> Messages() const {
    std::vector<RecordedMessage> out;
    for (int i = 1;; ++i) {
      std::string stem = m_dir.Path() + "/msg" + std::to_string(i);
      if (!std::filesystem::exists(stem + ".content")) return out;
      RecordedMessage m;
      std::istringstream envelope(testsupport::ReadFileBytes(stem + ".envelope"));
      std::string line;
      while (std::getline(envelope, line)) {
        if (line.rfind("MAIL ", 0) == 0) m.mailFrom = line.substr(5);
        if (line.rfind("RCPT ", 0) == 0) m.rcptTos.push_back(line.substr(5));
      }
      m.content = testsupport::ReadFileBytes(stem + ".content");
      out.push_back(std::move(m));
    }
  }

 private:
  static std::vector<std::string> Args(const std::string& dir,
                                       const std::vector<std::string>& refusals) {
    std::vector<std::string> args{dir};
    args.insert(args.end(), refusals.begin(), refusals.end());
    return args;
  }

  testsupport::TempDir m_dir;
  PeerProcess m_process;
};

// The scripted peer: one connection served by the steps; Received() is every byte it got.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(const std::vector<std::string>& steps)
      : m_record(m_dir.Path() + "/received"),
        m_process("smtp_script_peer.py", Args(m_record, steps)) {}
  int Port() const { return m_process.Port(); }
  const std::string& Error() const { return m_process.Error(); }
  std::string Received() const {
    return std::filesystem::exists(m_record) ? testsupport::ReadFileBytes(m_record) : std::string();
  }
  // Ends the peer (it may still wait for the client); what it received stays readable.
  void Stop() { m_process.Stop(); }

 private:
  static std::vector<std::string> Args(const std::string& record,
                                       const std::vector<std::string>& steps) {
    std::vector<std::string> args{record};
    args.insert(args.end(), steps.begin(), steps.end());
    return args;
  }

  testsupport::TempDir m_dir;
  std::string m_record;
  PeerProcess m_process;
};

}  // namespace transporttest
