// Replays the fuzz targets' inputs in the normal suite: every seed of tests/fuzz/corpus and every
// finding kept under tests/fuzz/regressions/<target>/ goes through the same checks the fuzzer
// makes (no crash, the same bytes whole, in small reads and through DecodeBuffer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCases.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(TV_TEST_DATA_DIR) / ".." / "fuzz";

std::vector<fs::path> Inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = kFuzzDir / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Case = std::string (*)(const uint8_t*, size_t);

void Replay(const std::string& target, Case check) {
  std::vector<fs::path> files = Inputs(target);
  ASSERT_FALSE(files.empty()) << "no inputs for " << target;
  for (const fs::path& file : files) {
    std::string bytes = Bytes(file);
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << file.filename();
  }
}

TEST(CodersFuzzRegression, CoderDecodeInputs) { Replay("coder_decode", fuzzcases::CoderDecode); }

TEST(CodersFuzzRegression, HeaderTextInputs) { Replay("header_text", fuzzcases::HeaderText); }

// Every coder the target can choose, on input cut at every byte: a multi-byte sequence, an
// escape or a quad split across reads decodes like the whole.
TEST(CodersFuzzRegression, EveryCoderAgreesAcrossReadSizes) {
  const std::string body =
      "=?x?= Gr=FC=\r\n\xc3\xa4\xe2\x82\xac \x1b$B$3\x1b(B ~{<:~} SGVsbG8=\r\n#86)C\r\n\x82\xa0";
  for (size_t coder = 0; coder < fuzzcases::kCoderCount; ++coder) {
    for (uint8_t readSize : {0, 1, 2, 6}) {
      std::string input = std::string(1, static_cast<char>(coder)) +
                          std::string(1, static_cast<char>(readSize)) + body;
      EXPECT_EQ(fuzzcases::CoderDecode(reinterpret_cast<const uint8_t*>(input.data()),
                                       input.size()), "")
          << "coder " << coder << ", reads of " << readSize + 1;
    }
  }
}

}  // namespace
