// RunPython: the script and the input go to temporary files, so no shell quoting of data is
// needed; popen reads the interpreter's stdout.
#include "support/PythonRef.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#ifndef TV_PYTHON
// Used when the build defines no interpreter. The value is quoted as one shell word, so it can be
// a name or path but cannot carry options.
#define TV_PYTHON "python3"
#endif

namespace testsupport {

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// A temporary file removed when the object goes away.
class TempFile {
 public:
  TempFile(const std::string& suffix, const std::string& content) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("tvpy-" + std::to_string(rd()) + "-" + std::to_string(rd()) + suffix);
    // The stream closes when the constructor returns, which flushes the content before the
    // interpreter opens the file.
    std::ofstream out(path_, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path_.string());
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string RunPython(const std::string& script, const std::string& stdinBytes) {
  // Both files must outlive the pclose below, since the interpreter reads them while it runs.
  // Their destructors remove them on return and on a throw alike.
  TempFile scriptFile(".py", script);
  TempFile inputFile(".in", stdinBytes);
  std::string command = Quote(TV_PYTHON) + " " + Quote(scriptFile.Path()) + " < " + Quote(inputFile.Path());
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  int status = pclose(pipe);
  // This is the raw wait status, not the exit code: on Linux a script that exits with 1 shows as
  // 256.
  if (status != 0) throw std::runtime_error("python3 failed (status " + std::to_string(status) + ")");
  return out;
}

// Inputs and outputs travel as "<decimal length>\n<bytes>" records.
std::vector<std::string> RunPythonEach(const std::string& defineF, const std::vector<std::string>& inputs) {
  // The raw string starts with a line break, so defineF needs none at its end. It also passes \n
  // to Python as an escape; in an ordinary literal it would become a real line break and split the
  // Python string.
  std::string script = defineF + R"PY(

import sys
_in = sys.stdin.buffer
_out = sys.stdout.buffer
while True:
    _head = _in.readline()
    if not _head:
        break
    _data = _in.read(int(_head))
    _res = f(_data)
    _out.write(str(len(_res)).encode() + b"\n" + _res)
_out.flush()
)PY";
  std::string input;
  // The inputs "ab" and "" give the bytes 2\nab0\n. Since the length says where a record ends, the
  // data may itself contain line breaks.
  for (const std::string& one : inputs) input += std::to_string(one.size()) + "\n" + one;
  std::string output = RunPython(script, input);
  std::vector<std::string> results;
  size_t pos = 0;
  // For the output 1\nx0\n, the first round finds eol 1 and length 1, takes x and moves pos to 3.
  // The second finds eol 4 and length 0, adds an empty result and stops at pos 5.
  while (pos < output.size()) {
    size_t eol = output.find('\n', pos);
    if (eol == std::string::npos) throw std::runtime_error("malformed python output");
    size_t length = std::stoul(output.substr(pos, eol - pos));
    // substr would silently shorten a record that runs past the end, so the length is checked
    // first.
    if (eol + 1 + length > output.size()) throw std::runtime_error("truncated python output");
    results.push_back(output.substr(eol + 1, length));
    pos = eol + 1 + length;
  }
  if (results.size() != inputs.size()) throw std::runtime_error("python returned too few results");
  return results;
}

std::string PythonBytesLiteral(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string literal = "b'";
  // Unsigned, because a negative char would give a negative index into kHex. Byte 0xA7 picks
  // kHex[10] and kHex[7], giving \xa7; escaping every byte means quotes and backslashes need no
  // special case.
  for (unsigned char c : bytes) {
    literal += "\\x";
    literal += kHex[c >> 4];
    literal += kHex[c & 15];
  }
  return literal + "'";
}

}  // namespace testsupport
