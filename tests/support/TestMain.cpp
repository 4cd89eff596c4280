// Test entry point shared by every test program. A test never reaches the user's own registry
// file: the registry stays in memory unless a test names a file, and programs a test starts
// find their per-user default file in a folder of this run's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateDataFolder {
 public:
  PrivateDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-test-data-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~PrivateDataFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

int main(int argc, char** argv) {
  PrivateDataFolder data;
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ::setenv("TV_REGISTRY_FILE", "", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
