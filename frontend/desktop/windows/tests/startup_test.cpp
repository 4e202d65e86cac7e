#include "startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "windows_test_support.h"

namespace tovra {
namespace {

TEST(StartupTest, ParentPidSwitch) {
  EXPECT_EQ(parentPidOf("--x"), std::nullopt);
  EXPECT_EQ(parentPidOf("--parent-pid=123abc --y"), 123u);
  EXPECT_EQ(parentPidOf("a --PARENT-PID=  42"), 42u);
  EXPECT_EQ(parentPidOf("--parent-pid=4294967295"), 4294967295u);
  EXPECT_THROW(parentPidOf("--parent-pid="), std::invalid_argument);
  EXPECT_THROW(parentPidOf("--parent-pid=x1"), std::invalid_argument);
  EXPECT_THROW(parentPidOf("--parent-pid=4294967296"), std::out_of_range);
  // A process that cannot be opened means no wait.
  EXPECT_FALSE(waitForProcessExit(0x7FFFFFF0u, 10000));
}

TEST(StartupTest, LocaleAndUserAgent) {
  struct Case {
    const char* locale;
    const char* acceptLanguage;
  };
  const Case cases[] = {{"en-US", "en-US"},
                        {"en-GB", "en-GB"},
                        {"de-DE", "de-DE,en-US;q=0.9,en;q=0.8"},
                        {"zh-CN", "zh-CN,en-US;q=0.9,en;q=0.8"},
                        {"e", "e,en-US;q=0.9,en;q=0.8"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(acceptLanguageFor(c.locale), c.acceptLanguage) << c.locale;
  EXPECT_EQ(
      userAgentFor("2.33.0"),
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/144.0.0.0 "
      "Safari/537.36 TovraDesktop/2.33.0");
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(userLocaleName(), "de-DE");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(userLocaleName(), "");
  ::unsetenv("LC_ALL");
}

TEST(StartupTest, StartupTaskFailuresAreContained) {
  int ran = 0;
  runStartupTask("a", [&] { ++ran; });
  runStartupTask("b", [&] {
    ++ran;
    throw std::runtime_error("boom");
  });
  runStartupTask("c", [&] {
    ++ran;
    throw 7;
  });
  EXPECT_EQ(ran, 3);
}

TEST(StartupTest, MarkerIsConsumedAndCacheCleared) {
  test::ScopedAppData appData;
  std::string root = appData.dir() + "/root";
  test::writeFile(root + "/cache/file", "x");
  EXPECT_FALSE(clearCacheIfRequested("--other", root));
  EXPECT_TRUE(std::filesystem::exists(root + "/cache/file"));
  test::writeFile(root + "/clear_cache_on_launch", "");
  EXPECT_TRUE(clearCacheIfRequested("", root));
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_FALSE(clearCacheIfRequested("--clear-cache", ""));
}

}  // namespace
}  // namespace tovra
