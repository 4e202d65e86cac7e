#include "frontend/desktop/updater/src/win/native_updater.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "frontend/desktop/updater/src/win/update_alerts.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/registry.h"
#include "platform/winsparkle/src/winsparkle.h"
#include "platform/winsparkle/tests/support/test_network.h"
#include "platform/winsparkle/tests/support/update_signer.h"

namespace tovra {
namespace {

using winsparkle::testing::Answer;
using winsparkle::testing::TestNetwork;
using winsparkle::testing::UpdateSigner;

constexpr const char* kFeedUrl = "https://updates.test/linux/x86_64/TovraAppcast.xml";
const std::string kNoSignature = std::string(86, 'A') + "==";

class RecordingListener : public UpdateListener {
 public:
  void onUpdateStateChanged() override {
    states.push_back(GetUpdateState());
    windowsAtChange.push_back(UpdaterDownloadWindow() != nullptr);
  }
  void onShutdownRequested() override { ++shutdowns; }
  void onBeforeCriticalInstall() override { ++criticalInstalls; }
  std::vector<UpdateState> states;
  std::vector<bool> windowsAtChange;
  std::atomic<int> shutdowns{0};
  int criticalInstalls = 0;
};

LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

int windowsOfClass(const char* className) {
  int count = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    count += GetClassNameOf(w) == className;
  return count;
}

HWND firstOfClass(const char* className) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetClassNameOf(w) == className) return w;
  }
  return nullptr;
}

std::string staticTextOf(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetClassNameOf(child) == "STATIC") return GetWindowTextOf(child);
  }
  return {};
}

class NativeUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = winsparkle::testing::makeTempFolder();
    ASSERT_FALSE(folder_.empty());
    mkdir((folder_ + "/appdata").c_str(), 0700);
    setenv("TOVRA_LOCAL_APPDATA", (folder_ + "/appdata").c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv(kAppcastUrlEnv, kFeedUrl, 1);
    log_ = folder_ + "/tovra.log";
    cef::setLogDestination(log_, LOGSEVERITY_INFO);
    signer_ = std::make_unique<UpdateSigner>(folder_);
    ASSERT_TRUE(signer_->ok());
    network_ = std::make_unique<TestNetwork>();
    platform::VirtualDesktop::reset();
    WNDCLASS owner;
    owner.lpfnWndProc = ownerProc;
    owner.lpszClassName = "TestOwner";
    RegisterClass(&owner);
    owner_ = CreateWindowEx(0, "TestOwner", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800,
                            nullptr, nullptr);
    SetUpdateListener(&listener_);
  }
  void TearDown() override {
    CleanupNativeUpdater();
    SetUpdateListener(nullptr);
    SetUpdateGate(nullptr);
    network_.reset();
    cef::resetLogDestination();
    platform::VirtualDesktop::reset();
    unsetenv(kAppcastUrlEnv);
    unsetenv("TOVRA_LOCAL_APPDATA");
    unsetenv("TZ");
    tzset();
    winsparkle::testing::removeTree(folder_);
  }

  void init() {
    InitNativeUpdater(owner_);
    win_sparkle_set_eddsa_public_key(signer_->publicKeyBase64().c_str());
  }
  std::string marker() const { return folder_ + "/installed"; }
  // Publishes `version` with a signed installer that leaves the marker.
  void publish(const std::string& version, const std::string& attributes = "") {
    std::string script = "#!/bin/sh\necho ok > '" + marker() + "'\n";
    std::string url = "https://cdn.test/Tovra-" + version + ".run";
    network_->serve(url, Answer{200, script});
    network_->serve(
        kFeedUrl, Answer{200, "<appcast><update version=\"" + version + "\"" + attributes +
                                  "><updateToast>{\"title\":\"" + version +
                                  "\"}</updateToast><enclosure os=\"linux\" url=\"" + url + "\" length=\"" +
                                  std::to_string(script.size()) + "\" signature=\"" + signer_->sign(script) +
                                  "\"/></update></appcast>"});
  }
  // Pumps the UI thread until `done` holds (at most ten seconds).
  static bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      platform::VirtualDesktop::pumpMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool waitForMarker() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(marker()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(marker());
  }
  std::string logText() const { return winsparkle::testing::readTextFile(log_); }
  bool downloadRequested() const {
    for (const auto& url : network_->requestedUrls()) {
      if (url.find("cdn.test") != std::string::npos) return true;
    }
    return false;
  }

  std::string folder_;
  std::string log_;
  std::unique_ptr<UpdateSigner> signer_;
  std::unique_ptr<TestNetwork> network_;
  RecordingListener listener_;
  HWND owner_ = nullptr;
};

TEST_F(NativeUpdaterTest, FeedUrlAndForcedRule) {
  EXPECT_EQ(BuildAppcastUrl(), kFeedUrl);
  unsetenv(kAppcastUrlEnv);
  std::string url = BuildAppcastUrl();
  const std::string prefix = "https://update.corvane.localhost/linux/x86_64/TovraAppcast.xml?t=";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  std::string seconds = url.substr(prefix.size());
  EXPECT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NEAR(std::stoll(seconds), static_cast<long long>(time(nullptr)), 5);

  struct Case {
    bool critical;
    const char* minimum;
    const char* local;
    bool forced;
  };
  const Case cases[] = {
      {false, "2.33.0", "2.32.10", false}, {true, nullptr, "2.32.10", true},
      {true, "", "2.32.10", true},         {true, "2.33.0", "2.32.10", true},
      {true, "2.32.10", "2.32.10", false}, {true, "2.32.9", "2.32.10", false},
      {true, "2.32.10", "", true},         {true, "2.32.10.1", "2.32.10", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUpdateForced(c.critical, c.minimum, c.local), c.forced)
        << c.critical << " " << (c.minimum ? c.minimum : "null") << " " << c.local;
  }
  EXPECT_EQ(GetLocalProductVersion(), "2.32.10");
}

TEST_F(NativeUpdaterTest, NotInitialisedDoesNothing) {
  CheckForUpdates(true);
  InstallUpdateNow();
  InstallUpdateOnExit();
  CleanupNativeUpdater();
  EXPECT_EQ(GetUpdateState(), UpdateState::Idle);
  EXPECT_NE(logText().find("[Updater] CheckForUpdates: not initialized"), std::string::npos);
  EXPECT_TRUE(network_->requestedUrls().empty());
}

TEST_F(NativeUpdaterTest, AutomaticCheckDownloadsWithoutWindows) {
  publish("2.33.0");
  init();
  CheckForUpdates(false);
  EXPECT_EQ(GetUpdateState(), UpdateState::Idle) << "automatic checks do not change the state";
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  EXPECT_EQ(listener_.states,
            (std::vector<UpdateState>{UpdateState::Downloading, UpdateState::ReadyToInstall}));
  EXPECT_EQ(listener_.windowsAtChange, (std::vector<bool>{false, false}));
  EXPECT_EQ(windowsOfClass(kUpdateReadyAlertClass), 0);
  EXPECT_EQ(GetPendingVersion(), "2.33.0");
  EXPECT_EQ(GetUpdateToast(), "{\"title\":\"2.33.0\"}");
  EXPECT_FALSE(IsCriticalUpdate());
  EXPECT_NE(logText().find("[Updater] Ready to install, version=2.33.0 critical=no"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(NativeUpdaterTest, UserCheckShowsProgressThenInstallsOnce) {
  publish("2.33.0");
  init();
  CheckForUpdates(true);
  EXPECT_EQ(GetUpdateState(), UpdateState::Checking);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  EXPECT_EQ(listener_.states, (std::vector<UpdateState>{UpdateState::Checking, UpdateState::Downloading,
                                                        UpdateState::ReadyToInstall}));
  // The download window opened after the offer was announced and closed after the download
  // was announced ready.
  EXPECT_EQ(listener_.windowsAtChange, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(UpdaterDownloadWindow(), nullptr);
  EXPECT_EQ(windowsOfClass(kUpdateReadyAlertClass), 0);

  // A user check when ready launches the installer; a second launch is refused.
  CheckForUpdates(true);
  ASSERT_TRUE(waitForMarker());
  EXPECT_EQ(winsparkle::testing::readTextFile(marker()), "ok\n");
  EXPECT_EQ(listener_.shutdowns, 1);
  InstallUpdateNow();
  EXPECT_NE(logText().find("[Updater] Launching installer"), std::string::npos);
  EXPECT_NE(logText().find("[Updater] Install blocked: already in progress"), std::string::npos);
  EXPECT_EQ(listener_.shutdowns, 1);
  EXPECT_EQ(listener_.criticalInstalls, 0);
}

TEST_F(NativeUpdaterTest, UserCheckWhileDownloadingOnlyShowsTheWindow) {
  publish("2.33.0");
  network_->serve("https://cdn.test/Tovra-2.33.0.run", Answer{200, "never", true});
  init();
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::Downloading; }));
  size_t requests = network_->requestedUrls().size();
  EXPECT_EQ(UpdaterDownloadWindow(), nullptr);
  CheckForUpdates(true);
  EXPECT_NE(UpdaterDownloadWindow(), nullptr);
  EXPECT_EQ(GetUpdateState(), UpdateState::Downloading);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(network_->requestedUrls().size(), requests) << "no new check";
  // Progress reaches the window on the UI thread.
  platform::clearPaintOps();
  PostMessage(UpdaterMessageWindow(), kDownloadProgressMessage, 25, 0);
  platform::VirtualDesktop::pumpMessages();
  std::vector<RECT> fills;
  for (const auto& op : platform::paintOps()) {
    if (op.window == UpdaterDownloadWindow() && op.kind == platform::PaintOp::Kind::kFillPath)
      fills.push_back(op.rect);
  }
  EXPECT_EQ(fills, (std::vector<RECT>{{88, 55, 456, 61}, {88, 55, 88 + 368 / 4, 61}}));
}

TEST_F(NativeUpdaterTest, CriticalUpdateBlocksUntilRestart) {
  publish("2.33.0", " critical=\"true\" minimum=\"2.33.0\"");
  init();
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  EXPECT_TRUE(IsCriticalUpdate());
  HWND critical = UpdaterCriticalWindow();
  ASSERT_NE(critical, nullptr);
  EXPECT_FALSE(IsWindowEnabled(owner_));
  EXPECT_NE(logText().find("[Updater] Critical threshold: current=2.32.10 threshold=2.33.0 forced=yes"),
            std::string::npos);
  // Restart to Update: the window goes, the owner comes back, the installer runs.
  HWND button = nullptr;
  for (HWND child = GetWindow(critical, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetClassNameOf(child) == "BUTTON") button = child;
  }
  ASSERT_NE(button, nullptr);
  SendMessage(button, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(critical));
  EXPECT_EQ(UpdaterCriticalWindow(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(listener_.criticalInstalls, 1);
  EXPECT_TRUE(waitForMarker());
}

TEST_F(NativeUpdaterTest, CriticalAtOrAboveTheMinimumIsNotForced) {
  publish("2.33.0", " critical=\"true\" minimum=\"2.32.10\"");
  init();
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  EXPECT_FALSE(IsCriticalUpdate());
  EXPECT_EQ(UpdaterCriticalWindow(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(NativeUpdaterTest, GateWithholdsTheUpdate) {
  publish("2.33.0");
  std::vector<std::string> asked;
  SetUpdateGate([&asked](const std::string& name) {
    asked.push_back(name);
    return false;
  });
  init();
  CheckForUpdates(true);
  ASSERT_TRUE(pumpUntil([] { return windowsOfClass(kUpdateInfoAlertClass) == 1; }));
  EXPECT_EQ(GetUpdateState(), UpdateState::Idle);
  EXPECT_EQ(asked, (std::vector<std::string>{"velquin.desktop.update"}));
  EXPECT_EQ(staticTextOf(firstOfClass(kUpdateInfoAlertClass)), "Tovra V2.32.10 is up to date");
  EXPECT_NE(logText().find("[Updater] Update withheld by feature flag gate (version=2.33.0)"),
            std::string::npos);
  EXPECT_FALSE(downloadRequested());
}

TEST_F(NativeUpdaterTest, ErrorsReachTheUserOnlyForTheirChecks) {
  init();
  // An automatic check that fails: back to Idle, nothing shown.
  network_->serve(kFeedUrl, Answer{500, ""});
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([this] { return listener_.states.size() == 1; }));
  EXPECT_EQ(windowsOfClass(kUpdateInfoAlertClass), 0);
  // A user check that fails shows the heading, the text and WinSparkle's reason.
  CheckForUpdates(true);
  ASSERT_TRUE(pumpUntil([] { return windowsOfClass(kUpdateInfoAlertClass) == 1; }));
  EXPECT_EQ(
      staticTextOf(firstOfClass(kUpdateInfoAlertClass)),
      "Update Error!\r\nFailed to check for updates. Please try again later.\r\n(HTTP status 500 fetching " +
          std::string(kFeedUrl) + ")");
  EXPECT_EQ(GetUpdateState(), UpdateState::Idle);
  SendMessage(firstOfClass(kUpdateInfoAlertClass), WM_CLOSE, 0, 0);
  SendMessage(firstOfClass(kUpdateInfoAlertClass), WM_CLOSE, 0, 0);
  // Trailing blanks and line ends of the reason are dropped.
  network_->serve(kFeedUrl, Answer{200, "", true});
  CheckForUpdates(true);
  PostMessage(UpdaterMessageWindow(), kUpdateErrorMessage, 0,
              reinterpret_cast<LPARAM>(new std::string("timeout \r\n")));
  ASSERT_TRUE(pumpUntil([] { return windowsOfClass(kUpdateInfoAlertClass) == 1; }));
  EXPECT_EQ(staticTextOf(firstOfClass(kUpdateInfoAlertClass)),
            "Update Error!\r\nFailed to check for updates. Please try again later.\r\n(timeout)");
}

TEST_F(NativeUpdaterTest, DismissedReminderReturnsOnANewDayWithoutAWindow) {
  setenv("TZ", "UTC-14", 1);
  tzset();
  publish("2.33.0");
  init();
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  DismissUpdateReminder();
  EXPECT_TRUE(IsReminderDismissed());
  size_t changes = listener_.states.size();
  // An hour later on the same day: still dismissed.
  platform::VirtualDesktop::advanceClock(kDayTimerPeriodMs);
  platform::VirtualDesktop::pumpMessages();
  EXPECT_TRUE(IsReminderDismissed());
  EXPECT_EQ(listener_.states.size(), changes);
  // The local date moves on (26 hours of time zone later): the reminder is back.
  setenv("TZ", "UTC+12", 1);
  tzset();
  platform::VirtualDesktop::advanceClock(kDayTimerPeriodMs);
  platform::VirtualDesktop::pumpMessages();
  EXPECT_FALSE(IsReminderDismissed());
  EXPECT_EQ(listener_.states.size(), changes + 1);
  EXPECT_EQ(windowsOfClass(kUpdateReadyAlertClass), 0);
  EXPECT_EQ(GetUpdateState(), UpdateState::ReadyToInstall);
}

TEST_F(NativeUpdaterTest, InstallOnExitFollowsTheStoredChoice) {
  publish("2.33.0");
  init();
  EXPECT_FALSE(IsAutoInstallOnExit());
  CheckForUpdates(false);
  ASSERT_TRUE(pumpUntil([] { return GetUpdateState() == UpdateState::ReadyToInstall; }));
  InstallUpdateOnExit();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(marker())) << "off: the update waits";

  SetAutoInstallOnExit(true);
  auto key = platform::RegistryKey::open(kUpdaterRegistryKey);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->dwordValue(kAutoInstallValue), 1u);
  InstallUpdateOnExit();
  EXPECT_TRUE(waitForMarker());
  EXPECT_NE(logText().find("[Updater] Launching installer on exit"), std::string::npos);

  // The choice is read back at the next start.
  CleanupNativeUpdater();
  init();
  EXPECT_TRUE(IsAutoInstallOnExit());
  SetAutoInstallOnExit(false);
  EXPECT_EQ(platform::RegistryKey::open(kUpdaterRegistryKey)->dwordValue(kAutoInstallValue), 0u);
}

TEST_F(NativeUpdaterTest, CleanupStopsCallbacksAndFreesQueuedNews) {
  publish("2.33.0");
  init();
  HWND window = UpdaterMessageWindow();
  ASSERT_NE(window, nullptr);
  PostMessage(window, kUpdateErrorMessage, 0, reinterpret_cast<LPARAM>(new std::string("late")));
  CheckForUpdates(false);
  CleanupNativeUpdater();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(UpdaterMessageWindow(), nullptr);
  EXPECT_EQ(windowsOfClass(kUpdateInfoAlertClass), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(platform::VirtualDesktop::queuedMessageCount(), 0u);
}

}  // namespace
}  // namespace tovra
