#include "bridge_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/key_value_file_store.h"
#include "bridge_service/src/login_state.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

std::string base64Url(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (bytes.size() - i == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

TEST(BridgeStateTest, FileTextIsSixCrLfLines) {
  EXPECT_EQ(bridgeStateText("corvane.localhost", "12345", 1700000000, 0),
            "{\r\n"
            "  \"domain\": \"corvane.localhost\",\r\n"
            "  \"userID\": \"12345\",\r\n"
            "  \"tokenExp\": 1700000000,\r\n"
            "  \"lastUpdated\": \"1970-01-01T00:00:00Z\"\r\n"
            "}");
}

TEST(BridgeStateTest, TheBridgeReadsWhatWasWritten) {
  test::ScopedAppData appData;
  ASSERT_TRUE(writeBridgeStateFile("12345", 4102444800));
  EXPECT_EQ(bridgeStateFilePath(), appData.dir() + "/Tovra/bridge_state.json");
  EXPECT_FALSE(std::filesystem::exists(bridgeStateFilePath() + ".tmp"));
  bridge_service::LoginState state;
  ASSERT_TRUE(bridge_service::ReadState(state));
  EXPECT_EQ(state.domain, "corvane.localhost");
  EXPECT_EQ(state.userID, "12345");
  EXPECT_EQ(state.tokenExp, 4102444800);
  EXPECT_TRUE(deleteBridgeStateFile());
  EXPECT_TRUE(deleteBridgeStateFile());  // already gone
  EXPECT_FALSE(bridge_service::ReadState(state));
}

TEST(BridgeStateTest, ValuesThatCouldEndTheirFieldAreRefused) {
  test::ScopedAppData appData;
  ASSERT_TRUE(writeBridgeStateFile("good", 4102444800));
  const std::string refused[] = {"x\", \"tokenExp\": 9999999999, \"a\": \"", "back\\slash", "line\nbreak",
                                 std::string("nul\0x", 5), "del\x7f"};
  for (const std::string& id : refused) {
    EXPECT_FALSE(isSafeBridgeStateValue(id));
    EXPECT_FALSE(writeBridgeStateFile(id, 4102444800));
  }
  EXPECT_TRUE(isSafeBridgeStateValue("user \xC3\xA9 42"));
  bridge_service::LoginState state;
  ASSERT_TRUE(bridge_service::ReadState(state));
  EXPECT_EQ(state.userID, "good");  // the earlier file is untouched
}

TEST(BridgeStateTest, MissingValuesComeFromStoredUserAndToken) {
  test::ScopedAppData appData;
  // The process-wide store reads the program's data folder; put the file where it looks.
  std::string payload = base64Url("{\"exp\":1900000000.9,\"sub\":\"x\"}");
  std::string token = "eyJhbGciOiJIUzI1NiJ9." + payload + ".sig";
  KeyValueFileStore::instance().save("web_local_storage.json",
                                     {{"user", "{\"id\":987,\"name\":\"n\"}"}, {"authToken", token}});
  EXPECT_EQ(tokenExpiryOf(token), 1900000000);
  ASSERT_TRUE(writeLoginState("", 0));
  bridge_service::LoginState state;
  bridge_service::ReadState(state);
  EXPECT_EQ(state.userID, "987");
  EXPECT_EQ(state.tokenExp, 1900000000);
  KeyValueFileStore::instance().removeValues("web_local_storage.json", {"user", "authToken"});
  EXPECT_FALSE(writeLoginState("", 5));
  EXPECT_FALSE(writeLoginState("u", 0));
  struct Case {
    std::string token;
    int64_t exp;
  };
  const Case cases[] = {
      {"a." + payload, 0},
      {"a..b", 0},
      {"a.!!!!.b", 0},
      {"a." + base64Url("{\"exp\":\"1\"}") + ".b", 0},
      {"a." + base64Url("[1]") + ".b", 0},
      {"a." + base64Url("{\"exp\":42}") + ".b", 42},
      {"a." + base64Url("{\"exp\":1e400}") + ".b", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenExpiryOf(c.token), c.exp) << c.token;
}

}  // namespace
}  // namespace tovra
