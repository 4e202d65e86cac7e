#include "bridge_service/src/login_state.h"

#include <gtest/gtest.h>

#include <ctime>

#include "bridge_service/src/bridge_log.h"
#include "bridge_service/tests/bridge_test_support.h"
#include "platform/win/src/local_app_data.h"

using namespace bridge_service;
using namespace bridge_test;

namespace {

TEST(LoginStateScanner, Strings) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"domain": "a.example"})", "a.example"},
      {R"({"domain"  :  x "a.example"})", "a.example"},  // text before the opening quote is skipped
      {R"({"domain": "a\"b"})", "a\\"},                  // an escaped quote ends the value
      {R"({"userID": "has "domain": "inner", "domain": "real"})", "inner"},  // first occurrence wins
      {R"({"domain": "unterminated)", ""},
      {R"({"domain" "no colon"})", ""},
      {R"({"domain":)", ""},
      {R"("domain)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractJsonString(c.text, "domain"), c.expected) << c.text;
}

TEST(LoginStateScanner, Integers) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {R"({"tokenExp": 1893456000})", 1893456000},
      {"{\"tokenExp\":\t -5}", -5},
      {R"({"tokenExp": "1893456000"})", 7},  // quoted: default
      {R"({"tokenExp": +5})", 7},
      {R"({"tokenExp": 12.9})", 12},
      {"{\"tokenExp\":\n 5}", 7},  // only spaces and tabs are skipped
      {R"({"tokenExp": -})", 7},
      {R"({"tokenExp": 99999999999999999999})", 7},  // does not fit
      {R"({"tokenExp": 9223372036854775807})", INT64_MAX},
      {R"({"tokenExp": })", 7},
      {R"({"other": 5})", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractJsonInt64(c.text, "tokenExp", 7), c.expected) << c.text;
}

class LoginStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(platform::kLocalAppDataEnv, tmp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv(platform::kLocalAppDataEnv); }
  std::string statePath() const { return tmp_.path() + "/Tovra/bridge_state.json"; }
  std::string log() const { return ReadFile(tmp_.path() + "/Tovra/bridge.log"); }
  void writeState(const std::string& domain, const std::string& user, const std::string& exp) {
    WriteFile(statePath(), StateFileText(domain, user, exp));
  }
  TempDir tmp_;
};

TEST_F(LoginStateTest, PathIsUnderTovraFolder) {
  EXPECT_EQ(GetStateFilePath(), statePath());
  EXPECT_TRUE(fs::is_directory(tmp_.path() + "/Tovra"));
  ::setenv(platform::kLocalAppDataEnv, "", 1);
  EXPECT_EQ(GetStateFilePath(), "");
  LoginState s;
  EXPECT_FALSE(ReadState(s));
}

TEST_F(LoginStateTest, ReadsUsableStateAndRejectsTheRest) {
  LoginState s;
  std::string raw;
  writeState("web.example", "12345", "4102444800");
  ASSERT_TRUE(ReadState(s, &raw));
  EXPECT_EQ(s.domain, "web.example");
  EXPECT_EQ(s.userID, "12345");
  EXPECT_EQ(s.tokenExp, 4102444800);
  EXPECT_EQ(raw, ReadFile(statePath()));
  EXPECT_NE(log().find("[DEBUG] Read state: domain=web.example, userID=12345"), std::string::npos);

  struct Case {
    const char* domain;
    const char* user;
    const char* exp;
  } unusable[] = {{"", "1", "4102444800"},
                  {"d", "", "4102444800"},
                  {"d", "1", "0"},
                  {"d", "1", "-4"},
                  {"d", "1", "\"4102444800\""}};
  for (const auto& c : unusable) {
    writeState(c.domain, c.user, c.exp);
    EXPECT_FALSE(ReadState(s)) << c.domain << "/" << c.user << "/" << c.exp;
  }

  for (const char* garbage :
       {"not json at all", "{\"domain\": 5, \"userID\": [], \"tokenExp\": {}}", "\x00\xff"}) {
    WriteFile(statePath(), garbage);
    EXPECT_FALSE(ReadState(s));
  }
  WriteFile(statePath(), "");
  EXPECT_FALSE(ReadState(s));
  EXPECT_NE(log().find("[WARNING] State file is empty"), std::string::npos);

  WriteFile(statePath(), std::string(kMaxStateFileBytes + 1, ' '));
  EXPECT_FALSE(ReadState(s));

  fs::remove(statePath());
  EXPECT_FALSE(ReadState(s));
  EXPECT_NE(log().find("[DEBUG] State file not found: " + statePath()), std::string::npos);
}

TEST_F(LoginStateTest, ExpiryIsReachedAtTheCurrentSecond) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  EXPECT_TRUE(IsTokenExpired(0));
  EXPECT_TRUE(IsTokenExpired(-1));
  EXPECT_TRUE(IsTokenExpired(now));
  EXPECT_TRUE(IsTokenExpired(now - 100));
  EXPECT_FALSE(IsTokenExpired(now + 3600));
  EXPECT_NE(log().find("Token expired: exp=" + std::to_string(now - 100) + ", now="), std::string::npos);
}

TEST_F(LoginStateTest, DeletesOnlyTheContentThatWasRead) {
  writeState("d", "1", "5");
  LoginState s;
  std::string raw;
  ReadState(s, &raw);
  writeState("d", "1", "4102444800");  // the desktop program signs in again meanwhile
  EXPECT_TRUE(DeleteStateFile(&raw));
  EXPECT_TRUE(fs::exists(statePath()));

  ReadState(s, &raw);
  EXPECT_TRUE(DeleteStateFile(&raw));
  EXPECT_FALSE(fs::exists(statePath()));
  EXPECT_TRUE(DeleteStateFile());  // already gone: still logged
  std::string text = log();
  size_t first = text.find("[INFO] Deleted expired state file");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("[INFO] Deleted expired state file", first + 1), std::string::npos);
}

}  // namespace
