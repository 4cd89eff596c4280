// The comparison side of the message benchmarks: the same workloads through GMime, an
// independent MIME library used only by the benchmark program. Built when pkg-config finds
// gmime-3.0 (Debian libgmime-3.0-dev); without it the benchmarks run ours alone.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// One message's bytes held for GMime without a copy per run.
class GMimeInput {
 public:
  explicit GMimeInput(const std::string& bytes);
  ~GMimeInput();
  GMimeInput(const GMimeInput&) = delete;
  GMimeInput& operator=(const GMimeInput&) = delete;

  // Parses the message; the number of parts it found (0 when it failed).
  size_t Parse() const;
  // Parses and decodes the content of every leaf part; the decoded bytes in total.
  size_t ParseAndDecode() const;
  // Parses, changes the Subject and writes the message; the bytes written.
  size_t ParseChangeSubjectWrite() const;
  // Parses once (at the first call), then writes the whole message to the file; bytes written.
  size_t WriteToFile(const std::string& path);

 private:
  void* bytes_;  // GByteArray, kept opaque so that glib's headers stay in GMimeRunner.cpp
  void* parsed_ = nullptr;  // GMimeMessage of WriteToFile
};

}  // namespace bench
