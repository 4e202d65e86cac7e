#include "frontend/desktop/src/app/browser_app_delegate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/app_hosts.h"
#include "platform/cef/src/cef_origin_whitelist.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {
namespace {

constexpr const char* kCode = "Hq7mRt2WpLc9NvXe4BsJd6GkYa8UfM3z";

CefRefPtr<CefCommandLine> commandLine(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tovra"};
  for (const auto& a : args) argv.push_back(a.c_str());
  auto line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return line;
}

TEST(BrowserAppDelegate, PerformanceModeGate) {
  struct Case {
    std::vector<std::string> args;
    const char* code;  // null: variable absent
    std::string traceDir;
    int port;
    bool requested;
  };
  const std::string lower = "hq7mRt2WpLc9NvXe4BsJd6GkYa8UfM3z";
  const std::string shorter = std::string(kCode).substr(1);
  const std::string longer = std::string(kCode) + "A";
  const Case cases[] = {
      {{"--enable-perf=/tmp/traces"}, kCode, "/tmp/traces", 19500, true},
      {{"--enable-perf=/tmp/traces", "--remote-debugging-port=9333"}, kCode, "/tmp/traces", 9333, true},
      {{"--enable-perf=/tmp/t", "--remote-debugging-port=80"}, kCode, "", 0, true},
      {{"--enable-perf=/tmp/t", "--remote-debugging-port=70000"}, kCode, "", 0, true},
      {{"--enable-perf=/tmp/t", "--remote-debugging-port=12ab"}, kCode, "", 0, true},
      {{"--enable-perf=/tmp/t", "--remote-debugging-port=-5"}, kCode, "", 0, true},
      {{"--enable-perf=/tmp/t", "--remote-debugging-port=+2000"}, kCode, "", 0, true},
      {{"--enable-perf=/tmp/t"}, lower.c_str(), "", 0, true},
      {{"--enable-perf=/tmp/t"}, shorter.c_str(), "", 0, true},
      {{"--enable-perf=/tmp/t"}, longer.c_str(), "", 0, true},
      {{"--enable-perf=/tmp/t"}, nullptr, "", 0, true},
      {{"--enable-perf"}, kCode, "", 0, false},
      {{"--remote-debugging-port=9222"}, kCode, "", 0, false},
  };
  for (const auto& c : cases) {
    if (c.code)
      setenv(kPerfAccessCodeEnv, c.code, 1);
    else
      unsetenv(kPerfAccessCodeEnv);
    BrowserAppDelegate delegate;
    const StartupOptions& o = delegate.readStartupOptions(commandLine(c.args));
    EXPECT_EQ(o.perfTraceDir, c.traceDir) << c.args[0];
    EXPECT_EQ(o.remoteDebuggingPort, c.port) << c.args.back();
    EXPECT_EQ(o.perfRequested, c.requested) << c.args[0];
    // With the switch the code is taken out of the environment; without it, it is left alone.
    EXPECT_EQ(getenv(kPerfAccessCodeEnv) != nullptr, c.code && !c.requested) << c.args[0];
    EXPECT_EQ(perfSummaryLine(o).find(kCode), std::string::npos);
  }
  unsetenv(kPerfAccessCodeEnv);
}

TEST(BrowserAppDelegate, SwitchesOfBrowserAndChildren) {
  for (bool fallback : {false, true}) {
    setWebFallbackMode(fallback);
    BrowserAppDelegate denied;
    unsetenv(kPerfAccessCodeEnv);
    auto browserLine =
        commandLine({"--remote-debugging-port=9222", "--remote-debugging-pipe", "--enable-perf=/x"});
    denied.readStartupOptions(browserLine);
    denied.onBeforeCommandLineProcessing("", browserLine);
    EXPECT_FALSE(browserLine->HasSwitch("remote-debugging-port"));
    EXPECT_FALSE(browserLine->HasSwitch("remote-debugging-pipe"));
    EXPECT_TRUE(browserLine->HasSwitch("use-mock-keychain"));
    EXPECT_EQ(browserLine->GetSwitchValue("log-file-encoding").ToString(), "utf-8");
    std::string features = browserLine->GetSwitchValue("disable-features").ToString();
    EXPECT_EQ(features.find("CrossOriginOpenerPolicy") != std::string::npos, !fallback);
    EXPECT_NE(features.find("LocalNetworkAccessChecks"), std::string::npos);

    auto child = commandLine({"--type=renderer"});
    denied.onBeforeChildProcessLaunch(child);
    EXPECT_FALSE(child->HasSwitch("enable-perf"));

    CefClearCrossOriginWhitelist();
    denied.onContextInitialized();
    auto list = cef::crossOriginWhitelist();
    ASSERT_EQ(list.size(), fallback ? 0u : 1u);
    if (!fallback) {
      EXPECT_EQ(list[0].sourceOrigin, "velquin://localhost");
      EXPECT_EQ(list[0].targetProtocol, "https");
      EXPECT_EQ(list[0].targetDomain, hosts::kWeb);
      EXPECT_FALSE(list[0].allowTargetSubdomains);
    }
  }
  setWebFallbackMode(false);

  setenv(kPerfAccessCodeEnv, kCode, 1);
  BrowserAppDelegate granted;
  auto line = commandLine({"--enable-perf=/tmp/tr", "--remote-debugging-port=9333"});
  granted.readStartupOptions(line);
  granted.onBeforeCommandLineProcessing("", line);
  EXPECT_EQ(line->GetSwitchValue("remote-debugging-port").ToString(), "9333");
  auto child = commandLine({"--type=gpu-process"});
  granted.onBeforeChildProcessLaunch(child);
  EXPECT_EQ(child->GetSwitchValue("enable-perf").ToString(), "/tmp/tr");
  EXPECT_EQ(child->GetCommandLineString().ToString().find(kCode), std::string::npos);
  EXPECT_EQ(perfSummaryLine(granted.startupOptions()), "[Perf] enabled=1 cdp_port=9333 trace_dir=/tmp/tr");
}

class AppConfigFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("appconfig-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    setenv(platform::kLocalAppDataEnv, root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(platform::kLocalAppDataEnv);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(AppConfigFolders, RootsAndLastExportFolder) {
  std::string cache = AppConfig::cacheRootDir();
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(std::filesystem::path(cache).parent_path(), root_);
  EXPECT_EQ(AppConfig::dataRootDir(), cache + "/" + hosts::kWeb);
  EXPECT_TRUE(std::filesystem::is_directory(AppConfig::dataRootDir()));
  EXPECT_EQ(AppConfig::webBaseUrl(), std::string("https://") + hosts::kWeb);
  EXPECT_EQ(AppConfig::resourceOrigin(), "velquin://localhost");

  EXPECT_EQ(AppConfig::loadLastExportDir(), "");
  std::string folder = (root_ / "exports").string();
  std::filesystem::create_directories(folder);
  AppConfig::saveLastExportDir(folder);
  EXPECT_EQ(AppConfig::loadLastExportDir(), folder);
  std::ofstream(AppConfig::lastExportDirFile()) << folder << "\r\nmore";
  EXPECT_EQ(AppConfig::loadLastExportDir(), "");  // the carriage return stays part of the line
  AppConfig::saveLastExportDir(folder);
  std::filesystem::remove(folder);
  EXPECT_EQ(AppConfig::loadLastExportDir(), "");

  setenv(platform::kLocalAppDataEnv, "", 1);
  EXPECT_EQ(AppConfig::cacheRootDir(), "");
  EXPECT_EQ(AppConfig::dataRootDir(), "");
  EXPECT_EQ(AppConfig::lastExportDirFile(), "");
}

TEST(AppConfig, EnvironmentAndVersion) {
  EXPECT_EQ(AppConfig::environmentName(), "production");
  EXPECT_EQ(AppConfig::environmentNameFor(hosts::kStaging), "uat");
  EXPECT_EQ(AppConfig::environmentNameFor(hosts::kTest), "test");
  EXPECT_EQ(AppConfig::environmentNameFor("nowhere.localhost"), "production");
  EXPECT_EQ(AppConfig::appVersionOf("/nonexistent/program"), "0.0.1");
  auto dir = std::filesystem::temp_directory_path() / ("appversion-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream((dir / "prog.version").string()) << "FileVersion=9\nProductVersion=3.14.1\n";
  EXPECT_EQ(AppConfig::appVersionOf((dir / "prog").string()), "3.14.1");
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(AppConfig::webDistDir().ends_with("/dist/production"));
}

}  // namespace
}  // namespace tovra
