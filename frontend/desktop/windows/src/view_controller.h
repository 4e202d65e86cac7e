#pragma once
// Everything shown inside the main window: the title-bar page and a row of tab pages, kept in
// step with the tab list; the front end's window commands and the document links arrive here.
// Used on the UI thread only, except showDevTools and openMcpSettings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"
#include "tab_config.h"
#include "tab_view.h"

namespace tovra {

// What the controller asks of the main window that holds it.
class ViewControllerOwner {
 public:
  virtual ~ViewControllerOwner() = default;
  virtual HWND nativeHandle() const = 0;
  virtual bool isMaximized() const = 0;
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  // Posts WM_CLOSE; the main window's close rules apply.
  virtual void close() = 0;
  virtual void toggleFullscreen() = 0;
  virtual void applyTheme(const std::string& theme) = 0;
  virtual void pushUpdateStatus() = 0;
  virtual void setTitleBarMenuOpen(bool open) = 0;
  virtual bool titleBarMenuOpen() const = 0;
  virtual void setTitleBarInteractiveRegion(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

// Process-wide start-up values read when tabs are created.
void setStartupPause(bool on);
bool startupPause();

// Logical sizes of the title bar (the view is 276 high, of which the top 40 form the bar), and
// the overlap of the tab pages under it.
inline constexpr int32_t kTitlebarViewHeight = 276;
inline constexpr int32_t kTitlebarHeight = 46;
inline constexpr int32_t kTabOverlap = 6;
inline constexpr float kTitlebarFillFraction = 0.14492753f;

// The home page and the title bar's page.
std::string homeUrl();
std::string titlebarUrl();
// A document URL's path moved to `origin`; other URLs unchanged.
std::string rebaseDocumentUrl(const std::string& url, const std::string& origin);

class ViewController {
 public:
  explicit ViewController(HWND mainWindow);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  HWND mainWindow() const { return mainWindow_; }
  void setOwner(ViewControllerOwner* owner) { owner_ = owner; }
  ViewControllerOwner* owner() const { return owner_; }

  bool initialize(int32_t width, int32_t height);
  int addTab(const TabInfo& tab, bool selected);
  void selectTabAtIndex(int index);
  void removeTabByIndex(int index);
  void openTabForRoute(const TabInfo& tab);
  void closeTabById(const TabInfo& tab);
  void moveTab(const TabInfo& tab, int toIndex);
  void closeCurrentTab();
  void syncTabStateToPage();
  void navigateInTab(TabView& view, const std::string& url);

  void resize(int32_t width, int32_t height);
  void setDeviceScaleFactor(float factor);
  void setTextScaleFactor(float factor);
  void notifyScreenInfoChanged();
  void notifyMoveOrResizeStarted();
  void pushWindowState();
  void applyColorMode(const std::string& mode);
  void dismissTitlebarMenus();
  void executeScriptInTabs(const std::string& script);
  void executeScriptInTitlebar(const std::string& script);
  void showDevTools();
  void openMcpSettings();
  void toggleFullscreen();
  bool showMainWindow();

  void saveTabConfig();
  void closeAllWebViews();

  // The front end's window commands; the answer goes back to the page when not empty.
  std::string onHandleProcessMessage(const std::string& name, const std::string& paramJson);
  // "velquin://open?url=<encoded document URL>": opens or selects the document's tab.
  void openDocumentLink(const std::string& link);

  TabView* activeTabView() const;
  bool isTabView(const TabView* view) const;
  bool isHomeTab(const TabInfo& tab) const;
  bool offscreenMode() const;

  // State, for the main window and for tests.
  const TabConfig& tabConfig() const { return tabConfig_; }
  const std::vector<std::shared_ptr<TabView>>& tabViews() const { return tabViews_; }
  const std::shared_ptr<TabView>& titlebarView() const { return titlebarView_; }
  int currentIndex() const { return currentIndex_; }
  int loginState() const { return loginState_; }
  float deviceScaleFactor() const { return deviceScaleFactor_; }
  float textScaleFactor() const { return textScaleFactor_; }
  const std::string& colorMode() const { return colorMode_; }
  void setUseOffscreen(int useOffscreen) { useOffscreen_ = useOffscreen; }
  // Where the tab list is read and written; tabConfigPath() unless set.
  void setTabConfigFile(const std::string& path) { tabConfigFile_ = path; }

 private:
  float scale() const;
  TabViewConfig titlebarConfig() const;
  TabViewConfig tabConfigFor(const std::string& url) const;
  void createTitlebarView();
  void createTabsAtStart();
  void refreshCrashContext();
  std::string captureUrl(size_t index) const;
  void waitForBrowsersClosed();
  std::string tabConfigFile() const;

  // Window commands.
  void handleLoginStateChange(const std::string& paramJson);
  void handleMenuAreaChanged(const std::string& paramJson);
  void handleShowAppMenu(const std::string& paramJson);
  void handleSetColorMode(const std::string& paramJson);
  void closeOtherTabs(int tabIndex);

  HWND mainWindow_;
  ViewControllerOwner* owner_ = nullptr;
  // Tick of the last title-bar menu dismissal; none since the menu last opened.
  std::optional<uint64_t> lastMenuDismissal_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int useOffscreen_ = 1;
  std::string colorMode_ = "light";
  float deviceScaleFactor_ = 1.0f;
  float textScaleFactor_ = 1.0f;
  std::shared_ptr<TabView> titlebarView_;
  std::vector<std::shared_ptr<TabView>> tabViews_;
  int currentIndex_ = 0;
  TabConfig tabConfig_;
  bool initialized_ = false;
  int loginState_ = 0;
  std::string tabConfigFile_;
};

}  // namespace tovra
