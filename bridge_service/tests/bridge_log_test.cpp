#include "bridge_service/src/bridge_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "bridge_service/tests/bridge_test_support.h"
#include "platform/win/src/local_app_data.h"

using namespace bridge_service;
using namespace bridge_test;

namespace {

class BridgeLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(platform::kLocalAppDataEnv, tmp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv(platform::kLocalAppDataEnv); }
  std::string logPath() const { return tmp_.path() + "/Tovra/bridge.log"; }
  TempDir tmp_;
};

TEST_F(BridgeLogTest, LineFormatAndLevelTags) {
  WriteLog(LogLevel::Info, "Stopped");
  WriteLog(LogLevel::Debug, "d");
  WriteLog(LogLevel::Warning, "w");
  WriteLog(LogLevel::Error, "e");
  WriteLog(static_cast<LogLevel>(7), "untagged");
  std::string text = ReadFile(logPath());
  std::regex expected(
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] \\[INFO\\] Stopped\n"
      "\\[[^\\]]+\\] \\[DEBUG\\] d\n\\[[^\\]]+\\] \\[WARNING\\] w\n\\[[^\\]]+\\] \\[ERROR\\] e\n"
      "\\[[^\\]]+\\] untagged\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(BridgeLogTest, ControlCharactersCannotForgeLines) {
  WriteLog(LogLevel::Info, "open-url: url=x\r\n[2025-01-01 00:00:00] [ERROR] forged\ttab\x7f");
  std::string text = ReadFile(logPath());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find("url=x\\x0D\\x0A[2025-01-01 00:00:00] [ERROR] forged\ttab\\x7F\n"), std::string::npos)
      << text;
}

TEST_F(BridgeLogTest, RotatesOnlyPastTwoMebibytes) {
  fs::create_directories(tmp_.path() + "/Tovra");
  const std::string old = tmp_.path() + "/Tovra/bridge.log.old";
  WriteFile(old, "older generation");
  WriteFile(logPath(), std::string(kMaxLogFileBytes, 'x'));
  WriteLog(LogLevel::Info, "at the limit");
  EXPECT_GT(fs::file_size(logPath()), static_cast<uintmax_t>(kMaxLogFileBytes));  // appended, not rotated
  EXPECT_EQ(ReadFile(old), "older generation");

  WriteFile(logPath(), std::string(kMaxLogFileBytes + 1, 'x'));
  WriteLog(LogLevel::Info, "first of the new file");
  EXPECT_EQ(fs::file_size(old), static_cast<uintmax_t>(kMaxLogFileBytes + 1));
  std::string fresh = ReadFile(logPath());
  EXPECT_NE(fresh.find("[INFO] first of the new file\n"), std::string::npos);
  EXPECT_LT(fresh.size(), 100u);
}

TEST_F(BridgeLogTest, NoFileWithoutLocalDataFolder) {
  ::setenv(platform::kLocalAppDataEnv, "", 1);
  EXPECT_EQ(GetLogDirectory(), "");
  EXPECT_EQ(GetLogFilePath(), "");
  WriteLog(LogLevel::Error, "only on standard error");
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

TEST_F(BridgeLogTest, ConcurrentLinesStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        WriteLog(LogLevel::Debug, "thread " + std::to_string(t) + std::string(100, 'a' + t));
    });
  for (auto& th : threads) th.join();
  std::istringstream lines(ReadFile(logPath()));
  std::string line;
  int count = 0;
  std::regex whole("\\[[^\\]]+\\] \\[DEBUG\\] thread (\\d)(a{100}|b{100}|c{100}|d{100})");
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
