// The real program: single instance with link forwarding, the tab list written at exit, cache
// clearing, the parent wait of a restart and the bridge launch.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/win/src/named_mutex.h"
#include "single_instance_guard.h"
#include "startup.h"
#include "tab_config.h"
#include "windows_test_support.h"

extern char** environ;

namespace tovra {
namespace {

namespace fs = std::filesystem;

class TovraProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = TOVRA_BINARY_DIR "/t3a-program-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    appData_ = root_ + "/appdata";
    fs::create_directories(appData_);
    ::setenv(platform::kLocalAppDataEnv, appData_.c_str(), 1);
    // The program under test, in a folder of its own with a stand-in bridge beside it.
    fs::create_directories(root_ + "/app/bridge");
    std::string built = TOVRA_BINARY_DIR "/frontend/desktop/windows/Tovra";
    program_ = root_ + "/app/Tovra";
    std::error_code ec;
    fs::create_hard_link(built, program_, ec);
    if (ec) fs::copy_file(built, program_, ec);
    ASSERT_FALSE(ec) << ec.message();
    bridgeLog_ = root_ + "/bridge.log";
    test::writeFile(root_ + "/app/bridge/TovraBridge",
                    "#!/bin/sh\necho started >> '" + bridgeLog_ + "'\nexec flock -n '" +
                        platform::NamedMutex::lockFilePath(kBridgeMutexName) + "' sleep 8\n");
    fs::permissions(root_ + "/app/bridge/TovraBridge", fs::perms::owner_all);
    headless_ = root_ + "/frames";
  }
  void TearDown() override {
    ::unsetenv(platform::kLocalAppDataEnv);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  pid_t start(std::vector<std::string> arguments, const std::string& errFile = {}) {
    arguments.insert(arguments.begin(), program_);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string err = errFile.empty() ? "/dev/null" : errFile;
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }
  static int wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int run(std::vector<std::string> arguments, const std::string& errFile = {}) {
    return wait(start(std::move(arguments), errFile));
  }
  std::string dataRoot() const { return appData_ + "/Tovra/corvane.localhost"; }

  std::string root_;
  std::string appData_;
  std::string program_;
  std::string bridgeLog_;
  std::string headless_;
};

TEST_F(TovraProgramTest, SecondStartForwardsItsLinkAndTheFirstOpensTheTab) {
  pid_t first = start({"--headless=" + headless_, "--exit-after-frames=250"});
  // The first instance is reachable once its socket exists.
  SingleInstanceGuard probe("Tovra");
  std::string socket = probe.socketPath();
  for (int i = 0; i < 1000 && !fs::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(socket));
  EXPECT_EQ(run({"velquin://open?url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F1"}), 0);
  EXPECT_EQ(wait(first), 0);

  TabConfig saved = loadTabConfig(dataRoot() + "/tabConfig.json");
  ASSERT_EQ(saved.tabInfoList.size(), 2u);
  EXPECT_EQ(saved.tabInfoList[0].id, -1);
  EXPECT_EQ(saved.tabInfoList[1].id, 1);
  EXPECT_EQ(saved.tabInfoList[1].url, "https://corvane.localhost/file/1");
  EXPECT_EQ(saved.tabInfoList[1].name, "Design 1");
  EXPECT_EQ(saved.selectedIndex, 1);
  EXPECT_TRUE(fs::exists(appData_ + "/Tovra/window_state.txt"));
  EXPECT_FALSE(fs::exists(socket));

  // The next full start restores the tab and finds the bridge running: it starts no second one.
  for (int i = 0; i < 400 && !platform::NamedMutex::exists(kBridgeMutexName); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(platform::NamedMutex::exists(kBridgeMutexName));
  EXPECT_EQ(run({"--headless=" + headless_, "--exit-after-frames=30"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(test::readFile(bridgeLog_), "started\n");
  EXPECT_EQ(loadTabConfig(dataRoot() + "/tabConfig.json").tabInfoList.size(), 2u);
}

TEST_F(TovraProgramTest, ClearCacheBySwitchOrMarkerRemovesLinksNotTheirTargets) {
  std::string outside = root_ + "/outside.txt";
  test::writeFile(outside, "keep");
  auto fill = [&] {
    test::writeFile(dataRoot() + "/cache/junk/file.bin", "x");
    fs::create_symlink(outside, dataRoot() + "/cache/link");
    fs::create_directory_symlink(root_, dataRoot() + "/cache/dirlink");
  };
  fill();
  EXPECT_EQ(run({"--CLEAR-CACHE", "--headless=" + headless_, "--exit-after-frames=1"}), 0);
  EXPECT_FALSE(fs::exists(dataRoot() + "/cache/junk"));
  EXPECT_FALSE(fs::is_symlink(dataRoot() + "/cache/link"));
  EXPECT_EQ(test::readFile(outside), "keep");
  EXPECT_TRUE(fs::exists(root_ + "/app/Tovra"));

  fill();
  test::writeFile(dataRoot() + "/clear_cache_on_launch", "");
  EXPECT_EQ(run({"--headless=" + headless_, "--exit-after-frames=1"}), 0);
  EXPECT_FALSE(fs::exists(dataRoot() + "/cache/junk"));
  EXPECT_FALSE(fs::exists(dataRoot() + "/clear_cache_on_launch"));
  EXPECT_EQ(test::readFile(outside), "keep");

  // Without switch or marker the cache stays.
  test::writeFile(dataRoot() + "/cache/junk/file.bin", "x");
  EXPECT_EQ(run({"--headless=" + headless_, "--exit-after-frames=1"}), 0);
  EXPECT_TRUE(fs::exists(dataRoot() + "/cache/junk/file.bin"));
}

TEST_F(TovraProgramTest, RestartWaitsForItsParentAndBadPidIsFatal) {
  pid_t parent = -1;
  char sleepPath[] = "/bin/sleep";
  char seconds[] = "1.5";
  char* argv[] = {sleepPath, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&parent, sleepPath, nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(run({"--parent-pid=" + std::to_string(parent) + "abc", "--headless=" + headless_,
                 "--exit-after-frames=1"}),
            0);
  // The program ran only after its parent had ended.
  int status = 0;
  EXPECT_EQ(::waitpid(parent, &status, WNOHANG), parent);

  std::string err = root_ + "/stderr.txt";
  EXPECT_EQ(run({"--parent-pid=", "--headless=" + headless_, "--exit-after-frames=1"}, err), 1);
  EXPECT_NE(test::readFile(err).find("[Fatal] Uncaught exception during startup: invalid stoul argument"),
            std::string::npos);
  EXPECT_EQ(run({"--parent-pid=99999999999", "--exit-after-frames=1"}, err), 1);
  EXPECT_NE(test::readFile(err).find("stoul argument out of range"), std::string::npos);
}

}  // namespace
}  // namespace tovra
