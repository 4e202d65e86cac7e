#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/named_mutex.h"
#include "platform/win/src/registry.h"
#include "platform/win/src/run_key.h"
#include "platform/win/src/shell_open.h"
#include "platform/win/src/version_resource.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class PlatformWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovra-platform-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv(kLocalAppDataEnv, dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kLocalAppDataEnv);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_F(PlatformWinTest, LocalAppDataFollowsOverrideAndEmptyMeansUnavailable) {
  EXPECT_EQ(localAppDataFolder(), dir_);
  EXPECT_EQ(platformStateFolder(), dir_ + "/TovraPlatform");
  ::setenv(kLocalAppDataEnv, "", 1);
  EXPECT_EQ(localAppDataFolder(), "");
  EXPECT_EQ(platformStateFolder(), "");
  EXPECT_FALSE(RunKey::open().has_value());
  EXPECT_EQ(shellOpen("velquin://open?url=x").error, ENOENT);
  NamedMutex m;
  EXPECT_EQ(m.create("Local\\X"), NamedMutex::CreateResult::kFailed);
}

TEST_F(PlatformWinTest, NamedMutexIsExclusiveAcrossHoldersAndProcesses) {
  const std::string name = "Local\\TovraTest_SingleInstance";
  EXPECT_FALSE(NamedMutex::exists(name));
  NamedMutex first;
  ASSERT_EQ(first.create(name), NamedMutex::CreateResult::kCreated);
  EXPECT_TRUE(NamedMutex::exists(name));
  NamedMutex second;
  EXPECT_EQ(second.create(name), NamedMutex::CreateResult::kAlreadyExists);
  EXPECT_FALSE(second.isHeld());

  // Another process sees it too and cannot take it.
  pid_t pid = ::fork();
  if (pid == 0) {
    NamedMutex other;
    ::_exit(other.create(name) == NamedMutex::CreateResult::kAlreadyExists && NamedMutex::exists(name) ? 0
                                                                                                       : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  first.release();
  EXPECT_FALSE(NamedMutex::exists(name));
  EXPECT_EQ(second.create(name), NamedMutex::CreateResult::kCreated);
  // The name maps to one file without path separators.
  EXPECT_EQ(fs::path(NamedMutex::lockFilePath(name)).filename(), "Local_TovraTest_SingleInstance.lock");
}

TEST_F(PlatformWinTest, RunKeySetReadDelete) {
  auto key = RunKey::open();
  ASSERT_TRUE(key.has_value());
  EXPECT_FALSE(key->value("TovraBridge").has_value());
  EXPECT_TRUE(key->deleteValue("TovraBridge"));  // missing value is not an error
  ASSERT_TRUE(key->setValue("TovraBridge", "\"/opt/tovra/bridge/TovraBridge\""));
  EXPECT_EQ(key->value("TovraBridge"), "\"/opt/tovra/bridge/TovraBridge\"");
  EXPECT_TRUE(key->deleteValue("TovraBridge"));
  EXPECT_FALSE(key->value("TovraBridge").has_value());
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(key->setValue(bad, "x")) << bad;
}

TEST_F(PlatformWinTest, RegistryKeysHoldTypedValues) {
  EXPECT_FALSE(RegistryKey::open("Software\\Microsoft\\Accessibility").has_value());  // missing, not created
  auto key = RegistryKey::open("Software\\Microsoft\\Accessibility", /*create=*/true);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(RegistryKey::open("Software\\Microsoft\\Accessibility").has_value());
  ASSERT_TRUE(key->setDword("TextScaleFactor", 150));
  ASSERT_TRUE(key->setString("Name", "a\nb"));
  EXPECT_EQ(key->dwordValue("TextScaleFactor"), 150u);
  EXPECT_FALSE(key->stringValue("TextScaleFactor").has_value());
  EXPECT_EQ(key->stringValue("Name"), "a\nb");
  EXPECT_FALSE(key->dwordValue("Name").has_value());
  EXPECT_FALSE(key->value("Missing").has_value());
  // A value file holding anything but a typed value reads as missing.
  std::ofstream(key->folder() + "/Broken") << "dword:12x";
  EXPECT_FALSE(key->value("Broken").has_value());
  std::ofstream(key->folder() + "/Raw") << "150";
  EXPECT_FALSE(key->value("Raw").has_value());
  EXPECT_TRUE(key->deleteValue("TextScaleFactor"));
  EXPECT_FALSE(key->dwordValue("TextScaleFactor").has_value());
  // Only the value files remain: writes leave no temporary files behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(key->folder())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Broken", "Name", "Raw"}));
  for (const char* bad : {"", ".", "..", "a/b", "Software\\\\x", "..\\x", "Software\\"})
    EXPECT_FALSE(RegistryKey::open(bad, true).has_value()) << bad;
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(key->setDword(bad, 1)) << bad;
}

TEST_F(PlatformWinTest, ShellOpenRecordsAcceptedUrlsOnly) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"velquin://open?url=a%20b%2Fc", true},
      {"https://example.com/x", true},
      {"", false},
      {"no-scheme", false},
      {"1abc:x", false},
      {"velquin://a b", false},
      {"velquin://a\nb", false},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    ShellOpenResult r = shellOpen(c.url);
    EXPECT_EQ(r.accepted, c.accepted) << c.url;
    if (c.accepted)
      expected.push_back(c.url);
    else
      EXPECT_EQ(r.error, EINVAL) << c.url;
  }
  EXPECT_EQ(recordedShellOpens(), expected);
  // A record that cannot be written is a refusal with the file error.
  fs::remove(shellOpenLogPath());
  fs::create_directory(shellOpenLogPath());
  ShellOpenResult r = shellOpen("velquin://open?url=x");
  EXPECT_FALSE(r.accepted);
  EXPECT_NE(r.error, 0);
}

TEST_F(PlatformWinTest, VersionResourceSidecar) {
  std::string exe = dir_ + "/Tovra";
  std::ofstream(exe) << "binary";
  EXPECT_EQ(fileProductVersion(exe), "");  // no resource
  std::ofstream(exe + kVersionResourceSuffix) << "FileVersion=1.0\r\nnoise\nProductVersion=2.32.10\r\n"
                                              << "ProductVersion=9\n";
  EXPECT_EQ(fileProductVersion(exe), "2.32.10");
  EXPECT_EQ(versionResourceValue(exe, "FileVersion"), "1.0");
  EXPECT_EQ(versionResourceValue(exe, "Product"), "");
}

TEST(PlatformWinExecutable, PathNamesThisTestProgram) {
  std::string path = currentExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::path(path).filename(), "platform_win_tests");
}

}  // namespace
