#include "tab_config.h"

#include <gtest/gtest.h>

#include "windows_test_support.h"

namespace tovra {
namespace {

TEST(TabConfigTest, FileFormOfOneHomeTabIsTenCrLfLinesAndReadsBack) {
  test::ScopedAppData appData;
  TabConfig config{0, {{-1, "https://corvane.localhost/drive/recent", "Home"}}};
  std::string path = appData.dir() + "/tabConfig.json";
  ASSERT_TRUE(writeTabConfig(config, path));
  std::string text = test::readFile(path);
  EXPECT_EQ(text,
            "{\r\n"
            "  \"selectedIndex\": 0,\r\n"
            "  \"tabInfoList\": [\r\n"
            "    {\r\n"
            "      \"id\": -1,\r\n"
            "      \"name\": \"Home\",\r\n"
            "      \"url\": \"https://corvane.localhost/drive/recent\"\r\n"
            "    }\r\n"
            "  ]\r\n"
            "}");
  TabConfig back = loadTabConfig(path);
  ASSERT_EQ(back.tabInfoList.size(), 1u);
  EXPECT_EQ(back.tabInfoList[0].id, -1);
  EXPECT_EQ(back.tabInfoList[0].url, config.tabInfoList[0].url);
  EXPECT_EQ(back.tabInfoList[0].name, "Home");
}

TEST(TabConfigTest, CompactFormEscapesAndKeepsNonAscii) {
  TabConfig config{1, {{-1, "u", "Ho\"me\\"}, {42, "v", "Design\t\x01 \xC3\xA9"}}};
  EXPECT_EQ(tabStateJson(config),
            "{\"selectedIndex\":1,\"tabInfoList\":[{\"id\":-1,\"name\":\"Ho\\\"me\\\\\",\"url\":\"u\"},"
            "{\"id\":42,\"name\":\"Design\\t\\u0001 \xC3\xA9\",\"url\":\"v\"}]}");
  EXPECT_EQ(tabStateJson(TabConfig{}), "{\"selectedIndex\":0,\"tabInfoList\":[]}");
  EXPECT_EQ(tabConfigFileText(TabConfig{}), "{\r\n  \"selectedIndex\": 0,\r\n  \"tabInfoList\": []\r\n}");
}

TEST(TabConfigTest, InvalidUtf8IsWrittenAsReplacementCharacter) {
  TabConfig config{0, {{7, "https://x/\xFF", "a\xC3"}}};
  std::string json = tabStateJson(config);
  EXPECT_NE(json.find("https://x/\xEF\xBF\xBD"), std::string::npos) << json;
  EXPECT_NE(json.find("\"a\xEF\xBF\xBD\""), std::string::npos) << json;
  TabConfig back = parseTabConfig(json);
  ASSERT_EQ(back.tabInfoList.size(), 1u);
  EXPECT_EQ(back.tabInfoList[0].name, "a\xEF\xBF\xBD");
}

TEST(TabConfigTest, ReaderShapes) {
  struct Case {
    const char* text;
    int selected;
    size_t tabs;
  };
  const Case cases[] = {
      {"{}", 0, 0},
      {"[]", 0, 0},
      {"", 0, 0},
      {"{\"selectedIndex\":7,\"tabInfoList\":[{\"id\":1,\"url\":\"a\",\"name\":\"b\"},"
       "{\"id\":2,\"url\":\"c\",\"name\":\"d\"}]}",
       7, 2},
      {"{\"selectedIndex\":true,\"tabInfoList\":[{\"id\":3.9,\"url\":\"a\",\"name\":\"b\"}]}", 1, 1},
      {"{\"selectedIndex\":1.5,\"tabInfoList\":[],\"extra\":1}", 1, 0},
      // Missing name, wrong types, trailing text, comments: the start value.
      {"{\"selectedIndex\":0,\"tabInfoList\":[{\"id\":1,\"url\":\"a\"}]}", 0, 0},
      {"{\"selectedIndex\":\"0\",\"tabInfoList\":[]}", 0, 0},
      {"{\"selectedIndex\":0,\"tabInfoList\":{}}", 0, 0},
      {"{\"selectedIndex\":0,\"tabInfoList\":[{\"id\":\"1\",\"url\":\"a\",\"name\":\"b\"}]}", 0, 0},
      {"{\"selectedIndex\":0,\"tabInfoList\":[1]}", 0, 0},
      {"{\"selectedIndex\":0,\"tabInfoList\":[]} x", 0, 0},
      {"/* c */{\"selectedIndex\":0,\"tabInfoList\":[]}", 0, 0},
      {"{\"selectedIndex\":1e300,\"tabInfoList\":[{\"id\":-1e300,\"url\":\"a\",\"name\":\"b\"}]}", 2147483647,
       1},
  };
  for (const Case& c : cases) {
    TabConfig config = parseTabConfig(c.text);
    EXPECT_EQ(config.selectedIndex, c.selected) << c.text;
    EXPECT_EQ(config.tabInfoList.size(), c.tabs) << c.text;
  }
  EXPECT_EQ(
      parseTabConfig("{\"selectedIndex\":0,\"tabInfoList\":[{\"id\":3.9,\"url\":\"a\",\"name\":\"b\"}]}")
          .tabInfoList[0]
          .id,
      3);
}

TEST(TabConfigTest, QuotedNameRoundTripsAndMissingFileGivesStartValue) {
  test::ScopedAppData appData;
  std::string path = appData.dir() + "/t.json";
  TabConfig config{0, {{-1, "h", "say \"hi\""}}};
  ASSERT_TRUE(writeTabConfig(config, path));
  EXPECT_NE(test::readFile(path).find("say \\\"hi\\\""), std::string::npos);
  EXPECT_EQ(loadTabConfig(path).tabInfoList.at(0).name, "say \"hi\"");
  EXPECT_TRUE(loadTabConfig(appData.dir() + "/none.json").tabInfoList.empty());
  EXPECT_FALSE(writeTabConfig(config, appData.dir() + "/missing/dir/t.json"));
  EXPECT_EQ(tabConfigPath(), appData.dir() + "/tovra_windows_tests/corvane.localhost/tabConfig.json");
}

}  // namespace
}  // namespace tovra
