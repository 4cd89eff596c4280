// Replays the message-load fuzz target's inputs in the normal suite: every seed of
// tests/fuzz/corpus/load_message and every finding kept under tests/fuzz/regressions/load_message
// is loaded, walked, exported and saved as the fuzzer does, and must do so without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzLoadCase.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(TV_TEST_DATA_DIR) / ".." / "fuzz";

std::vector<fs::path> Inputs(const char* kind) {
  std::vector<fs::path> files;
  fs::path dir = kFuzzDir / kind / "load_message";
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Replay(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::string bytes = Bytes(file);
    EXPECT_EQ(fuzzcases::LoadMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              "")
        << file.filename();
  }
}

TEST(ModelFuzzRegression, SeedMessages) {
  std::vector<fs::path> files = Inputs("corpus");
  ASSERT_FALSE(files.empty()) << "no seed messages";
  Replay(files);
}

TEST(ModelFuzzRegression, Findings) { Replay(Inputs("regressions")); }

}  // namespace
