#include "minidump_uploader.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/app_config.h"
#include "app/sentry_wrapper.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

// Crash reporting's local database, shared by the tests of this process.
const std::string& crashDatabase() {
  static const std::string dir = [] {
    std::string path = "/tmp/tovra-windows-sentry-" + std::to_string(::getpid());
    SentryWrapper::instance().init(path);
    SentryWrapper::instance().start();
    return path;
  }();
  return dir;
}

// Minidumps handed to crash reporting so far.
size_t capturedDumps() {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(crashDatabase() + "/events", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".dmp") ++count;
  return count;
}

class MinidumpUploaderTest : public testing::WindowsTest {
 protected:
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(crashDatabase(), ec);
  }
  void SetUp() override {
    WindowsTest::SetUp();
    capturedBefore_ = capturedDumps();
    database_ = AppConfig::dataRootDir() + "/" + kRendererCrashDatabase;
    reports_ = database_ + "/reports";
  }
  // Creates the file and dates its last write with touch -d.
  void dump(const std::string& name, const std::string& when) {
    writeFile(reports_ + "/" + name, "MDMP");
    std::string command = "touch -d '" + when + "' '" + reports_ + "/" + name + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  bool present(const std::string& name) const { return fs::exists(reports_ + "/" + name); }
  size_t captured() const { return capturedDumps() - capturedBefore_; }
  std::string database_;
  std::string reports_;
  size_t capturedBefore_ = 0;
};

TEST_F(MinidumpUploaderTest, MissingReportsFolderLogsNothing) {
  ASSERT_FALSE(AppConfig::dataRootDir().empty());
  writeFile(database_ + "/metadata", "x");
  ScanRendererMinidumps("unknown");
  EXPECT_TRUE(logLines("[MinidumpUploader]").empty());
  EXPECT_TRUE(fs::exists(database_ + "/metadata"));  // the sweep ends before touching it
}

TEST_F(MinidumpUploaderTest, SweepUploadsSettledDropsOldSkipsUnsettledAndResetsMetadata) {
  dump("settled.dmp", "2 seconds ago");
  dump("old.dmp", "31 days ago");
  dump("future.dmp", "tomorrow");  // never settles
  dump("CAPS.DMP", "1 hour ago");  // extension compared with letter case
  dump("notes.txt", "1 hour ago");
  fs::create_directories(reports_ + "/folder.dmp");
  writeFile(database_ + "/metadata", "x");

  ScanRendererMinidumps("renderer");

  EXPECT_FALSE(present("settled.dmp"));
  EXPECT_FALSE(present("old.dmp"));
  EXPECT_TRUE(present("future.dmp"));
  EXPECT_TRUE(present("CAPS.DMP"));
  EXPECT_TRUE(present("notes.txt"));
  EXPECT_TRUE(fs::is_directory(reports_ + "/folder.dmp"));
  EXPECT_FALSE(fs::exists(database_ + "/metadata"));
  EXPECT_EQ(captured(), 1u);  // only the settled dump
  auto skipped = logLines("[MinidumpUploader] dmp still being written, skipping: ");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].severity, "WARNING");
  EXPECT_NE(skipped[0].text.find("future.dmp"), std::string::npos);
  auto done = logLines("[MinidumpUploader] scan done: ");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].severity, "INFO");
  EXPECT_EQ(done[0].text, "[MinidumpUploader] scan done: uploaded=1 dropped=1 skipped=1 hint=renderer");
}

TEST_F(MinidumpUploaderTest, OverlappingSweepsHandEachDumpOverOnce) {
  for (const char* name : {"a.dmp", "b.dmp", "c.dmp"}) dump(name, "10 seconds ago");
  writeFile(database_ + "/metadata", "x");
  std::thread first(MinidumpUploaderThread, std::string("renderer"));
  std::thread second(MinidumpUploaderThread, std::string("renderer"));
  first.join();
  second.join();
  EXPECT_EQ(captured(), 3u);
  auto done = logLines("[MinidumpUploader] scan done: ");
  ASSERT_EQ(done.size(), 1u);  // the later sweep finds nothing and writes no summary
  EXPECT_EQ(done[0].text, "[MinidumpUploader] scan done: uploaded=3 dropped=0 skipped=0 hint=renderer");
  EXPECT_FALSE(fs::exists(database_ + "/metadata"));
  EXPECT_TRUE(fs::is_empty(reports_));
}

}  // namespace
}  // namespace tovra
