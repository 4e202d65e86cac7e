#include "frontend/desktop/src/app/key_value_file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "frontend/desktop/src/app/token_protector.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kvstore-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "appdata");
    // The token key lives in the per-user state folder below the local application data folder.
    setenv(platform::kLocalAppDataEnv, (dir_ / "appdata").c_str(), 1);
  }
  void TearDown() override {
    unsetenv(platform::kLocalAppDataEnv);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST(KeyValueLine, Parsing) {
  struct Case {
    std::string line;
    bool pair;
    std::string key, value;
  };
  const Case cases[] = {
      {"k=v", true, "k", "v"},
      {"k=v=w", true, "k", "v=w"},
      {"=v", true, "", "v"},
      {"k=", true, "k", ""},
      {"k=v\r\n", true, "k", "v"},
      {"k=v\r", true, "k", "v"},
      {"no equals", false, "", ""},
      {"", false, "", ""},
      {"\xEF\xBB\xBFk=v", true, "\xEF\xBB\xBFk", "v"},
      {" k = v ", true, " k ", " v "},
  };
  for (const auto& c : cases) {
    auto parsed = KeyValueFileStore::parseLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.pair) << c.line;
    if (parsed) {
      EXPECT_EQ(parsed->first, c.key);
      EXPECT_EQ(parsed->second, c.value);
    }
  }
}

TEST_F(KeyValueStoreTest, MergesDefersAndFlushes) {
  std::ofstream(dir_ / "f.json", std::ios::binary) << "b=2\r\nk=v=w\nnoline\nd=1\nd=2\n";
  KeyValueFileStore store(dir_.string(), 60000);
  EXPECT_EQ(store.readValue("f.json", "k"), "v=w");
  EXPECT_EQ(store.readValue("f.json", "b"), "2");  // no CR left in the value
  EXPECT_EQ(store.readValue("f.json", "d"), "2");
  EXPECT_EQ(store.readAll("f.json").size(), 3u);

  std::string before = readFile(dir_ / "f.json");
  EXPECT_TRUE(store.save("f.json", {{"a", "1"}}));
  EXPECT_EQ(store.readValue("f.json", "a"), "1");
  EXPECT_EQ(readFile(dir_ / "f.json"), before);  // written later, not now
  store.flush();
  KeyValueFileStore reread(dir_.string(), 60000);
  auto all = reread.readAll("f.json");
  EXPECT_EQ(all, (KeyValueMap{{"a", "1"}, {"b", "2"}, {"k", "v=w"}, {"d", "2"}}));
  EXPECT_NE(readFile(dir_ / "f.json").find("a=1\r\n"), std::string::npos);

  EXPECT_FALSE(store.removeValue("f.json", "absent"));
  EXPECT_TRUE(store.removeValue("f.json", "a"));
  EXPECT_TRUE(store.removeValues("f.json", {"nothing", "here"}));
  store.flush();
  EXPECT_EQ(readFile(dir_ / "f.json").find("a=1"), std::string::npos);
  EXPECT_TRUE(store.readAll("missing.json").empty());
}

TEST_F(KeyValueStoreTest, WriterThreadWritesAfterTheDelay) {
  KeyValueFileStore store(dir_.string(), 50);
  store.save("w.json", {{"x", "1"}});
  store.save("w.json", {{"y", "2"}});
  for (int i = 0; i < 200 && !fs::exists(dir_ / "w.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  KeyValueFileStore reread(dir_.string(), 50);
  EXPECT_EQ(reread.readAll("w.json"), (KeyValueMap{{"x", "1"}, {"y", "2"}}));
}

TEST_F(KeyValueStoreTest, NoDataDirectoryKeepsChangesInMemory) {
  setenv(platform::kLocalAppDataEnv, "", 1);
  KeyValueFileStore store("", 60000);  // the program's data root, unavailable here
  EXPECT_TRUE(store.readAll("f.json").empty());
  store.save("f.json", {{"a", "1"}});
  EXPECT_EQ(store.readValue("f.json", "a"), "1");
  store.flush();
}

TEST_F(KeyValueStoreTest, TokensNeverReachTheDiskInClear) {
  const std::string token = "secret-token-0123456789";
  std::ofstream(dir_ / "t.json", std::ios::binary) << "authToken=" << token << "\r\nuser=me\r\n";
  {
    KeyValueFileStore store(dir_.string(), 60000);
    EXPECT_EQ(store.readValue("t.json", "authToken"), token);  // a clear value is taken unchanged
    store.save("t.json", {{"refreshToken", "refresh-XYZ"}});
    store.flush();
  }
  std::string disk = readFile(dir_ / "t.json");
  EXPECT_EQ(disk.find(token), std::string::npos);
  EXPECT_EQ(disk.find("refresh-XYZ"), std::string::npos);
  EXPECT_NE(disk.find("user=me"), std::string::npos);
  KeyValueFileStore reread(dir_.string(), 60000);
  EXPECT_EQ(reread.readValue("t.json", "authToken"), token);
  EXPECT_EQ(reread.readValue("t.json", "refreshToken"), "refresh-XYZ");

  std::string key = platform::platformStateFolder() + "/token-protection.key";
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A damaged protected value reads as absent.
  std::string damaged = disk;
  size_t at = damaged.find("authToken=v1:");
  ASSERT_NE(at, std::string::npos);
  damaged[at + 15] = damaged[at + 15] == 'A' ? 'B' : 'A';
  std::ofstream(dir_ / "d.json", std::ios::binary) << damaged;
  KeyValueFileStore third(dir_.string(), 60000);
  EXPECT_EQ(third.readValue("d.json", "authToken"), "");
  EXPECT_EQ(third.readValue("d.json", "user"), "me");
}

TEST(TokenProtector, RoundTripAndForeignKey) {
  auto dir = fs::temp_directory_path() / ("tokenkey-" + std::to_string(getpid()));
  fs::create_directories(dir);
  TokenProtector a((dir / "a.key").string()), b((dir / "b.key").string());
  std::string sealed = a.protect("hello");
  EXPECT_TRUE(TokenProtector::isProtected(sealed));
  EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(a.protect("hello"), sealed);  // fresh nonce each time
  EXPECT_EQ(a.unprotect(sealed), "hello");
  EXPECT_EQ(b.unprotect(sealed), std::nullopt);
  EXPECT_EQ(a.unprotect("v1:!!!"), std::nullopt);
  EXPECT_EQ(a.unprotect("v1:"), std::nullopt);
  TokenProtector none("");
  EXPECT_EQ(none.protect("x"), "");
  fs::remove_all(dir);
}

// A writer killed at any moment leaves either the old or the new file, never a partial one.
TEST_F(KeyValueStoreTest, KilledWriterNeverLeavesATruncatedFile) {
  const std::string big(64 * 1024, 'x');
  {
    KeyValueFileStore store(dir_.string(), 60000);
    store.save("k.json", {{"gen", "0"}, {"payload", big}});
    store.flush();
  }
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KeyValueFileStore store(dir_.string(), 60000);
      for (int gen = 1;; ++gen) {
        store.save("k.json", {{"gen", std::to_string(gen)}, {"payload", big}});
        store.flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    KeyValueFileStore check(dir_.string(), 60000);
    auto all = check.readAll("k.json");
    ASSERT_EQ(all.size(), 2u) << "round " << round;
    EXPECT_EQ(all["payload"], big);
    EXPECT_FALSE(all["gen"].empty());
  }
}

}  // namespace
}  // namespace tovra
