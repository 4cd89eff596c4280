// Runs a built program of the project as a user would, with extra environment settings, and
// returns its exit code and what it wrote to stdout and stderr.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Throws std::runtime_error when the program cannot be started.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

std::string ReadFileBytes(const std::string& path);

}  // namespace testsupport
