#include "bridge_service/src/bridge_settings.h"

#include <gtest/gtest.h>

using namespace bridge_service;

namespace {

TEST(BridgeSettings, KeyIsTakenOutOfTheTextBeforeParsing) {
  struct Case {
    std::string text;
    std::string key;   // expected key_base64
    std::string cert;  // expected cert_path
  } cases[] = {
      {R"({"key_base64": "AB+/cd==", "cert_path": "/c.pem"})", "AB+/cd==", "/c.pem"},
      // JSON may escape the slash; the other escapes are taken as JSON reads them.
      {R"({"key_base64":"AB\/cd\u0041\"", "cert_path": "c.pem"})", "AB/cdA\"", "/base/c.pem"},
      // Only the top-level member counts, and the last of two, as the parser would take it.
      {R"({"allowed_origins": {"test": {"key_base64": "NESTED"}}, "key_base64": "TOP"})", "TOP", ""},
      {R"({"key_base64": "FIRST", "key_base64": "SECOND"})", "SECOND", ""},
      // A member name that only contains the text, and a value that is not a string.
      {R"({"key_base64x": "NO", "note": "key_base64"})", "", ""},
      {R"({"key_base64": 12})", "", ""},
  };
  for (auto& c : cases) {
    std::string text = c.text;
    BridgeSettings settings;
    ASSERT_TRUE(ParseBridgeSettings(text, "/base", settings)) << c.text;
    EXPECT_EQ(settings.key_base64, c.key) << c.text;
    EXPECT_EQ(settings.cert_path, c.cert) << c.text;
    if (!c.key.empty()) EXPECT_EQ(text.find(c.key.substr(0, 3)), std::string::npos) << text;
  }
  std::string broken = R"({"key_base64": "SECRET")";
  BridgeSettings settings;
  EXPECT_FALSE(ParseBridgeSettings(broken, "/base", settings));
  EXPECT_EQ(settings.key_base64, "");
}

}  // namespace
