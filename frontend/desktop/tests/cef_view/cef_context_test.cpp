#include "cef_view/global/cef_context.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/cef/src/cef_main.h"
#include "platform/cef/src/cef_task.h"
#include "test_support.h"

extern char** environ;

namespace cefview {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

constexpr const char* kRoleRecordEnv = "TOVRA_CEFVIEW_ROLE_RECORD";

// Writes each callback it receives as "<name>:<callback>" to a shared list.
class RoleDelegate : public CefViewAppDelegateInterface {
 public:
  RoleDelegate(std::string name, std::vector<std::string>* out, bool registersScheme = false)
      : name_(std::move(name)), out_(out), registersScheme_(registersScheme) {}
  void onBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine>) override {
    out_->push_back(name_ + ":cmdline:" + type.ToString());
  }
  void onRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override {
    out_->push_back(name_ + ":schemes");
    if (registersScheme_) {
      registrar->AddCustomScheme("velquin", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_FETCH_ENABLED);
    }
  }
  void onContextInitialized() override { out_->push_back(name_ + ":context"); }
  void onWebKitInitialized() override { out_->push_back(name_ + ":webkit"); }

 private:
  std::string name_;
  std::vector<std::string>* out_;
  bool registersScheme_;
};

// A copy of this executable started with a "type" switch and kRoleRecordEnv runs here, before
// the test runner: it starts CEF in that role, writes what happened and exits with the result.
const bool kRoleChild = [] {
  const char* record = std::getenv(kRoleRecordEnv);
  if (!record || !*record) return false;
  std::vector<std::string> calls;
  auto browser = std::make_shared<RoleDelegate>("browser", &calls);
  auto renderer = std::make_shared<RoleDelegate>("renderer", &calls);
  auto common = std::make_shared<RoleDelegate>("common", &calls, true);
  CefViewConfig config;
  std::string dir = fs::path(record).parent_path().string();
  config.cachePath = dir + "/cache";
  config.logFile = dir + "/child.log";
  int32_t result = CefContext::instance().initialize(config, browser, renderer, common);
  std::ofstream out(record);
  out << "role=" << CefContext::processType() << "\n";
  out << "result=" << result << "\n";
  out << "velquin=" << cef::customSchemeOptions("velquin") << "\n";
  std::sort(calls.begin(), calls.end());
  for (const std::string& c : calls) out << c << "\n";
  out.close();
  std::_Exit(result >= 0 ? result : 100 - result);
}();

struct ChildRun {
  int exitCode = -1;
  std::string record;
};

ChildRun runRole(const ScratchDir& dir, const std::string& typeSwitch) {
  std::string recordPath = dir / "record.txt";
  std::string env = std::string(kRoleRecordEnv) + "=" + recordPath;
  std::vector<std::string> envStrings{env};
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argStrings{program, "--lang=de", typeSwitch};
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  ChildRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.record = testing::readFile(recordPath);
  return run;
}

TEST(CefContextTest, SubProcessRolesGetTheirDelegatesAndEndWithTheirExitCode) {
  struct Case {
    std::string typeSwitch;
    int exitCode;
    std::string record;
  };
  const std::string scheme =
      "velquin=" + std::to_string(CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_FETCH_ENABLED);
  const Case cases[] = {
      {"--type=renderer", 0,
       "role=renderer\nresult=0\n" + scheme +
           "\ncommon:cmdline:renderer\ncommon:schemes\ncommon:webkit\n"
           "renderer:cmdline:renderer\nrenderer:schemes\nrenderer:webkit\n"},
      {"--type=gpu-process", 0,
       "role=gpu-process\nresult=0\n" + scheme + "\ncommon:cmdline:gpu-process\ncommon:schemes\n"},
      {"--type=utility", 0,
       "role=utility\nresult=0\n" + scheme + "\ncommon:cmdline:utility\ncommon:schemes\n"},
      // An empty role is no sub-process: CEF starts as in the browser, with only the common delegate.
      {"--type=", 101, "role=\nresult=-1\n" + scheme + "\ncommon:cmdline:\ncommon:context\ncommon:schemes\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ChildRun run = runRole(dir, c.typeSwitch);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.typeSwitch;
    EXPECT_EQ(run.record, c.record) << c.typeSwitch;
  }
}

class BrowserContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CefContext::instance().shutdown();
    cef::resetLogDestination();
  }
  ScratchDir dir_;
};

TEST_F(BrowserContextTest, SettingsFollowTheConfiguration) {
  ASSERT_EQ(CefContext::processType(), "browser");
  struct Case {
    std::string userAgent;
    std::string userAgentProduct;
    std::string expectUserAgent;
    std::string expectProduct;
  };
  const Case cases[] = {
      {"Agent/1", "Product/2", "Agent/1", ""},
      {"", "Product/2", "", "Product/2"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    auto browser = std::make_shared<RoleDelegate>("browser", &calls);
    auto renderer = std::make_shared<RoleDelegate>("renderer", &calls);
    CefViewConfig config;
    config.cachePath = dir_ / "cache";
    config.userAgent = c.userAgent;
    config.userAgentProduct = c.userAgentProduct;
    config.locale = "de-DE";
    config.acceptLanguageList = "de-DE,en-US;q=0.9,en;q=0.8";
    config.cookieableSchemesList = "";
    config.remoteDebuggingPort = 9222;
    config.backgroundColor = 0;
    ASSERT_EQ(CefContext::instance().initialize(config, browser, renderer, nullptr),
              CefContext::kBrowserInitialized);
    CefSettings s = cef::initializedSettings();
    EXPECT_EQ(s.user_agent.ToString(), c.expectUserAgent);
    EXPECT_EQ(s.user_agent_product.ToString(), c.expectProduct);
    EXPECT_EQ(s.cache_path.ToString(), dir_ / "cache");
    EXPECT_EQ(s.log_file.ToString(), dir_ / "cache/cef.log");
    EXPECT_EQ(s.locale.ToString(), "de-DE");
    EXPECT_EQ(s.accept_language_list.ToString(), "");
    EXPECT_EQ(s.cookieable_schemes_list.ToString(), "");
    EXPECT_EQ(s.remote_debugging_port, 9222);
    EXPECT_EQ(s.background_color, 0u);
    EXPECT_TRUE(s.windowless_rendering_enabled);
    EXPECT_TRUE(s.no_sandbox);
    EXPECT_FALSE(s.multi_threaded_message_loop);
    EXPECT_EQ(s.log_severity, LOGSEVERITY_INFO);
    EXPECT_TRUE(s.resources_dir_path.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"browser:cmdline:", "browser:schemes", "browser:context"}));
    EXPECT_TRUE(fs::is_directory(dir_ / "cache"));
    CefContext::instance().shutdown();
    EXPECT_NE(testing::readFile(dir_ / "cache/cef.log").find("CefView initialized successfully"),
              std::string::npos);
  }
}

TEST_F(BrowserContextTest, PreviousLogMovesToOldAndFailuresAreLogged) {
  std::string logPath = dir_ / "tovra.log";
  testing::writeFile(logPath, "previous run\n");
  testing::writeFile(logPath + ".old", "run before that\n");
  CefViewConfig config;
  config.cachePath = dir_ / "cache";
  config.logFile = logPath;
  ASSERT_EQ(CefContext::instance().initialize(config, nullptr, nullptr, nullptr),
            CefContext::kBrowserInitialized);
  EXPECT_EQ(testing::readFile(logPath + ".old"), "previous run\n");
  std::string log = testing::readFile(logPath);
  EXPECT_NE(log.find(":INFO:cef_context.cpp("), std::string::npos) << log;
  EXPECT_NE(log.find("] CefView initialized successfully\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("previous run"), std::string::npos);

  // A second start while CEF runs fails with CEF's exit code; the log is not rotated again
  // by a failed start's settings, since the path is the same file CEF still writes to.
  EXPECT_EQ(CefContext::instance().initialize(config, nullptr, nullptr, nullptr),
            CefContext::kBrowserInitializeFailed);
  log = testing::readFile(logPath) + testing::readFile(logPath + ".old");
  EXPECT_NE(log.find(":ERROR:cef_context.cpp("), std::string::npos) << log;
  EXPECT_NE(log.find("CefInitialize failed! exitCode=" + std::to_string(CEF_RESULT_CODE_ALREADY_INITIALIZED)),
            std::string::npos)
      << log;
}

TEST_F(BrowserContextTest, LogPathNamingADirectoryIsNotRotated) {
  fs::create_directories(dir_ / "logdir");
  CefViewConfig config;
  config.cachePath = dir_ / "cache";
  config.logFile = dir_ / "logdir";
  ASSERT_EQ(CefContext::instance().initialize(config, nullptr, nullptr, nullptr),
            CefContext::kBrowserInitialized);
  EXPECT_TRUE(fs::is_directory(dir_ / "logdir"));
  EXPECT_FALSE(fs::exists(dir_ / "logdir.old"));
  EXPECT_EQ(cef::initializedSettings().log_file.ToString(), dir_ / "logdir");
}

TEST_F(BrowserContextTest, DefaultPathsLieInTheWorkingDirectory) {
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  CefViewConfig config;
  int32_t result = CefContext::instance().initialize(config, nullptr, nullptr, nullptr);
  fs::current_path(previous);
  ASSERT_EQ(result, CefContext::kBrowserInitialized);
  CefSettings s = cef::initializedSettings();
  EXPECT_EQ(s.cache_path.ToString(), dir_ / "cache");
  EXPECT_EQ(s.log_file.ToString(), dir_ / "cef.log");
  EXPECT_NE(testing::readFile(dir_ / "cef.log").find("CefView initialized successfully"), std::string::npos);
}

TEST_F(BrowserContextTest, MessageLoopRunsTasksUntilAskedToQuit) {
  CefViewConfig config;
  config.cachePath = dir_ / "cache";
  config.logFile = dir_ / "tovra.log";
  CefContext& context = CefContext::instance();
  ASSERT_EQ(context.initialize(config, nullptr, nullptr, nullptr), CefContext::kBrowserInitialized);

  // Before the loop runs, a quit request does nothing.
  context.quitMessageLoop();
  EXPECT_FALSE(context.messageLoopRunning());

  std::vector<std::string> order;
  std::atomic<bool> fromThreadRan{false};
  bool runningInside = false;
  CefPostDelayedTask(
      TID_UI, [&] { order.push_back("late"); }, 30);
  CefPostDelayedTask(
      TID_UI, [&] { order.push_back("early"); }, 5);
  CefPostTask(TID_UI, [&] {
    order.push_back("now");
    runningInside = context.messageLoopRunning() && CefCurrentlyOn(TID_UI);
  });
  std::thread other([&] {
    CefPostDelayedTask(
        TID_UI, [&] { fromThreadRan = true; }, 10);
    cef::wakeMessageLoop();
  });
  CefPostDelayedTask(
      TID_UI,
      [&] {
        order.push_back("quit");
        context.quitMessageLoop();
        context.quitMessageLoop();
      },
      60);
  CefPostDelayedTask(
      TID_UI, [&] { order.push_back("after quit"); }, 61);
  context.runMessageLoop();
  other.join();
  EXPECT_FALSE(context.messageLoopRunning());
  EXPECT_TRUE(runningInside);
  EXPECT_TRUE(fromThreadRan);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late", "quit"}));

  // A quit after the loop has returned does not end the next run early.
  context.quitMessageLoop();
  CefPostDelayedTask(
      TID_UI, [&] { context.quitMessageLoop(); }, 20);
  context.runMessageLoop();
  EXPECT_EQ(order.back(), "after quit");
}

TEST_F(BrowserContextTest, MultiThreadedLoopIsLeftToCef) {
  CefViewConfig config;
  config.multiThreadedMessageLoop = true;
  config.cachePath = dir_ / "cache";
  config.logFile = dir_ / "tovra.log";
  CefContext& context = CefContext::instance();
  ASSERT_EQ(context.initialize(config, nullptr, nullptr, nullptr), CefContext::kBrowserInitialized);
  EXPECT_TRUE(cef::initializedSettings().multi_threaded_message_loop);
  context.runMessageLoop();  // returns at once
  EXPECT_FALSE(context.messageLoopRunning());
  context.quitMessageLoop();
}

}  // namespace
}  // namespace cefview
