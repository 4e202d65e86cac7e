#include <stdlib.h>

#include "about_window.h"
#include "app/app_config.h"
#include "platform/win/src/gdi.h"
#include "platform/win/src/shell_open.h"
#include "platform/win/src/window_system.h"
#include "tray_icon.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

struct RecordingOwner : TrayIconOwner {
  std::vector<std::string> calls;
  int state = 0;
  bool critical = false;
  void showNormal() override { calls.push_back("show"); }
  void showDevTools() override { calls.push_back("devtools"); }
  void openMcpSettings() override { calls.push_back("mcp"); }
  void requestQuit() override { calls.push_back("quit"); }
  void clearCacheAndRestart() override { calls.push_back("clear"); }
  int updateState() const override { return state; }
  bool isCriticalUpdate() const override { return critical; }
  void installDownloadedUpdate() override { calls.push_back("install"); }
  void checkForUpdates(bool user) override { calls.push_back(user ? "check-user" : "check"); }
};

class TrayAndAboutTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    window_ = testing::resetDesktopWithWindow("TovraTrayOwner", DefWindowProc, WS_POPUP | WS_VISIBLE,
                                              {200, 100, 1400, 900});
    platform::takeTrackedMenus();
    ::setenv("LANG", "en_US.UTF-8", 1);
  }
  void TearDown() override {
    CloseAboutWindow();
    platform::VirtualDesktop::reset();
    ::unsetenv("LANG");
    WindowsTest::TearDown();
  }
  HWND window_ = nullptr;
};

std::vector<std::string> texts(const std::vector<PopupMenuItem>& items) {
  std::vector<std::string> out;
  for (const PopupMenuItem& item : items) out.push_back((item.flags & MF_GRAYED ? "~" : "") + item.text);
  return out;
}

TEST_F(TrayAndAboutTest, MenuFollowsUpdateStateShiftAndLanguage) {
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(buildTrayMenu(0, false, false, false)),
            (V{"About Tovra", "Check for Updates", "MCP Settings", "Show Dev Tools", "",
               "Clear Cache and Restart", "Export Logs", "Exit"}));
  EXPECT_EQ(
      texts(buildTrayMenu(2, true, true, false)),
      (V{"About Tovra", "~Downloading...", "~MCP Settings", "Show Dev Tools", "", "Clear Cache and Restart",
         "Export Logs", "Export Full Diagnostic Logs (with Performance Data)", "Exit"}));
  EXPECT_EQ(texts(buildTrayMenu(1, false, false, false))[1], "~Checking for Updates...");
  EXPECT_EQ(texts(buildTrayMenu(3, false, false, false))[1], "Restart to Update");
  EXPECT_EQ(texts(buildTrayMenu(3, false, true, true)),
            (V{"关于 Tovra", "重启以更新版本", "MCP 设置", "显示开发者工具", "", "清除缓存并重启", "导出日志",
               "导出完整诊断日志（含性能采样）", "退出"}));
  auto items = buildTrayMenu(0, false, false, false);
  EXPECT_EQ(items[4].flags, MF_SEPARATOR);
  EXPECT_EQ(items[1].id, static_cast<UINT_PTR>(kTrayUpdate));
}

TEST_F(TrayAndAboutTest, NoNotificationAreaSoACloseEndsTheProgram) {
  RecordingOwner owner;
  TrayIcon tray(window_, &owner);
  EXPECT_FALSE(tray.add());
  EXPECT_FALSE(tray.added());
  EXPECT_FALSE(tray.closeHidesWindow());
  EXPECT_TRUE(closeEndsProgram(tray.added(), false));
  EXPECT_FALSE(closeEndsProgram(true, false));
  EXPECT_TRUE(closeEndsProgram(true, true));
  tray.remove();  // harmless
}

TEST_F(TrayAndAboutTest, CallbackAndCommands) {
  RecordingOwner owner;
  TrayIcon tray(window_, &owner);
  // Right click opens the menu (Chinese for a Chinese UI language, the full export with Shift).
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  platform::VirtualDesktop::setKeyState(VK_SHIFT, true);
  owner.state = 2;
  EXPECT_TRUE(tray.handleMessage(kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP));
  platform::VirtualDesktop::setKeyState(VK_SHIFT, false);
  auto menus = platform::takeTrackedMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(texts(menus[0])[1], "~下载中...");
  EXPECT_EQ(menus[0].size(), 9u);
  EXPECT_TRUE(tray.handleMessage(kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP));
  EXPECT_FALSE(tray.handleMessage(kTrayCallbackMessage, kTrayIconId, WM_MOUSEMOVE));
  EXPECT_EQ(GetFocus(), window_);

  struct Case {
    UINT id;
    int state;
    const char* call;
  } cases[] = {{kTrayUpdate, 3, "install"},  {kTrayUpdate, 0, "check-user"}, {kTrayDevTools, 0, "devtools"},
               {kTrayMcpSettings, 0, "mcp"}, {kTrayExit, 0, "quit"},         {kTrayClearCache, 0, "clear"}};
  for (const Case& c : cases) {
    owner.state = c.state;
    EXPECT_TRUE(tray.handleMessage(WM_COMMAND, c.id, 0));
    EXPECT_EQ(owner.calls.back(), c.call);
  }
  EXPECT_FALSE(tray.handleMessage(WM_COMMAND, 40006, 0));
  EXPECT_FALSE(tray.handleMessage(WM_TIMER, 0, 0));
  EXPECT_EQ(logLines("TrayIcon: clear cache and restart").size(), 1u);
  EXPECT_TRUE(tray.handleMessage(WM_COMMAND, kTrayExportLogs, 0));
  EXPECT_EQ(logLines("TrayIcon: pack logs").size(), 1u);

  // About opens once and is raised, never doubled.
  EXPECT_TRUE(tray.handleMessage(WM_COMMAND, kTrayAbout, 0));
  HWND about = AboutWindowHandle();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(tray.handleMessage(WM_COMMAND, kTrayAbout, 0));
  EXPECT_EQ(AboutWindowHandle(), about);
  EXPECT_EQ(GetFocus(), about);
  EXPECT_EQ(GetClassNameOf(about), kAboutWindowClass);
  EXPECT_EQ(GetWindowTextOf(about), "About Tovra");
  RECT r;
  GetWindowRect(about, &r);
  EXPECT_EQ(r, (RECT{550, 340, 1050, 660}));  // centred on the owner
}

TEST_F(TrayAndAboutTest, AboutWindowContentAndLinks) {
  EXPECT_EQ(
      aboutLinkMarkup("tovra.example", "en"),
      "<a href=\"https://tovra.example\">Website</a>  |  <a href=\"https://tovra.example/attribution\">Open "
      "Source Software</a>");
  EXPECT_EQ(aboutLinkMarkup("localhost:3000", "zh"),
            "<a href=\"http://localhost:3000\">进入官网</a>  |  <a "
            "href=\"http://localhost:3000/attribution\">开源软件</a>");
  EXPECT_EQ(aboutLinkMarkup("127.0.0.1", "fr").substr(0, 25), "<a href=\"http://127.0.0.1");

  size_t fontsBefore = platform::liveFontCount();
  ShowAboutWindow(nullptr);
  HWND about = AboutWindowHandle();
  EXPECT_EQ(platform::liveFontCount(), fontsBefore + 4);
  ASSERT_NE(about, nullptr);
  RECT r;
  GetWindowRect(about, &r);
  EXPECT_EQ(r.left, 0);  // the default position
  std::vector<std::string> children;
  for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(GetClassNameOf(child) + ":" + GetWindowTextOf(child).substr(0, 8));
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children.size(), 4u);
  EXPECT_NE(std::find(children.begin(), children.end(), "STATIC:Tovra"), children.end());
  EXPECT_NE(std::find(children.begin(), children.end(), "STATIC:Version "), children.end());
  EXPECT_NE(std::find(children.begin(), children.end(), "SysLink:<a href="), children.end());

  // The link control is centred at the width of its visible text: "Website  |  Open Source
  // Software" (32 characters of half the 28-pixel font, 448 pixels) in the 500-pixel client.
  HWND link = nullptr;
  for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetClassNameOf(child) == "SysLink") link = child;
  ASSERT_NE(link, nullptr);
  RECT linkRect;
  GetWindowRect(link, &linkRect);
  EXPECT_EQ(linkRect.right - linkRect.left, 448);
  EXPECT_EQ(linkRect.left - r.left, 26);

  NMLINK click;
  click.hdr.idFrom = kAboutLinkControlId;
  click.hdr.code = NM_CLICK;
  click.url = "https://tovra.example/attribution";
  EXPECT_EQ(SendMessage(about, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click)), 0);
  EXPECT_EQ(platform::recordedShellOpens(), (std::vector<std::string>{"https://tovra.example/attribution"}));

  SendMessage(about, WM_CLOSE, 0, 0);
  EXPECT_EQ(AboutWindowHandle(), nullptr);
  EXPECT_EQ(platform::liveFontCount(), fontsBefore);  // the window's fonts go with it
  EXPECT_FALSE(IsWindow(about));
  ShowAboutWindow(window_);  // a new one after the close
  EXPECT_NE(AboutWindowHandle(), nullptr);
  CloseAboutWindow();
  EXPECT_EQ(AboutWindowHandle(), nullptr);
}

}  // namespace
}  // namespace tovra
