#include "view_controller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_config.h"
#include "app/browser_app_delegate.h"
#include "app/deep_link.h"
#include "app/native_access_policy.h"
#include "app/sentry_wrapper.h"
#include "page_interface.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/window_system.h"
#include "shell_services.h"

namespace tovra {
namespace {

std::atomic<bool> g_startupPause{false};

constexpr const char* kRenderModeEnv = "TOVRA_RENDER_MODE";

std::string renderModeEnv() {
  const char* value = std::getenv(kRenderModeEnv);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void setStartupPause(bool on) {
  g_startupPause = on;
}

bool startupPause() {
  return g_startupPause;
}

std::string homeUrl() {
  return AppConfig::webBaseUrl() + "/drive/recent";
}

std::string titlebarUrl() {
  return AppConfig::resourceOrigin() + "/titlebar.html";
}

std::string rebaseDocumentUrl(const std::string& url, const std::string& origin) {
  if (origin.empty() || url.size() <= 5) return url;
  size_t file = url.find("/file/");
  if (file == std::string::npos) return url;
  std::string base = origin;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + url.substr(file);
}

ViewController::ViewController(HWND mainWindow) : mainWindow_(mainWindow) {}

ViewController::~ViewController() {
  closeAllWebViews();
}

float ViewController::scale() const {
  return deviceScaleFactor_ * textScaleFactor_;
}

bool ViewController::offscreenMode() const {
  std::string mode = renderModeEnv();
  if (mode == "osr") return true;
  if (mode == "windowed") return false;
  return useOffscreen_ == 1;
}

std::string ViewController::tabConfigFile() const {
  return tabConfigFile_.empty() ? tabConfigPath() : tabConfigFile_;
}

TabViewConfig ViewController::titlebarConfig() const {
  float s = scale();
  TabViewConfig config;
  config.url = titlebarUrl();
  config.windowless = offscreenMode();
  config.windowlessFrameRate = 60;
  config.transparent = true;
  config.width = width_;
  config.height = static_cast<int32_t>(kTitlebarViewHeight * s);
  config.isTitlebar = true;
  return config;
}

TabViewConfig ViewController::tabConfigFor(const std::string& url) const {
  float s = scale();
  int32_t bar = static_cast<int32_t>(kTitlebarHeight * s);
  int32_t overlap = static_cast<int32_t>(kTabOverlap * s);
  TabViewConfig config;
  config.url = url;
  config.windowless = offscreenMode();
  config.windowlessFrameRate = 60;
  config.transparent = true;
  config.y = bar - overlap;
  config.width = width_;
  config.height = overlap + height_ - bar;
  return config;
}

bool ViewController::initialize(int32_t width, int32_t height) {
  width_ = width > 0 ? width : 1600;
  height_ = height > 0 ? height : 903;
  if (!offscreenMode()) {
    auto& supported = shellServices().isWindowedCompositionSupported;
    if (supported && !supported()) {
      useOffscreen_ = 1;
      if (renderModeEnv() == "windowed") {
        LOG(WARNING) << "ViewController: windowed composition unsupported, but TOVRA_RENDER_MODE=windowed "
                        "overrides the OSR fallback";
      } else {
        LOG(WARNING) << "ViewController: windowed composition unsupported; falling back to OSR";
      }
    }
  }
  LOG(INFO) << "ViewController: render mode " << (offscreenMode() ? "osr" : "windowed");
  createTitlebarView();
  createTabsAtStart();
  initialized_ = true;
  return true;
}

void ViewController::createTitlebarView() {
  if (titlebarView_) return;
  titlebarView_ = makeTabView(this, titlebarConfig(), false, false);
  if (!titlebarView_) return;
  titlebarView_->overlay = true;
  titlebarView_->blockCtrlWheel = true;
  if (textScaleFactor_ != 1.0f) titlebarView_->setZoomFactor(textScaleFactor_);
  titlebarView_->setBackgroundFillFraction(kTitlebarFillFraction);
  titlebarView_->bringToTop();
}

void ViewController::createTabsAtStart() {
  if (!tabConfig_.tabInfoList.empty()) return;
  TabConfig saved = loadTabConfig(tabConfigFile());
  if (saved.tabInfoList.empty()) {
    addTab(TabInfo{-1, homeUrl(), "Home"}, true);
    selectTabAtIndex(0);
    return;
  }
  const TabInfo* selected = nullptr;
  if (saved.selectedIndex >= 0 && static_cast<size_t>(saved.selectedIndex) < saved.tabInfoList.size()) {
    selected = &saved.tabInfoList[saved.selectedIndex];
  }
  for (const TabInfo& entry : saved.tabInfoList) {
    addTab(entry, selected != nullptr && entry.url == selected->url);
  }
  selectTabAtIndex(saved.selectedIndex);
  syncTabStateToPage();
}

bool ViewController::isHomeTab(const TabInfo& tab) const {
  if (tab.url.empty()) return false;
  if (tab.id < 1) return true;
  std::string home = homeUrl();
  if (tab.url == home) return true;
  size_t slash = tab.url.rfind('/');
  return slash != std::string::npos && tab.url.substr(0, slash) == home;
}

int ViewController::addTab(const TabInfo& tab, bool selected) {
  LOG(INFO) << "ViewController::addTab id=" << tab.id << " selected=" << (selected ? 1 : 0)
            << " url=" << tab.url;
  bool home = isHomeTab(tab);
  bool deferCreate = !(selected || home);
  bool needStartupDialog = selected && !home && startupPause();
  std::string viewUrl =
      home || webFallbackMode() ? tab.url : rebaseDocumentUrl(tab.url, AppConfig::resourceOrigin());
  std::shared_ptr<TabView> view = makeTabView(this, tabConfigFor(viewUrl), needStartupDialog, deferCreate);
  if (view) {
    if (home) view->blockCtrlWheel = true;
    view->setColorMode(colorMode_);
    if (textScaleFactor_ != 1.0f) view->setZoomFactor(textScaleFactor_);
  }
  tabViews_.push_back(std::move(view));
  tabConfig_.tabInfoList.push_back(tab);
  refreshCrashContext();
  return static_cast<int>(tabViews_.size()) - 1;
}

void ViewController::selectTabAtIndex(int index) {
  if (index < 0 || static_cast<size_t>(index) >= tabViews_.size()) return;
  LOG(INFO) << "ViewController::selectTabAtIndex index=" << index;
  for (size_t i = 0; i < tabViews_.size(); ++i) {
    if (!tabViews_[i]) continue;
    bool shown = static_cast<int>(i) == index;
    tabViews_[i]->setVisible(shown);
    tabViews_[i]->setCanvasVisibility(shown);
  }
  currentIndex_ = index;
  tabConfig_.selectedIndex = index;
  if (const auto& view = tabViews_[index]) {
    view->activate();
    view->focusBrowserContent();
  }
  refreshCrashContext();
}

void ViewController::removeTabByIndex(int index) {
  if (index < 1 || static_cast<size_t>(index) >= tabViews_.size()) return;
  std::shared_ptr<TabView> view = tabViews_[index];
  LOG(INFO) << "ViewController::removeTabByIndex index=" << index
            << " url=" << (view ? view->currentUrl() : std::string());
  tabViews_.erase(tabViews_.begin() + index);
  if (static_cast<size_t>(index) < tabConfig_.tabInfoList.size()) {
    tabConfig_.tabInfoList.erase(tabConfig_.tabInfoList.begin() + index);
  }
  if (currentIndex_ >= index) --currentIndex_;
  selectTabAtIndex(currentIndex_);
  view.reset();
}

void ViewController::openTabForRoute(const TabInfo& tab) {
  if (!urlMatchesTab(tab.url, tab.id)) {
    LOG(WARNING) << "Rejected invalid tab route: id=" << tab.id << " url=" << tab.url;
    return;
  }
  int position = -1;
  for (size_t i = 0; i < tabConfig_.tabInfoList.size(); ++i) {
    if (tabConfig_.tabInfoList[i].id == tab.id) {
      position = static_cast<int>(i);
      break;
    }
  }
  if (tab.id == -1 && !tabConfig_.tabInfoList.empty()) position = 0;
  if (position < 0) {
    selectTabAtIndex(addTab(tab, true));
    return;
  }
  if (static_cast<size_t>(position) < tabViews_.size() && tabViews_[position]) {
    if (position > 0) {
      navigateInTab(*tabViews_[position], tab.url);
    } else {
      if (!isAppRoute(tab.url, /*drivesOnly=*/true)) return;
      tabViews_[0]->executeScript(page::routerPushScript(tab.url));
    }
  }
  TabInfo& entry = tabConfig_.tabInfoList[position];
  entry.url = tab.url;
  if (!tab.name.empty() && entry.name.empty()) entry.name = tab.name;
  selectTabAtIndex(position);
}

void ViewController::navigateInTab(TabView& view, const std::string& url) {
  std::string commentId = DeepLink::queryParam(url, "comment_id");
  std::string nodeId = DeepLink::queryParam(url, "node_id");
  std::string kind;
  std::string target;
  if (!commentId.empty()) {
    kind = "comment";
    target = commentId;
    if (!DeepLink::isValidCommentId(target)) return;
  } else if (!nodeId.empty()) {
    kind = "node";
    target = nodeId;
    if (!DeepLink::isValidNodeIdList(target)) return;
  } else {
    return;
  }
  view.executeScript(page::navigateToScript(kind, target));
}

void ViewController::closeTabById(const TabInfo& tab) {
  for (size_t i = 0; i < tabConfig_.tabInfoList.size(); ++i) {
    if (tabConfig_.tabInfoList[i].id == tab.id) {
      removeTabByIndex(static_cast<int>(i));
      return;
    }
  }
  LOG(WARNING) << "No tab found for URL: " << tab.url;
}

void ViewController::moveTab(const TabInfo& tab, int toIndex) {
  int from = -1;
  for (size_t i = 0; i < tabConfig_.tabInfoList.size(); ++i) {
    if (tabConfig_.tabInfoList[i].id == tab.id) {
      from = static_cast<int>(i);
      break;
    }
  }
  if (from <= 0 || static_cast<size_t>(from) >= tabViews_.size()) return;
  if (toIndex < 0 || static_cast<size_t>(toIndex) >= tabConfig_.tabInfoList.size()) return;
  // The list may be longer than the views only if a view was never made; keep both in step.
  if (static_cast<size_t>(toIndex) >= tabViews_.size()) return;
  std::shared_ptr<TabView> view = tabViews_[from];
  tabViews_.erase(tabViews_.begin() + from);
  tabViews_.insert(tabViews_.begin() + toIndex, std::move(view));
  TabInfo entry = tabConfig_.tabInfoList[from];
  tabConfig_.tabInfoList.erase(tabConfig_.tabInfoList.begin() + from);
  tabConfig_.tabInfoList.insert(tabConfig_.tabInfoList.begin() + toIndex, std::move(entry));
  currentIndex_ = toIndex;
  selectTabAtIndex(toIndex);
}

void ViewController::closeCurrentTab() {
  int c = currentIndex_;
  if (c == 0) return;
  tabConfig_.selectedIndex = c;
  if (c >= 0 && static_cast<size_t>(c) < tabConfig_.tabInfoList.size() && tabConfig_.tabInfoList[c].id > 0) {
    removeTabByIndex(c);
    selectTabAtIndex(0);
    syncTabStateToPage();
  }
}

void ViewController::syncTabStateToPage() {
  if (!titlebarView_) return;
  titlebarView_->executeScript(page::syncTabStateScript(tabStateJson(tabConfig_)));
}

void ViewController::resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  float s = scale();
  if (titlebarView_) {
    titlebarView_->resize(0, 0, width, static_cast<int32_t>(kTitlebarViewHeight * s));
    titlebarView_->bringToTop();
  }
  int32_t bar = static_cast<int32_t>(kTitlebarHeight * s);
  int32_t overlap = static_cast<int32_t>(kTabOverlap * s);
  for (const auto& view : tabViews_) {
    if (view) view->resize(0, bar - overlap, width, overlap + height - bar);
  }
}

void ViewController::setDeviceScaleFactor(float factor) {
  deviceScaleFactor_ = factor;
  if (titlebarView_) titlebarView_->setDeviceScaleFactor(factor);
  for (const auto& view : tabViews_) {
    if (view) view->setDeviceScaleFactor(factor);
  }
}

void ViewController::setTextScaleFactor(float factor) {
  if (factor <= 0) factor = 1.0f;
  if (factor == textScaleFactor_) return;
  textScaleFactor_ = factor;
  if (titlebarView_) titlebarView_->setZoomFactor(factor);
  for (const auto& view : tabViews_) {
    if (view) view->setZoomFactor(factor);
  }
  if (width_ > 0 && height_ > 0) resize(width_, height_);
}

void ViewController::notifyScreenInfoChanged() {
  if (titlebarView_) titlebarView_->notifyScreenInfoChanged();
  for (const auto& view : tabViews_) {
    if (view) view->notifyScreenInfoChanged();
  }
}

void ViewController::notifyMoveOrResizeStarted() {
  if (titlebarView_) titlebarView_->notifyMoveOrResizeStarted();
  for (const auto& view : tabViews_) {
    if (view) view->notifyMoveOrResizeStarted();
  }
}

void ViewController::pushWindowState() {
  if (!titlebarView_ || owner_ == nullptr) return;
  titlebarView_->notifyWindowState(owner_->isMaximized() ? "{\"isMaximized\":true}"
                                                         : "{\"isMaximized\":false}");
}

void ViewController::applyColorMode(const std::string& mode) {
  if (mode != "light" && mode != "dark") return;
  colorMode_ = mode;
  if (titlebarView_) titlebarView_->setColorMode(mode);
  for (const auto& view : tabViews_) {
    if (view) view->setColorMode(mode);
  }
}

void ViewController::dismissTitlebarMenus() {
  if (!titlebarView_ || owner_ == nullptr || !owner_->titleBarMenuOpen()) return;
  uint64_t now = GetTickCount();
  if (lastMenuDismissal_ && now - *lastMenuDismissal_ < 50) return;
  lastMenuDismissal_ = now;
  titlebarView_->executeScript(page::dismissTitlebarMenusScript());
}

void ViewController::executeScriptInTabs(const std::string& script) {
  for (const auto& view : tabViews_) {
    if (view) view->executeScript(script);
  }
}

void ViewController::executeScriptInTitlebar(const std::string& script) {
  if (titlebarView_) titlebarView_->executeScript(script);
}

TabView* ViewController::activeTabView() const {
  if (currentIndex_ < 0 || static_cast<size_t>(currentIndex_) >= tabViews_.size()) return nullptr;
  return tabViews_[currentIndex_].get();
}

bool ViewController::isTabView(const TabView* view) const {
  if (view == nullptr) return false;
  return std::any_of(tabViews_.begin(), tabViews_.end(), [&](const auto& v) { return v.get() == view; });
}

void ViewController::showDevTools() {
  if (!CefCurrentlyOn(TID_UI) && CefPostTask(TID_UI, [this] { showDevTools(); })) return;
  if (TabView* active = activeTabView()) active->showDevTools();
  if (titlebarView_) titlebarView_->showDevTools();
}

void ViewController::openMcpSettings() {
  if (!CefCurrentlyOn(TID_UI) && CefPostTask(TID_UI, [this] { openMcpSettings(); })) return;
  if (TabView* active = activeTabView()) active->executeScript(page::openMcpSettingsScript());
}

void ViewController::toggleFullscreen() {
  if (owner_ != nullptr) owner_->toggleFullscreen();
}

bool ViewController::showMainWindow() {
  if (mainWindow_ == nullptr || !IsWindow(mainWindow_)) return false;
  ShowWindow(mainWindow_, SW_SHOW);
  SetFocus(mainWindow_);
  return true;
}

std::string ViewController::captureUrl(size_t index) const {
  const auto& view = tabViews_[index];
  if (!view) return {};
  std::string url = view->currentUrl();
  if (url.empty() || !isAppRoute(url, /*drivesOnly=*/index == 0)) return {};
  return rebaseDocumentUrl(url, AppConfig::webBaseUrl());
}

void ViewController::saveTabConfig() {
  for (size_t i = 0; i < tabConfig_.tabInfoList.size() && i < tabViews_.size(); ++i) {
    std::string url = captureUrl(i);
    if (!url.empty()) tabConfig_.tabInfoList[i].url = url;
  }
  writeTabConfig(tabConfig_, tabConfigFile());
}

void ViewController::closeAllWebViews() {
  LOG(INFO) << "ViewController::closeAllWebViews tabCount=" << tabViews_.size();
  for (size_t i = 0; i < tabViews_.size(); ++i) {
    if (!tabViews_[i]) continue;
    if (i < tabConfig_.tabInfoList.size()) {
      std::string url = captureUrl(i);
      if (!url.empty()) tabConfig_.tabInfoList[i].url = url;
    }
    tabViews_[i]->deactivate();
  }
  if (titlebarView_) titlebarView_->deactivate();
  waitForBrowsersClosed();
  tabViews_.clear();
  titlebarView_.reset();
}

void ViewController::waitForBrowsersClosed() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (openBrowserCount() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      LOG(WARNING) << "ViewController: timed out waiting for browser close; proceeding";
      return;
    }
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        break;
      }
      DispatchMessage(&msg);
    }
    if (quit) {
      PostQuitMessage(quitCode);
      return;
    }
    if (CefCurrentlyOn(TID_UI)) cef::taskRunner(TID_UI).runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ViewController::refreshCrashContext() {
  TabSnapshot snapshot;
  snapshot.selectedIndex = tabConfig_.selectedIndex;
  for (const TabInfo& tab : tabConfig_.tabInfoList) snapshot.urls.push_back(tab.url);
  SentryWrapper::instance().setTabContext(snapshot);
}

}  // namespace tovra
