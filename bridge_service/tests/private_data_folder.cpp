// Every test of this program runs with its own local-data folder, so the settings and log
// writes of the code under test never reach the user's real folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/src/local_app_data.h"

namespace {

class PrivateDataFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "bridge-tests-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    ::setenv(platform::kLocalAppDataEnv, folder_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateDataFolder);

}  // namespace
