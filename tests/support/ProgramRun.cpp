// RunProgram: the command line is built with every word single-quoted, stderr goes to a
// temporary file, popen reads stdout and pclose gives the exit status.
#include "support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string UniqueTempPath(const std::string& stem) {
  std::random_device rd;
  return (std::filesystem::temp_directory_path() /
          (stem + std::to_string(rd()) + "-" + std::to_string(rd())))
      .string();
}

}  // namespace

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  std::string errPath = UniqueTempPath("tvrun-err-");
  // The env utility sets each NAME=value word for this one command, leaving the test process's own
  // environment alone.
  std::string command = "env";
  for (const auto& [name, value] : env) command += " " + Quote(name + "=" + value);
  command += " " + Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // popen captures one stream only, so stderr needs a file of its own.
  command += " 2>" + Quote(errPath);
  FILE* pipe = popen(command.c_str(), "r");
  // Null means popen itself failed. A program that env cannot find appears instead as exit code
  // 127.
  if (!pipe) throw std::runtime_error("cannot run " + command);
  ProgramResult result;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  // Waits for the command to end, so the stderr file is complete when it is read below.
  int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit; any other ending gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = ReadFileBytes(errPath);
  std::error_code ignored;
  std::filesystem::remove(errPath, ignored);
  return result;
}

TempDir::TempDir() : m_path(UniqueTempPath("tvdir-")) {
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
