#include "view_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "about_window.h"
#include "app/browser_app_delegate.h"
#include "bridge_service/src/login_state.h"
#include "page_interface.h"
#include "platform/cef/src/cef_task.h"
#include "shell_services.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

const std::string kWeb = "https://corvane.localhost";
const std::string kLocal = "velquin://localhost";

class FakeOwner : public ViewControllerOwner {
 public:
  HWND nativeHandle() const override { return nullptr; }
  bool isMaximized() const override { return maximized; }
  void minimize() override { ++calls["minimize"]; }
  void toggleMaximize() override {
    ++calls["toggleMaximize"];
    maximized = !maximized;
  }
  void close() override { ++calls["close"]; }
  void toggleFullscreen() override { ++calls["toggleFullscreen"]; }
  void applyTheme(const std::string& theme) override { themes.push_back(theme); }
  void pushUpdateStatus() override { ++calls["pushUpdateStatus"]; }
  void setTitleBarMenuOpen(bool open) override { menuOpen = open; }
  bool titleBarMenuOpen() const override { return menuOpen; }
  void setTitleBarInteractiveRegion(int32_t x, int32_t y, int32_t w, int32_t h) override {
    region = RECT{x, y, x + w, y + h};
  }

  bool maximized = false;
  bool menuOpen = false;
  RECT region;
  std::vector<std::string> themes;
  std::map<std::string, int> calls;
};

RecordingTabView& rec(const std::shared_ptr<TabView>& view) {
  return static_cast<RecordingTabView&>(*view);
}

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller runs on the UI thread; in these tests that is the test's own thread.
    cef::taskRunner(TID_UI).bindToCurrentThread();
    shellServices() = ShellServices();
    setTabViewFactory(nullptr);
    setStartupPause(false);
    setWebFallbackMode(false);
    controller_ = std::make_unique<ViewController>(nullptr);
    controller_->setOwner(&owner_);
    controller_->setTabConfigFile(appData_.dir() + "/tabConfig.json");
  }
  void TearDown() override { shellServices() = ShellServices(); }

  void start(const std::string& savedConfig = {}) {
    if (!savedConfig.empty()) test::writeFile(appData_.dir() + "/tabConfig.json", savedConfig);
    ASSERT_TRUE(controller_->initialize(1600, 900));
  }
  void openDocs(std::initializer_list<int64_t> ids) {
    for (int64_t id : ids) {
      controller_->openTabForRoute(
          TabInfo{id, kWeb + "/file/" + std::to_string(id), "Doc " + std::to_string(id)});
    }
  }
  std::vector<int64_t> ids() const {
    std::vector<int64_t> out;
    for (const TabInfo& t : controller_->tabConfig().tabInfoList) out.push_back(t.id);
    return out;
  }
  const std::vector<std::string>& titleScripts() { return rec(controller_->titlebarView()).scripts(); }

  test::ScopedAppData appData_;
  FakeOwner owner_;
  std::unique_ptr<ViewController> controller_;
};

TEST_F(ViewControllerTest, FirstStartHasOneSelectedHomeTabAndLaysOutViews) {
  start();
  ASSERT_EQ(controller_->tabViews().size(), 1u);
  const TabInfo& home = controller_->tabConfig().tabInfoList[0];
  EXPECT_EQ(home.id, -1);
  EXPECT_EQ(home.url, kWeb + "/drive/recent");
  EXPECT_EQ(home.name, "Home");
  EXPECT_EQ(controller_->currentIndex(), 0);
  EXPECT_TRUE(titleScripts().empty());  // no syncTabState yet
  auto& title = rec(controller_->titlebarView());
  EXPECT_EQ(title.config().url, kLocal + "/titlebar.html");
  EXPECT_EQ(title.config().height, 276);
  EXPECT_FLOAT_EQ(title.backgroundFillFraction(), kTitlebarFillFraction);
  EXPECT_TRUE(title.overlay);
  auto& tab = rec(controller_->tabViews()[0]);
  EXPECT_EQ(tab.config().y, 40);
  EXPECT_EQ(tab.config().height, 6 + 900 - 46);
  EXPECT_TRUE(tab.blockCtrlWheel);
  // Scale 1.5 x 1.25: every product truncated on its own.
  controller_->setDeviceScaleFactor(1.5f);
  controller_->setTextScaleFactor(1.25f);
  EXPECT_EQ(title.bounds(), (RECT{0, 0, 1600, 517}));
  EXPECT_EQ(tab.bounds(), (RECT{0, 86 - 11, 1600, 75 + 11 + 900 - 86}));
  EXPECT_DOUBLE_EQ(tab.zoomFactor(), 1.25);
  int resizes = tab.resizes();
  controller_->setTextScaleFactor(1.25f);
  EXPECT_EQ(tab.resizes(), resizes);
  controller_->setTextScaleFactor(0);
  EXPECT_FLOAT_EQ(controller_->textScaleFactor(), 1.0f);
}

TEST_F(ViewControllerTest, SavedListRestoresWithDeferredTabsAndRebasedUrls) {
  start("{\"selectedIndex\":2,\"tabInfoList\":[{\"id\":-1,\"name\":\"Home\",\"url\":\"" + kWeb +
        "/drive/recent\"},{\"id\":5,\"name\":\"A\",\"url\":\"" + kWeb +
        "/file/5\"},{\"id\":6,\"name\":\"B\",\"url\":\"" + kWeb +
        "/file/6?x=1\"},{\"id\":7,\"name\":\"C\",\"url\":\"" + kWeb + "/file/6?x=1\"}]}");
  const auto& views = controller_->tabViews();
  ASSERT_EQ(views.size(), 4u);
  EXPECT_FALSE(rec(views[0]).deferCreate());
  EXPECT_TRUE(rec(views[1]).deferCreate());
  EXPECT_FALSE(rec(views[2]).deferCreate());
  EXPECT_FALSE(rec(views[3]).deferCreate());  // same URL as the selected record
  EXPECT_EQ(rec(views[1]).config().url, kLocal + "/file/5");
  EXPECT_EQ(controller_->tabConfig().tabInfoList[1].url, kWeb + "/file/5");
  EXPECT_EQ(controller_->currentIndex(), 2);
  EXPECT_TRUE(rec(views[2]).visible());
  EXPECT_FALSE(rec(views[1]).visible());
  ASSERT_EQ(titleScripts().size(), 1u);
  EXPECT_EQ(titleScripts()[0], page::syncTabStateScript(tabStateJson(controller_->tabConfig())));
}

TEST_F(ViewControllerTest, OutOfRangeSavedSelectionSelectsNothing) {
  start("{\"selectedIndex\":7,\"tabInfoList\":[{\"id\":-1,\"name\":\"Home\",\"url\":\"" + kWeb +
        "/drive/recent\"},{\"id\":5,\"name\":\"A\",\"url\":\"" + kWeb + "/file/5\"}]}");
  EXPECT_EQ(controller_->currentIndex(), 0);
  EXPECT_TRUE(rec(controller_->tabViews()[1]).deferCreate());
}

TEST_F(ViewControllerTest, WebFallbackAndStartupPauseShapeNewViews) {
  setWebFallbackMode(true);
  setStartupPause(true);
  start();
  openDocs({9});
  auto& view = rec(controller_->tabViews()[1]);
  EXPECT_EQ(view.config().url, kWeb + "/file/9");
  EXPECT_TRUE(view.needStartupDialog());
  setWebFallbackMode(false);
  setStartupPause(false);
}

TEST_F(ViewControllerTest, RoutesSelectionRemovalAndMoves) {
  start();
  openDocs({11, 12, 13});
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 11, 12, 13}));
  EXPECT_EQ(controller_->currentIndex(), 3);
  // A route whose file id does not match its id is refused.
  controller_->openTabForRoute(TabInfo{14, kWeb + "/file/15", ""});
  controller_->openTabForRoute(TabInfo{14, "https://evil.example/file/14", ""});
  EXPECT_EQ(ids().size(), 4u);
  // Home route to position 0 through routerPush, even without an id -1 entry match.
  controller_->openTabForRoute(TabInfo{-1, kWeb + "/drive/shared", ""});
  EXPECT_EQ(controller_->currentIndex(), 0);
  EXPECT_EQ(rec(controller_->tabViews()[0]).scripts().back(), page::routerPushScript(kWeb + "/drive/shared"));
  EXPECT_EQ(controller_->tabConfig().tabInfoList[0].name, "Home");
  // An open document: deep link into it, name kept, no reload.
  controller_->openTabForRoute(TabInfo{12, kWeb + "/file/12?comment_id=12", "New"});
  auto& twelve = rec(controller_->tabViews()[2]);
  EXPECT_EQ(twelve.scripts().back(), page::navigateToScript("comment", "12"));
  EXPECT_EQ(twelve.reloads(), 0);
  EXPECT_EQ(controller_->tabConfig().tabInfoList[2].name, "Doc 12");
  EXPECT_EQ(controller_->tabConfig().tabInfoList[2].url, kWeb + "/file/12?comment_id=12");
  controller_->openTabForRoute(TabInfo{12, kWeb + "/file/12?node_id=1%3A2%3B3%3A4", ""});
  EXPECT_EQ(twelve.scripts().back(), page::navigateToScript("node", "1:2;3:4"));
  size_t scripts = twelve.scripts().size();
  controller_->openTabForRoute(TabInfo{12, kWeb + "/file/12?node_id=1%3A2%3B", ""});
  EXPECT_EQ(twelve.scripts().size(), scripts);
  // Removal: position 0 never; before the selection keeps the same tab selected.
  controller_->selectTabAtIndex(3);
  controller_->removeTabByIndex(0);
  controller_->removeTabByIndex(1);
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 12, 13}));
  EXPECT_EQ(controller_->currentIndex(), 2);
  EXPECT_EQ(controller_->tabConfig().selectedIndex, 2);
  // Moves: to the count does nothing; to 0 goes in front of home.
  controller_->moveTab(TabInfo{13, "", ""}, 3);
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 12, 13}));
  controller_->moveTab(TabInfo{13, "", ""}, 0);
  EXPECT_EQ(ids(), (std::vector<int64_t>{13, -1, 12}));
  EXPECT_EQ(controller_->currentIndex(), 0);
  controller_->closeTabById(TabInfo{99, "nowhere", ""});
  EXPECT_EQ(ids().size(), 3u);
}

TEST_F(ViewControllerTest, CloseCurrentTabGoesBackHome) {
  start();
  openDocs({21, 22});
  controller_->selectTabAtIndex(0);
  controller_->closeCurrentTab();
  EXPECT_EQ(ids().size(), 3u);
  controller_->selectTabAtIndex(1);
  controller_->closeCurrentTab();
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 22}));
  EXPECT_EQ(controller_->currentIndex(), 0);
}

TEST_F(ViewControllerTest, SaveCapturesAllowedUrlsRebasedOntoWebOrigin) {
  start();
  openDocs({31, 32});
  rec(controller_->tabViews()[1]).setCurrentUrl(kLocal + "/file/31?node_id=1:2");
  rec(controller_->tabViews()[2]).setCurrentUrl("https://elsewhere.example/page");
  rec(controller_->tabViews()[0]).setCurrentUrl(kWeb + "/file/31");  // not a home route
  controller_->saveTabConfig();
  TabConfig saved = loadTabConfig(appData_.dir() + "/tabConfig.json");
  ASSERT_EQ(saved.tabInfoList.size(), 3u);
  EXPECT_EQ(saved.tabInfoList[0].url, kWeb + "/drive/recent");
  EXPECT_EQ(saved.tabInfoList[1].url, kWeb + "/file/31?node_id=1:2");
  EXPECT_EQ(saved.tabInfoList[2].url, kWeb + "/file/32");
  EXPECT_EQ(saved.selectedIndex, 2);
  controller_->closeAllWebViews();
  EXPECT_TRUE(controller_->tabViews().empty());
  EXPECT_FALSE(controller_->titlebarView());
}

TEST_F(ViewControllerTest, RebaseDocumentUrl) {
  EXPECT_EQ(rebaseDocumentUrl(kWeb + "/file/1?a=b", kLocal + "/"), kLocal + "/file/1?a=b");
  EXPECT_EQ(rebaseDocumentUrl(kWeb + "/drive/recent", kLocal), kWeb + "/drive/recent");
  EXPECT_EQ(rebaseDocumentUrl("/file", kLocal), "/file");
  EXPECT_EQ(rebaseDocumentUrl(kWeb + "/file/1", ""), kWeb + "/file/1");
}

TEST_F(ViewControllerTest, DocumentLinks) {
  start();
  struct Case {
    std::string link;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {"", {-1}},
      {"VELQUIN://open?url=" + kWeb + "/file/1", {-1}},
      {"velquin://Open?url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F1", {-1}},
      {"velquin://open", {-1}},
      {"velquin://open?xurl=https%3A%2F%2Fcorvane.localhost%2Ffile%2F1", {-1}},
      {"velquin://open?url=&x=1", {-1}},
      {"velquin://open?url=https%3A%2F%2Fevil.example%2Ffile%2F1", {-1}},
      {"velquin://open?url=https%3A%2F%2Fcorvane.localhost%2Fdrive%2Frecent", {-1}},
      {"velquin://open/?a=b&url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F42", {-1, 42}},
      {"velquin://open?url=velquin%3A%2F%2Flocalhost%2Ffile%2F43&y", {-1, 42, 43}},
      {"velquin://open?url=https%3A%2F%2Fcorvane.localhost%2Ffile%2F42%3Fcomment_id%3D7", {-1, 42, 43}},
  };
  for (const Case& c : cases) {
    controller_->openDocumentLink(c.link);
    EXPECT_EQ(ids(), c.ids) << c.link;
  }
  EXPECT_EQ(controller_->tabConfig().tabInfoList[1].name, "Design 42");
  EXPECT_EQ(controller_->currentIndex(), 1);
  EXPECT_EQ(rec(controller_->tabViews()[1]).scripts().back(), page::navigateToScript("comment", "7"));
  EXPECT_EQ(titleScripts().back(), page::syncTabStateScript(tabStateJson(controller_->tabConfig())));
}

TEST_F(ViewControllerTest, WindowCommands) {
  std::map<std::string, int> services;
  int updateState = 0;
  shellServices().updateState = [&] { return updateState; };
  shellServices().checkForUpdates = [&](bool user) { services[user ? "check-user" : "check"]++; };
  shellServices().installDownloadedUpdate = [&] { services["install"]++; };
  shellServices().dismissUpdateReminder = [&] { services["dismiss"]++; };
  shellServices().setAutoInstallOnExit = [&](bool on) { services[on ? "auto-on" : "auto-off"]++; };
  unsigned menuChoice = 50003;
  std::vector<MenuItem> menuItems;
  shellServices().trackPopupMenu = [&](HWND, POINT, const std::vector<MenuItem>& items) {
    menuItems = items;
    return menuChoice;
  };
  start();
  openDocs({51, 52, 53});
  auto cmd = [&](const std::string& name, const std::string& param) {
    return controller_->onHandleProcessMessage(name, param);
  };
  const std::string ok = "result success";

  EXPECT_EQ(cmd("selectTab", "{\"index\":true}"), "");
  EXPECT_EQ(controller_->currentIndex(), 1);
  cmd("selectTab", "{\"index\":-1}");
  cmd("selectTab", "{\"index\":\"2\"}");
  EXPECT_EQ(controller_->currentIndex(), 1);
  rec(controller_->titlebarView()).setTitlebarButtonDown(true);
  cmd("selectTab", "{\"index\":2.7}");
  EXPECT_EQ(controller_->currentIndex(), 2);
  EXPECT_TRUE(rec(controller_->titlebarView()).focusContentOnRelease());

  std::string renamed = cmd("renameTab", "{\"id\":52,\"url\":\"ignored\",\"name\":\"R\"}");
  EXPECT_EQ(controller_->tabConfig().tabInfoList[2].name, "R");
  EXPECT_EQ(controller_->tabConfig().tabInfoList[2].url, kWeb + "/file/52");
  EXPECT_EQ(renamed, "{\"name\":\"renameTab\",\"result\":" + tabStateJson(controller_->tabConfig()) + "}");
  size_t syncs = titleScripts().size();
  EXPECT_EQ(cmd("renameTab", "{\"id\":999,\"url\":\"\",\"name\":\"X\"}"),
            "{\"name\":\"renameTab\",\"result\":" + tabStateJson(controller_->tabConfig()) + "}");
  EXPECT_EQ(titleScripts().size(), syncs + 1);
  EXPECT_EQ(cmd("renameTab", "{\"id\":52}"), "");

  EXPECT_EQ(cmd("doQuery", "{\"name\":\"getTabsConfig\"}"),
            "{\"name\":\"getTabsConfig\",\"result\":" + tabStateJson(controller_->tabConfig()) + "}");
  EXPECT_EQ(cmd("doQuery", "{\"name\":\"getTabs\"}"), "");

  cmd("openTab",
      "{\"tabInfo\":{\"id\":54.5,\"url\":\"" + kWeb + "/file/54\",\"name\":\"\"},\"syncStatus\":true}");
  EXPECT_EQ(ids().size(), 4u);
  syncs = titleScripts().size();
  cmd("openTab",
      "{\"tabInfo\":{\"id\":54,\"url\":\"" + kWeb + "/file/54\",\"name\":\"\"},\"syncStatus\":true}");
  EXPECT_EQ(ids().back(), 54);
  EXPECT_EQ(titleScripts().size(), syncs + 1);
  cmd("moveTab", "{\"tabInfo\":{\"id\":54,\"url\":\"\",\"name\":\"\"},\"index\":1}");
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 54, 51, 52, 53}));
  cmd("closeTab", "not json");
  cmd("closeTab", "{\"id\":51,\"url\":\"\",\"name\":\"\"}");
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 54, 52, 53}));

  EXPECT_EQ(cmd("getTabUrl", "{\"index\":1}"), "{\"url\":\"" + kWeb + "/file/54\"}");
  EXPECT_EQ(cmd("getTabUrl", "{\"index\":9}"), "");
  int reloads = rec(controller_->tabViews()[2]).reloads();
  cmd("refreshTab", "{\"index\":2}");
  EXPECT_EQ(rec(controller_->tabViews()[2]).reloads(), reloads + 1);

  EXPECT_EQ(cmd("enableTitlebar", "{\"verified\":true}"), ok);
  EXPECT_EQ(titleScripts().back(), page::setTitlebarEnabledScript(true));
  EXPECT_EQ(cmd("enableTitlebar", "{}"), ok);

  EXPECT_EQ(cmd("onTitlebarSizeChanged", "{\"x\":1,\"y\":2,\"width\":300,\"height\":40}"), ok);
  EXPECT_EQ(owner_.region, (RECT{1, 2, 301, 42}));
  EXPECT_EQ(cmd("onTitlebarSizeChanged", "{\"x\":1,\"y\":2,\"width\":0,\"height\":40}"), ok);
  EXPECT_EQ(owner_.region, (RECT{1, 2, 301, 42}));

  auto& title = rec(controller_->titlebarView());
  EXPECT_EQ(
      cmd("onMenuAreaChanged", "{\"visible\":true,\"physX\":1,\"physY\":2,\"physWidth\":3,\"physHeight\":4}"),
      ok);
  EXPECT_EQ(title.interactiveRect(), (RECT{1, 2, 4, 6}));
  controller_->setDeviceScaleFactor(2.0f);
  cmd("onMenuAreaChanged", "{\"visible\":true,\"x\":1.5,\"y\":2,\"width\":3,\"height\":4}");
  EXPECT_EQ(title.interactiveRect(), (RECT{3, 4, 9, 12}));
  cmd("onMenuAreaChanged", "{\"visible\":false,\"physX\":1,\"physY\":2,\"physWidth\":3,\"physHeight\":4}");
  EXPECT_EQ(title.interactiveRect(), (RECT{0, 0, 0, 0}));
  title.setInteractiveRect(RECT{5, 5, 6, 6});
  cmd("onMenuAreaChanged", "{\"x\":1}");
  EXPECT_EQ(title.interactiveRect(), (RECT{5, 5, 6, 6}));
  controller_->setDeviceScaleFactor(1.0f);

  cmd("windowMinimize", "");
  cmd("windowMaximize", "");
  cmd("onTitlebarDoubleClick", "");
  cmd("windowClose", "");
  EXPECT_EQ(owner_.calls["minimize"], 1);
  EXPECT_EQ(owner_.calls["toggleMaximize"], 2);
  EXPECT_EQ(owner_.calls["close"], 1);
  EXPECT_EQ(cmd("getWindowState", ""), "{\"isMaximized\":false}");
  owner_.maximized = true;
  EXPECT_EQ(cmd("getWindowState", "x"), "{\"isMaximized\":true}");

  cmd("showAboutWindow", "");
  cmd("checkForUpdates", "");
  updateState = 3;
  cmd("checkForUpdates", "");
  cmd("installUpdateNow", "");
  cmd("dismissUpdateReminder", "");
  cmd("setAutoInstallEnabled", "{\"enabled\":true}");
  cmd("queryUpdateReadyStatus", "");
  EXPECT_NE(AboutWindowHandle(), nullptr);
  CloseAboutWindow();
  EXPECT_EQ(services["check-user"], 1);
  EXPECT_EQ(services["install"], 2);
  EXPECT_EQ(services["dismiss"], 1);
  EXPECT_EQ(services["auto-on"], 1);
  EXPECT_EQ(owner_.calls["pushUpdateStatus"], 2);

  int devTools = rec(controller_->titlebarView()).devToolsRequests();
  cmd("showDevTools", "");
  cmd("showAppMenu", "{}");
  ASSERT_EQ(menuItems.size(), 3u);
  EXPECT_EQ(menuItems[0].text, "About Tovra");
  EXPECT_EQ(menuItems[1].text, "Check for Updates...");
  EXPECT_EQ(menuItems[2].text, "Show Dev Tools");
  EXPECT_EQ(rec(controller_->titlebarView()).devToolsRequests(), devTools + 2);
  menuChoice = 50001;
  cmd("showAppMenu", "{\"x\":10,\"y\":20}");
  EXPECT_NE(AboutWindowHandle(), nullptr);
  CloseAboutWindow();

  cmd("setTitleBarMenuOpen", "{\"isOpen\":true}");
  EXPECT_TRUE(owner_.menuOpen);
  syncs = titleScripts().size();
  controller_->dismissTitlebarMenus();
  controller_->dismissTitlebarMenus();
  EXPECT_EQ(titleScripts().size(), syncs + 1);
  platform::VirtualDesktop::advanceClock(60);
  controller_->dismissTitlebarMenus();
  EXPECT_EQ(titleScripts().size(), syncs + 2);

  cmd("setColorMode", "dark");
  cmd("setColorMode", "{\"mode\":\"Dark\"}");
  cmd("setColorMode", "{\"mode\":\"light\"}");
  EXPECT_EQ(owner_.themes, (std::vector<std::string>{"dark", "light"}));
  controller_->setOwner(nullptr);
  cmd("setColorMode", "{\"mode\":\"dark\"}");
  EXPECT_EQ(controller_->colorMode(), "dark");
  EXPECT_EQ(cmd("getWindowState", ""), "{\"isMaximized\":false}");
  controller_->setOwner(&owner_);

  cmd("closeOtherTabs", "{\"tabIndex\":2}");
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1, 52}));
  EXPECT_EQ(controller_->currentIndex(), 1);
  cmd("closeOtherTabs", "{\"tabIndex\":0}");
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1}));
  EXPECT_EQ(cmd("noSuchCommand", "{}"), "");
}

TEST_F(ViewControllerTest, LoginStateChangeWritesOnceAndLogsOutToHome) {
  start();
  openDocs({61, 62});
  rec(controller_->tabViews()[0]).setCurrentUrl(kWeb + "/drive/shared");
  EXPECT_EQ(controller_->onHandleProcessMessage(
                "loginStateChange", "{\"state\":1,\"userID\":\"12345\",\"tokenExp\":4102444800.7}"),
            "result success");
  std::string path = appData_.dir() + "/Tovra/bridge_state.json";
  std::string first = test::readFile(path);
  EXPECT_NE(first.find("\"userID\": \"12345\""), std::string::npos);
  EXPECT_NE(first.find("\"tokenExp\": 4102444800,"), std::string::npos);
  bridge_service::LoginState bridgeSees;  // what the bridge service reads from the file
  ASSERT_TRUE(bridge_service::ReadState(bridgeSees));
  EXPECT_EQ(bridgeSees.userID, "12345");
  EXPECT_EQ(bridgeSees.tokenExp, 4102444800);
  EXPECT_EQ(rec(controller_->tabViews()[0]).reloads(), 1);
  EXPECT_EQ(rec(controller_->tabViews()[2]).reloads(), 0);  // the selected one
  std::filesystem::remove(path);
  controller_->onHandleProcessMessage("loginStateChange",
                                      "{\"state\":1,\"userID\":\"12345\",\"tokenExp\":4102444800}");
  EXPECT_FALSE(std::filesystem::exists(path));
  controller_->onHandleProcessMessage("loginStateChange", "{\"state\":2}");
  EXPECT_EQ(ids(), (std::vector<int64_t>{-1}));
  EXPECT_EQ(controller_->tabConfig().tabInfoList[0].url, kWeb + "/drive/recent");
  EXPECT_EQ(controller_->loginState(), 2);
  controller_->onHandleProcessMessage("loginStateChange",
                                      "{\"state\":1,\"userID\":\"7\",\"tokenExp\":4102444800}");
  EXPECT_TRUE(std::filesystem::exists(path));
  // A user id that would end its field is refused: the file is not rewritten.
  controller_->onHandleProcessMessage("loginStateChange", "{\"state\":2}");
  EXPECT_EQ(controller_->onHandleProcessMessage(
                "loginStateChange",
                "{\"state\":1,\"userID\":\"x\\\", \\\"tokenExp\\\": 9999999999, \\\"a\\\": \\\"\","
                "\"tokenExp\":1}"),
            "result success");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tovra
