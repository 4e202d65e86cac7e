#include "main_window.h"

#include <gtest/gtest.h>

#include "app/browser_app_delegate.h"
#include "platform/win/src/controls.h"
#include "shell_services.h"
#include "single_instance_guard.h"
#include "tray_icon.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shellServices() = ShellServices();
    setTabViewFactory(nullptr);
    setWebFallbackMode(false);
  }
  void TearDown() override {
    shellServices() = ShellServices();
    setWebFallbackMode(false);
  }
  InitialPlacement placement(WindowShowKind kind = WindowShowKind::kNormal) {
    InitialPlacement p;
    p.showKind = kind;
    p.rect = RECT{100, 100, 1300, 900};
    return p;
  }
  test::ScopedAppData appData_;
};

TEST_F(MainWindowTest, ActivationShowsAHiddenWindowAndAQuitDestroysIt) {
  MainWindow window;
  window.create(placement());
  HWND handle = window.nativeHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetWindowTextOf(handle), "Tovra");
  EXPECT_TRUE(IsWindowVisible(handle));
  // Neither backend has a notification area: no icon, so a close must end the program.
  ASSERT_NE(window.trayIcon(), nullptr);
  EXPECT_FALSE(window.trayIcon()->added());
  ShowWindow(handle, SW_HIDE);
  EXPECT_TRUE(activateMainWindow());  // a second start shows it again
  EXPECT_TRUE(IsWindowVisible(handle));
  window.requestQuit();
  platform::VirtualDesktop::pumpMessages();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.nativeHandle(), nullptr);
  EXPECT_EQ(test::readFile(windowStatePath()),
            "version=1\r\nshowCmd=1\r\nleft=100\r\ntop=100\r\nright=1300\r\nbottom=900\r\n");
  EXPECT_FALSE(activateMainWindow());
}

TEST_F(MainWindowTest, WithoutTrayIconACloseEndsTheProgram) {
  MainWindow window;
  window.create(placement());
  HWND handle = window.nativeHandle();
  window.close();
  platform::VirtualDesktop::pumpMessages();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_TRUE(window.quitRequested());
  EXPECT_TRUE(
      std::filesystem::exists(appData_.dir() + "/tovra_windows_tests/corvane.localhost/tabConfig.json"));
}

TEST_F(MainWindowTest, MaximisedStateIsReportedOncePerChange) {
  MainWindow window;
  window.create(placement(WindowShowKind::kMaximized));
  auto& title = static_cast<RecordingTabView&>(*window.viewController()->titlebarView());
  platform::VirtualDesktop::pumpMessages();
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(title.windowStates(), (std::vector<std::string>{"{\"isMaximized\":true}"}));
  RECT rect;
  GetWindowRect(window.nativeHandle(), &rect);
  EXPECT_EQ(rect, (RECT{0, 0, 1920, 1040}));
  window.toggleMaximize();
  window.toggleMaximize();
  window.toggleMaximize();
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(title.windowStates().size(), 4u);
  EXPECT_EQ(title.windowStates().back(), "{\"isMaximized\":false}");
  GetWindowRect(window.nativeHandle(), &rect);
  EXPECT_EQ(rect, (RECT{100, 100, 1300, 900}));
  EXPECT_EQ(window.viewController()->onHandleProcessMessage("getWindowState", ""), "{\"isMaximized\":false}");
}

TEST_F(MainWindowTest, MinimisedWindowIsSavedMinimisedAndRestoredByActivation) {
  MainWindow window;
  window.create(placement());
  HWND handle = window.nativeHandle();
  EXPECT_EQ(window.viewController()->onHandleProcessMessage("windowMinimize", ""), "");
  EXPECT_TRUE(IsIconic(handle));
  EXPECT_TRUE(activateMainWindow());
  EXPECT_FALSE(IsIconic(handle));
  EXPECT_TRUE(IsWindowVisible(handle));
  window.minimize();
  window.openUrl("velquin://open?url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F8");
  EXPECT_FALSE(IsIconic(handle));
  EXPECT_EQ(window.viewController()->tabConfig().tabInfoList.back().id, 8);
  window.minimize();
  window.close();
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(test::readFile(windowStatePath()).substr(0, 20), "version=1\r\nshowCmd=2");
  // A saved minimised state comes back as a normal window.
  EXPECT_EQ(loadWindowState().placement.showCmd, kShowNormal);
}

TEST_F(MainWindowTest, TitleThemeAndUpdateStatus) {
  setWebFallbackMode(true);
  test::writeFile(platform::platformStateFolder() + "/registry/Themes/Personalize/AppsUseLightTheme", "0");
  shellServices().updateStatusJson = [] {
    return std::string("{\"ready\":true,\"version\":\"1.2\",\"updateState\":3,\"toast\":\"not json\"}");
  };
  MainWindow window;
  window.create(placement());
  EXPECT_EQ(GetWindowTextOf(window.nativeHandle()), "Tovra [Web Fallback]");
  EXPECT_EQ(window.theme(), "dark");
  EXPECT_EQ(window.viewController()->colorMode(), "dark");
  EXPECT_EQ(window.updateStatusJson(),
            "{\"autoInstall\":false,\"dismissed\":false,\"ready\":true,\"toast\":null,\"updateState\":3,"
            "\"version\":\"1.2\"}");
  window.pushUpdateStatus();
  auto& tab = static_cast<RecordingTabView&>(*window.viewController()->tabViews()[0]);
  ASSERT_FALSE(tab.scripts().empty());
  EXPECT_NE(tab.scripts().back().find("velquinApp.onUpdateStatusChanged({\"autoInstall\""),
            std::string::npos);
  window.openUrl("velquin://open?url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F5");
  EXPECT_EQ(window.viewController()->tabConfig().tabInfoList.back().id, 5);
}

}  // namespace
}  // namespace tovra
