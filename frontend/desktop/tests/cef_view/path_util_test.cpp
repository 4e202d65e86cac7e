#include "cef_view/utils/win/path_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"

namespace cefview {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::ScratchDir;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

TEST(PathUtilTest, CreateExistsAndRemoveFollowTheFileSystem) {
  ScratchDir dir;
  CapturedLog log(dir);
  testing::writeFile(dir / "file", "x");
  fs::create_directories(dir / "full/inner");
  const std::string tooLong = dir.path() + "/" + std::string(300, 'n');

  enum class Op { kCreate, kExists, kRemove };
  struct Case {
    Op op;
    std::string path;
    bool result;
    const char* logged;  // expected log text, or nullptr for silence
  };
  const Case cases[] = {
      {Op::kCreate, "", false, nullptr},
      {Op::kCreate, dir.path(), true, nullptr},
      {Op::kCreate, dir / "file", false, nullptr},
      {Op::kCreate, dir / "a/b/c", true, nullptr},
      {Op::kCreate, dir / "t1/t2/", true, nullptr},
      {Op::kCreate, dir / "\xC3\xA9t\xC3\xA9/\xE6\x96\x87", true, nullptr},
      {Op::kCreate, dir / "file/sub", false, "Failed to create directory: "},
      {Op::kExists, "", false, nullptr},
      {Op::kExists, dir / "file", true, nullptr},
      {Op::kExists, dir / "a/b/c", true, nullptr},
      {Op::kExists, dir / "missing", false, nullptr},
      {Op::kExists, dir / "file/below", false, nullptr},
      {Op::kExists, tooLong, false, "PathUtil::Exists failed: "},
      {Op::kRemove, "", false, nullptr},
      {Op::kRemove, dir / "missing", true, nullptr},
      {Op::kRemove, dir / "a/b/c", true, nullptr},
      {Op::kRemove, dir / "full", false, "PathUtil::Remove failed: "},
      {Op::kRemove, dir / "file", true, nullptr},
  };
  for (const Case& c : cases) {
    log.clear();
    bool result = false;
    switch (c.op) {
      case Op::kCreate:
        result = PathUtil::CreateDirectories(c.path);
        if (result) EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
        break;
      case Op::kExists:
        result = PathUtil::Exists(c.path);
        break;
      case Op::kRemove:
        result = PathUtil::Remove(c.path);
        if (result) EXPECT_FALSE(fs::exists(c.path)) << c.path;
        break;
    }
    EXPECT_EQ(result, c.result) << static_cast<int>(c.op) << " " << c.path;
    std::string text = log.text();
    if (c.logged) {
      EXPECT_NE(text.find(c.logged + c.path), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "") << c.path;
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "full/inner"));
  EXPECT_FALSE(fs::exists(dir / "file"));
}

TEST(PathUtilTest, ProgramDirectories) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::string appDir = fs::path(exe).parent_path().string();
  EXPECT_EQ(PathUtil::GetAppDirectory(), appDir);

  // Only a directory named "resources" beside the executable counts.
  std::string resources = appDir + "/resources";
  ASSERT_FALSE(fs::exists(resources));
  EXPECT_EQ(PathUtil::GetResourcesDirectory(), appDir);
  testing::writeFile(resources, "not a directory");
  EXPECT_EQ(PathUtil::GetResourcesDirectory(), appDir);
  fs::remove(resources);
  fs::create_directory(resources);
  EXPECT_EQ(PathUtil::GetResourcesDirectory(), resources);
  fs::remove(resources);

  EXPECT_EQ(PathUtil::GetWorkingDirectory(), fs::current_path().string());
  ScratchDir dir;
  {
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(PathUtil::GetTempDirectory(), dir.path() + "/");
  }
}

TEST(PathUtilTest, CacheDirectoryLiesUnderTheLocalDataFolder) {
  ScratchDir dir;
  CapturedLog log(dir);
  std::string exeName = fs::path(fs::read_symlink("/proc/self/exe")).stem().string();
  {
    ScopedEnv appData("TOVRA_LOCAL_APPDATA", (dir / "local").c_str());
    EXPECT_EQ(PathUtil::GetCacheDirectory(""), dir / "local/" + exeName);
    EXPECT_TRUE(fs::is_directory(dir / "local/" + exeName));
    EXPECT_EQ(PathUtil::GetCacheDirectory("Named"), dir / "local/Named");
    EXPECT_EQ(log.text(), "");
  }
  {
    ScopedEnv appData("TOVRA_LOCAL_APPDATA", "");
    EXPECT_EQ(PathUtil::GetCacheDirectory(""), "");
    EXPECT_NE(log.text().find("Failed to get LocalAppData path"), std::string::npos);
  }
  {
    testing::writeFile(dir / "plain", "");
    ScopedEnv appData("TOVRA_LOCAL_APPDATA", (dir / "plain").c_str());
    EXPECT_EQ(PathUtil::GetCacheDirectory("x"), "");
    EXPECT_NE(log.text().find("Failed to create cache directory: " + dir / "plain/x"), std::string::npos);
  }
}

TEST(PathUtilTest, FilesOpenOnUtf8PathsAndOutputTruncates) {
  ScratchDir dir;
  std::string path = dir / "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.bin";
  {
    std::ofstream out = PathUtil::OpenOutputFile(path, true);
    ASSERT_TRUE(out.is_open());
    out << std::string("long\r\ncontent\0z", 15);
  }
  {
    std::ofstream out = PathUtil::OpenOutputFile(path, true);
    out << "ab";
  }
  std::ifstream in = PathUtil::OpenInputFile(path, true);
  ASSERT_TRUE(in.is_open());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "ab");
  EXPECT_FALSE(PathUtil::OpenInputFile(dir / "missing", false).is_open());
  EXPECT_FALSE(PathUtil::OpenOutputFile(dir / "no/such/dir", false).is_open());
}

}  // namespace
}  // namespace cefview
