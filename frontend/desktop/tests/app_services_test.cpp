// The model configuration file, feature flags and deep links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/desktop/src/app/deep_link.h"
#include "frontend/desktop/src/app/feature_flag_reader.h"
#include "frontend/desktop/src/app/models_config_handler.h"
#include "nlohmann/json.hpp"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/shell_open.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("appservices-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

using ModelsConfig = TempDir;

TEST_F(ModelsConfig, Operations) {
  ModelsConfigHandler handler(dir_.string());
  const std::string path = (dir_ / "models.json").string();
  auto ask = [&](const std::string& request) {
    return nlohmann::json::parse(handler.handleRequest(request));
  };
  auto err = [](const std::string& m) { return nlohmann::json{{"ok", false}, {"error", m}}; };

  EXPECT_EQ(ask("not json"), err("invalid request"));
  EXPECT_EQ(ask("[1]"), err("invalid request"));
  EXPECT_EQ(ask(R"({"op":1})"), err("invalid request"));
  EXPECT_EQ(ask(R"({"op":"read"})"), (nlohmann::json{{"ok", true}, {"content", ""}}));
  EXPECT_EQ(ask(R"({"op":"path"})"), (nlohmann::json{{"ok", true}, {"path", path}}));
  EXPECT_EQ(ask(R"({"op":"reveal"})"), err("file not found"));
  EXPECT_EQ(ask(R"({"op":"READ"})"), err("unknown op: READ"));
  EXPECT_EQ(ask(R"({"op":"write","content":42})"), err("invalid content"));
  EXPECT_EQ(ask(R"({"op":"write","content":""})"), (nlohmann::json{{"ok", true}}));
  EXPECT_TRUE(fs::exists(path) && fs::file_size(path) == 0);
  EXPECT_EQ(ask(R"({"op":"write","content":"{\"m\":\"\u00e9\"}"})"), (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(ask(R"({"op":"read"})")["content"], "{\"m\":\"\xC3\xA9\"}");
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF{}";
  EXPECT_EQ(ask(R"({"op":"read"})")["content"], "{}");
  std::ofstream(path, std::ios::binary) << "bad\xC0\xAF";
  EXPECT_EQ(ask(R"({"op":"read"})"), err("file is not valid utf-8"));
  // The JSON text itself cannot carry invalid UTF-8, so the content check is of the raw string.
  EXPECT_EQ(handler.handleRequest("{\"op\":\"write\",\"content\":\"\xFF\"}"),
            nlohmann::json(err("invalid request")).dump());

  setenv(platform::kLocalAppDataEnv, (dir_ / "appdata").c_str(), 1);
  fs::create_directories(dir_ / "appdata");
  EXPECT_EQ(ask(R"({"op":"reveal"})"), (nlohmann::json{{"ok", true}}));
  auto opened = platform::recordedShellOpens();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "file://" + dir_.string());
  unsetenv(platform::kLocalAppDataEnv);

  ModelsConfigHandler unavailable("");
  setenv(platform::kLocalAppDataEnv, "", 1);
  EXPECT_EQ(nlohmann::json::parse(unavailable.handleRequest(R"({"op":"path"})")),
            err("cache path unavailable"));
  unsetenv(platform::kLocalAppDataEnv);
}

TEST(ModelsConfigUtf8, StrictCheck) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xF0\x80\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xC3", false},
      {"\xE2\x82", false},
      {"a\xC3(", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

using FeatureFlags = TempDir;

TEST_F(FeatureFlags, RepositoryLines) {
  struct Case {
    std::string file;  // empty: no file
    bool defaultValue;
    bool expected;
  };
  const std::string key = "unleash:repository:repo=";
  const Case cases[] = {
      {"", true, true},
      {"", false, false},
      {key + "[]\n", true, false},
      {"a=1\n" + key + R"([{"name":"velquin.desktop.update","enabled":true}])" + "\r\n", false, true},
      {"\xEF\xBB\xBF" + key + R"([{"name":"velquin.desktop.update","enabled":false}])", true, false},
      {key + R"({"name":"velquin.desktop.update"})", false, false},
      {key + R"({"name":"velquin.desktop.update"})", true, true},
      {key + "not json", true, true},
      {key + "\n", true, true},
      {"other=1\n", true, true},
      {key + R"([{"name":"velquin.desktop.update"}])", true, true},
      {key +
           R"([{"name":"velquin.desktop.update","enabled":false},{"name":"velquin.desktop.update","enabled":true}])",
       true, false},
      {key + R"([{"name":"other","enabled":true}])", true, false},
      // Malformed toggles: a state of the wrong type decides with the default; others are passed over.
      {key + R"([1,"x",{"name":5},{"name":"velquin.desktop.update","enabled":"yes"}])", true, true},
      {key + R"([1,"x",{"name":5},{"name":"velquin.desktop.update","enabled":"yes"}])", false, false},
      {key + R"([null,{"name":"velquin.desktop.update","enabled":true}])", false, true},
  };
  const std::string path = (dir_ / "web_local_storage.json").string();
  for (const auto& c : cases) {
    fs::remove(path);
    if (!c.file.empty()) std::ofstream(path, std::ios::binary) << c.file;
    EXPECT_EQ(FeatureFlagReader::isEnabledIn(path, "velquin.desktop.update", c.defaultValue), c.expected)
        << c.file;
  }
}

TEST(DeepLinks, CommandLines) {
  struct Case {
    std::string commandLine, link;
  };
  const Case cases[] = {
      {"tovra.exe \"velquin://open?url=x\"", "velquin://open?url=x"},
      {"tovra velquin://file/1 --flag", "velquin://file/1"},
      {"tovra --x velquin://end", "velquin://end"},
      {"tovra VELQUIN://file/1", ""},
      {"velquin:/", ""},
      {"tovra --nothing", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeepLink::extractFromCommandLine(c.commandLine), c.link) << c.commandLine;
}

TEST(DeepLinks, QueryParameters) {
  struct Case {
    std::string url, name, value;
  };
  const std::string base = "velquin://localhost/file/1?";
  const Case cases[] = {
      {base + "a=1&node_id=5:7&b=2", "node_id", "5:7"},
      {base + "node_id=a%20b", "node_id", "a b"},
      {base + "node_id=a%2Fb%26c", "node_id", "a%2Fb&c"},
      {base + "node_id=1&node_id=2", "node_id", ""},
      {base + "node_id", "node_id", ""},
      {base + "node%5Fid=3", "node_id", ""},
      {base + "=x&&comment_id=9", "comment_id", "9"},
      {"velquin://localhost/file/1", "node_id", ""},
      {"no url", "node_id", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DeepLink::queryParam(c.url, c.name), c.value) << c.url;
}

TEST(DeepLinks, IdentifiersAndQuoting) {
  for (const char* ok : {"12:34", "1:2;3:4", "0:0"}) EXPECT_TRUE(DeepLink::isValidNodeIdList(ok)) << ok;
  for (const char* bad : {"", "1:2;", ":1", "1;2", "1::2", "1:2:3", "1:2;;3:4", "12", "1:a"})
    EXPECT_FALSE(DeepLink::isValidNodeIdList(bad)) << bad;
  std::string longList = "1:2";
  while (longList.size() < 256) longList += ";1:2";
  EXPECT_FALSE(DeepLink::isValidNodeIdList(longList));
  EXPECT_TRUE(DeepLink::isValidCommentId("0"));
  EXPECT_TRUE(DeepLink::isValidCommentId(std::string(20, '9')));
  for (const std::string bad : {std::string(), std::string("12a"), std::string(21, '1')})
    EXPECT_FALSE(DeepLink::isValidCommentId(bad));
  EXPECT_EQ(jsonQuote("say \"h\xC3\xA9\""), "\"say \\\"h\\u00e9\\\"\"");
  EXPECT_EQ(jsonQuote("\xF0\x9F\x98\x80"), "\"\\ud83d\\ude00\"");
  EXPECT_EQ(jsonQuote("a\xFF"), "\"a\\ufffd\"");
}

}  // namespace
}  // namespace tovra
