#include "frontend/desktop/src/app/sentry_wrapper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "deps/crashreport/src/sentry.h"
#include "nlohmann/json.hpp"

namespace tovra {
namespace {

namespace fs = std::filesystem;

nlohmann::json scope() {
  return nlohmann::json::parse(crashreport_scope_json());
}

TEST(SentryWrapper, UserFromJson) {
  struct Case {
    std::string json;
    nlohmann::json user;  // expected user afterwards
  };
  auto& w = SentryWrapper::instance();
  w.setUser("start", "s", "");
  const nlohmann::json start = {{"id", "start"}, {"username", "s"}};
  const Case cases[] = {
      {R"({"id":42,"nickname":"","username":"ann","email":""})", {{"id", "42"}, {"username", "ann"}}},
      {R"({"id":42.9,"nickname":"nick","email":"a@b"})",
       {{"id", "42"}, {"username", "nick"}, {"email", "a@b"}}},
      {R"({"id":"u-1","nickname":7,"username":"bob"})", {{"id", "u-1"}, {"username", "bob"}}},
      {R"({"id":18446744073709551615})", {{"id", "18446744073709551615"}, {"username", ""}}},
      {R"({"id":-3,"email":5})", {{"id", "-3"}, {"username", ""}}},
      {R"({"id":true})", start},
      {R"({"id":null})", start},
      {R"({"id":""})", start},
      {R"({"username":"x"})", start},
      {R"([1])", start},
      {"not json", start},
      {"", start},
  };
  for (const auto& c : cases) {
    w.setUser("start", "s", "");
    w.setUserFromJson(c.json);
    EXPECT_EQ(scope()["user"], c.user) << c.json;
  }
}

TEST(SentryWrapper, TabContext) {
  auto& w = SentryWrapper::instance();
  w.setTabContext({1, {"u0", "u1", "u2"}});
  EXPECT_EQ(scope()["contexts"]["open_tabs"],
            (nlohmann::json{
                {"tab_count", 3}, {"tab_0", "u0"}, {"tab_1", "u1"}, {"tab_2", "u2"}, {"current_url", "u1"}}));
  w.setTabContext({-1, {"a"}});
  EXPECT_EQ(scope()["contexts"]["open_tabs"], (nlohmann::json{{"tab_count", 1}, {"tab_0", "a"}}));
  w.setTabContext({0, {}});
  EXPECT_EQ(scope()["contexts"]["open_tabs"], (nlohmann::json{{"tab_count", 0}}));
}

// A child that crashes leaves a dump below BREAKPAD_DUMP_LOCATION; the browser turns it into an
// event of its local database.
TEST(SentryWrapper, CrashedChildDumpBecomesAnEvent) {
  fs::path dir = fs::temp_directory_path() / ("crashreport-" + std::to_string(getpid()));
  fs::path dumps = dir / "sentry-renderer";
  fs::create_directories(dumps);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kDumpLocationEnv, dumps.c_str(), 1);
    if (!crashreport_install_from_environment()) _exit(3);
    raise(SIGSEGV);
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dumps / "reports"))
    if (e.path().extension() == ".dmp") found.push_back(e.path());
  ASSERT_EQ(found.size(), 1u);
  std::ifstream in(found[0]);
  std::string first, signalLine;
  std::getline(in, first);
  std::getline(in, signalLine);
  EXPECT_EQ(first, "TOVRADMP 1");
  EXPECT_EQ(signalLine, "signal " + std::to_string(SIGSEGV));

  auto& w = SentryWrapper::instance();
  EXPECT_EQ(w.captureMinidump(found[0].string()), "00000000-0000-0000-0000-000000000000");  // not started
  w.init((dir / "sentry").string());
  ASSERT_EQ(w.start(), 0);
  auto options = nlohmann::json::parse(crashreport_options_json());
  EXPECT_EQ(options["release"], "tovra@2.32.10");
  EXPECT_EQ(options["wait_for_upload"], 1);
  EXPECT_EQ(options["debug"], 0);
  EXPECT_TRUE(options["dsn"].get<std::string>().ends_with("/45"));
  w.setUser("7", "ann", "");
  std::string id = w.captureMinidump(found[0].string());
  ASSERT_EQ(id.size(), 36u);
  EXPECT_NE(id, "00000000-0000-0000-0000-000000000000");
  std::ifstream event(dir / "sentry" / "events" / (id + ".json"));
  auto e = nlohmann::json::parse(event);
  EXPECT_EQ(e["event_id"], id);
  EXPECT_EQ(e["user"]["id"], "7");
  EXPECT_TRUE(fs::exists(dir / "sentry" / "events" / (id + ".dmp")));
  EXPECT_EQ(w.captureMinidump((dir / "missing.dmp").string()), "00000000-0000-0000-0000-000000000000");
  sentry_close();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tovra
