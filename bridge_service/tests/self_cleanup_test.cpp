#include "bridge_service/src/self_cleanup.h"

#include <gtest/gtest.h>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/tests/bridge_test_support.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/run_key.h"
#include "platform/win/src/shell_open.h"

using namespace bridge_service;
using namespace bridge_test;

namespace {

TEST(BridgeVersions, ParseAndCompare) {
  EXPECT_EQ(ParseVersion("2.32.10"), (std::vector<int32_t>{2, 32, 10}));
  EXPECT_EQ(ParseVersion(""), (std::vector<int32_t>{}));
  EXPECT_EQ(ParseVersion("1."), (std::vector<int32_t>{1}));
  EXPECT_EQ(ParseVersion(".1..2"), (std::vector<int32_t>{0, 1, 0, 2}));
  EXPECT_EQ(ParseVersion(" 3.-1.x"), (std::vector<int32_t>{3, -1, 0}));
  EXPECT_EQ(ParseVersion("2, 32, 10, 0"), (std::vector<int32_t>{2}));
  EXPECT_EQ(ParseVersion("2.32.10-beta"), (std::vector<int32_t>{2, 32, 10}));

  struct Case {
    const char* version;
    int sign;  // of CompareVersions(version, minimum)
  } cases[] = {{"2.32.10", 0},      {"2.32.10.0", 0}, {"2.32.9", -1},     {"2.32", -1},
               {"2.31.99", -1},     {"2.32.10.1", 1}, {"2.33", 1},        {"2, 32, 10, 0", -1},
               {"2.32.10-beta", 0}, {"10", 1},        {"2147483647.0", 1}};
  for (const auto& c : cases) {
    long long r = CompareVersions(c.version, kMinimumAppVersion);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.version;
  }
  EXPECT_GT(CompareVersions("2147483647", "-2147483648"), 0);  // no overflow
}

// A made-up install: <tmp>/app/bridge/TovraBridge and <tmp>/app/Tovra with its version resource.
class SelfCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(platform::kLocalAppDataEnv, (tmp_.path() + "/localdata").c_str(), 1);
    exe_ = tmp_.path() + "/app/bridge/TovraBridge";
    WriteFile(exe_, "exe");
    SetExecutablePathForTesting(exe_);
  }
  void TearDown() override {
    SetExecutablePathForTesting("");
    ::unsetenv(platform::kLocalAppDataEnv);
  }
  void installApp(const std::string& version) {
    WriteFile(tmp_.path() + "/app/Tovra", "app");
    if (!version.empty()) WriteFile(tmp_.path() + "/app/Tovra.version", "ProductVersion=" + version + "\n");
  }
  std::string log() const { return ReadFile(tmp_.path() + "/localdata/Tovra/bridge.log"); }
  TempDir tmp_;
  std::string exe_;
};

TEST_F(SelfCleanupTest, PathsFollowTheExecutable) {
  EXPECT_EQ(GetMainAppPath(), tmp_.path() + "/app/Tovra");
  EXPECT_EQ(GetExeRelativePath("tls/cert.pem"), tmp_.path() + "/app/bridge/tls/cert.pem");
}

TEST_F(SelfCleanupTest, DecisionReasons) {
  EXPECT_TRUE(ShouldPerformSelfCleanup());
  EXPECT_NE(log().find("[INFO] ShouldPerformSelfCleanup: main app not installed"), std::string::npos);

  installApp("");
  EXPECT_TRUE(ShouldPerformSelfCleanup());
  EXPECT_NE(log().find("[WARNING] IsAppVersionCompatible: Cannot read app version"), std::string::npos);
  EXPECT_NE(log().find("[INFO] ShouldPerformSelfCleanup: app version incompatible"), std::string::npos);

  installApp("2.32.9");
  EXPECT_TRUE(ShouldPerformSelfCleanup());
  EXPECT_NE(log().find("[INFO] IsAppVersionCompatible: app=2.32.9 < min=2.32.10, incompatible"),
            std::string::npos);

  installApp("2.32.10");
  EXPECT_FALSE(ShouldPerformSelfCleanup());

  fs::remove(exe_);
  EXPECT_TRUE(ShouldPerformSelfCleanup());
  EXPECT_NE(log().find("[INFO] ShouldPerformSelfCleanup: self executable no longer exists"),
            std::string::npos);
}

TEST_F(SelfCleanupTest, CleanupRemovesOnlyTheRunValue) {
  auto key = platform::RunKey::open();
  ASSERT_TRUE(key);
  key->setValue("TovraBridge", exe_);
  key->setValue("Other", "x");
  EXPECT_TRUE(PerformSelfCleanup());
  EXPECT_FALSE(key->value("TovraBridge"));
  EXPECT_EQ(key->value("Other"), "x");
  EXPECT_TRUE(PerformSelfCleanup());  // value already gone: still logged
  std::string text = log();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("[INFO] Self-cleanup: removed auto-start registry entry"), std::string::npos);
}

TEST_F(SelfCleanupTest, FilesAndShellOpen) {
  std::string out = "stale";
  EXPECT_FALSE(ReadFileToString("", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(ReadFileToString(tmp_.path() + "/missing", out));
  EXPECT_FALSE(ReadFileToString(tmp_.path(), out));  // a folder
  WriteFile(tmp_.path() + "/bin", std::string("a\0b\r\n", 5));
  EXPECT_TRUE(ReadFileToString(tmp_.path() + "/bin", out));
  EXPECT_EQ(out, std::string("a\0b\r\n", 5));

  EXPECT_TRUE(DeleteFileUtf8(tmp_.path() + "/bin"));
  EXPECT_FALSE(fs::exists(tmp_.path() + "/bin"));
  EXPECT_TRUE(DeleteFileUtf8(tmp_.path() + "/bin"));          // missing file
  EXPECT_FALSE(DeleteFileUtf8(tmp_.path() + "/nodir/file"));  // missing folder
  EXPECT_FALSE(DeleteFileUtf8(""));

  EXPECT_TRUE(OpenUrl("velquin://open?url=a%20b%2Fc"));
  EXPECT_EQ(platform::recordedShellOpens(), std::vector<std::string>{"velquin://open?url=a%20b%2Fc"});
  EXPECT_FALSE(OpenUrl("not a url"));
  EXPECT_NE(log().find("[INFO] OpenUrl: velquin://open?url=a%20b%2Fc"), std::string::npos);
  EXPECT_NE(log().find("[ERROR] OpenUrl failed: not a url, error=22"), std::string::npos);
}

}  // namespace
