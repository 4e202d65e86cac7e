#include "frontend/desktop/src/app/file_storage_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "nlohmann/json.hpp"

namespace tovra {
namespace {

namespace fs = std::filesystem;
constexpr auto kStd = StorageAccess::kStandard;
constexpr auto kPriv = StorageAccess::kPrivileged;

class FileStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("filestorage-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    store_ = std::make_unique<KeyValueFileStore>(dir_.string(), 60000);
    handler_ = std::make_unique<FileStorageHandler>(store_.get());
  }
  void TearDown() override {
    handler_.reset();
    store_.reset();
    fs::remove_all(dir_);
  }
  std::string req(const nlohmann::json& j, StorageAccess a = kStd) {
    return handler_->handleRequest(j.dump(), a);
  }
  static nlohmann::json file(nlohmann::json j) {
    j["fileName"] = kWebStorageFileName;
    return j;
  }
  fs::path dir_;
  std::unique_ptr<KeyValueFileStore> store_;
  std::unique_ptr<FileStorageHandler> handler_;
};

TEST(FileStorageNames, FileNameRule) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"web_local_storage.json", true},
      {"other.json", true},
      {"a/b", false},
      {"a\\b", false},
      {"a b", false},
      {".hidden", false},
      {"trail.", false},
      {"con.json", false},
      {"CON", false},
      {"com1.txt", false},
      {"LPT9.x", false},
      {"com0.txt", true},
      {"console.txt", true},
      {"", false},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"-x", false},
      {"\xC3\xA9.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileStorageHandler::isValidFileName(c.name), c.valid) << c.name;
}

TEST_F(FileStorageTest, RequestResults) {
  struct Case {
    std::string request;  // raw text
    StorageAccess access;
    std::string result;
  };
  auto j = [](nlohmann::json v) { return v.dump(); };
  const std::string F = kWebStorageFileName;
  const Case cases[] = {
      {"[1,2]", kStd, "Parse error"},
      {"{not json", kStd, "Parse error"},
      {j({{"function", 1}, {"fileName", F}}), kStd, "Invalid request"},
      {j({{"function", "readFile"}}), kStd, "Invalid request"},
      {j({{"function", "readFile"}, {"fileName", "../x"}}), kStd, "Invalid file name"},
      {j({{"function", "readFile"}, {"fileName", "com0.txt"}}), kStd, "Access denied"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", {{"authToken", "t"}}}}), kStd,
       "Access denied"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", {{"authToken", "t"}}}}), kPriv, "success"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", "x"}}), kStd, "Invalid content"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", {{"org", 1}}}}), kStd, "Invalid content"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", {{"org", "a"}, {"team", "b\nc"}}}}), kStd,
       "Invalid content"},
      {j({{"function", "saveFile"}, {"fileName", F}, {"content", nlohmann::json::object()}}), kStd,
       "success"},
      {j({{"function", "readFile"}, {"fileName", F}, {"key", 3}}), kStd, "Invalid key"},
      {j({{"function", "readFile"}, {"fileName", F}, {"key", "user"}}), kStd, "Access denied"},
      {j({{"function", "readFile"}, {"fileName", F}, {"key", "themeMode"}}), kStd, "{\"themeMode\":\"\"}"},
      {j({{"function", "removeItem"}, {"fileName", F}}), kStd, "Invalid key"},
      {j({{"function", "removeItem"}, {"fileName", F}, {"key", ""}}), kStd, "Missing key"},
      {j({{"function", "removeItem"}, {"fileName", F}, {"key", "user"}}), kStd, "Access denied"},
      {j({{"function", "removeItem"}, {"fileName", F}, {"key", "org"}}), kStd, "failed"},
      {j({{"function", "removeItems"}, {"fileName", F}, {"keys", "org"}}), kStd, "Invalid keys array"},
      {j({{"function", "removeItems"}, {"fileName", F}, {"keys", {"org", 2}}}), kStd, "Invalid keys array"},
      {j({{"function", "removeItems"}, {"fileName", F}, {"keys", {"org", "user"}}}), kStd, "Access denied"},
      {j({{"function", "removeItems"}, {"fileName", F}, {"keys", nlohmann::json::array()}}), kStd, "success"},
      {j({{"function", "drop"}, {"fileName", F}}), kStd, "Unknown function: drop"},
  };
  for (const auto& c : cases) EXPECT_EQ(handler_->handleRequest(c.request, c.access), c.result) << c.request;
  // The refused mixed save stored neither member.
  EXPECT_EQ(store_->readValue(kWebStorageFileName, "org"), "");
}

TEST_F(FileStorageTest, ReadAllFiltersByLevelAndRepairsText) {
  store_->save(kWebStorageFileName, {{"themeMode", "dark"},
                                     {"user", "{\"id\":1}"},
                                     {"authToken", "tok"},
                                     {"stray", "x"},
                                     {"org", "bad\xFFutf8"}});
  auto standard = nlohmann::json::parse(req(file({{"function", "readFile"}})));
  EXPECT_EQ(standard, nlohmann::json({{"themeMode", "dark"}, {"org", "bad\xEF\xBF\xBDutf8"}}));
  auto privileged = nlohmann::json::parse(req(file({{"function", "readFile"}}), kPriv));
  EXPECT_EQ(privileged.size(), 4u);
  EXPECT_EQ(privileged["authToken"], "tok");
  EXPECT_EQ(FileStorageHandler::contentJson({{"b", "\"\\\x01"}, {"a", "\xC3\xA9"}}, kStd), "{}");
  EXPECT_EQ(FileStorageHandler::contentJson({{"team", "\"\\\x01"}, {"org", "\xC3\xA9"}}, kStd),
            "{\"org\":\"\xC3\xA9\",\"team\":\"\\\"\\\\\\u0001\"}");
}

TEST_F(FileStorageTest, ListenersReceiveTheWholeFileAtTheirLevel) {
  auto* pageA = reinterpret_cast<TovraWebView*>(0x10);
  auto* pageB = reinterpret_cast<TovraWebView*>(0x20);
  std::vector<std::tuple<TovraWebView*, std::string, StorageAccess>> seen;
  handler_->setUpdateNotifier([&](TovraWebView* v, const std::string&, const std::string& content,
                                  StorageAccess a) { seen.emplace_back(v, content, a); });
  handler_->addListener(kWebStorageFileName, pageA, kStd, nullptr);
  handler_->addListener(kWebStorageFileName, pageB, kPriv, [] { return true; });
  handler_->addListener(kWebStorageFileName, pageB, kStd, [] { return false; });
  handler_->addListener(kWebStorageFileName, pageA, kPriv, nullptr);  // ignored: no predicate
  handler_->addListener("other.json", pageA, kStd, nullptr);          // ignored: other file

  store_->save(kWebStorageFileName, {{"user", "u"}});
  EXPECT_EQ(req(file({{"function", "saveFile"}, {"content", {{"themeMode", "dark"}}}})), "success");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(pageA, std::string("{\"themeMode\":\"dark\"}"), kStd));
  EXPECT_EQ(seen[1], std::make_tuple(pageB, std::string("{\"themeMode\":\"dark\",\"user\":\"u\"}"), kPriv));

  seen.clear();
  EXPECT_EQ(req(file({{"function", "removeItem"}, {"key", "org"}})), "failed");
  EXPECT_TRUE(seen.empty());

  // A listener that removes another page's registration while being notified.
  handler_->setUpdateNotifier(
      [&](TovraWebView* v, const std::string&, const std::string& c, StorageAccess a) {
        seen.emplace_back(v, c, a);
        handler_->removeListeners(pageB);
      });
  EXPECT_EQ(req(file({{"function", "removeItem"}, {"key", "themeMode"}})), "success");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<0>(seen[0]), pageA);

  handler_->clear();
  seen.clear();
  EXPECT_EQ(req(file({{"function", "saveFile"}, {"content", {{"org", "o"}}}})), "success");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace tovra
