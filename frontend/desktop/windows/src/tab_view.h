#pragma once
// What the tab controller needs of a page view (the title bar or one tab): the operations of the
// program's web view that it calls. The view is made by a replaceable factory; until a browser
// view is installed, the factory makes a `RecordingTabView`, which keeps its URL, visibility,
// geometry and the scripts it was asked to run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef_view/view/win/cef_web_view.h"
#include "platform/win/src/win_types.h"

namespace tovra {

class ViewController;

// The construction record of a page view: the view layer's own (URL, off-screen flag and frame
// rate, bounds in device pixels, transparency, background colour, title-bar flag).
using TabViewConfig = cefview::CefWebViewConfig;

class TabView {
 public:
  virtual ~TabView() = default;

  virtual void setVisible(bool visible) = 0;
  virtual void setCanvasVisibility(bool visible) = 0;
  // Creates the browser when the view was made deferred or was deactivated.
  virtual void activate() = 0;
  // Closes the browser; the view stays.
  virtual void deactivate() = 0;
  virtual void reload() = 0;
  virtual void executeScript(const std::string& script) = 0;
  // The page's current URL; the configured one before the page loads.
  virtual std::string currentUrl() const = 0;
  virtual void resize(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void setDeviceScaleFactor(float factor) = 0;
  virtual void setZoomFactor(double factor) = 0;
  virtual void setColorMode(const std::string& mode) = 0;
  virtual void focusBrowserContent() = 0;
  virtual void showDevTools() = 0;
  virtual void notifyScreenInfoChanged() = 0;
  virtual void notifyMoveOrResizeStarted() = 0;
  // Sends {"isMaximized": …} to the page as the call "getWindowState".
  virtual void notifyWindowState(const std::string& json) = 0;
  virtual void setBackgroundFillFraction(float fraction) = 0;
  virtual void bringToTop() = 0;
  // Title-bar view: the page area that takes input below the bar (device pixels), the held
  // left button, and the focus hand-over when it is released.
  virtual void setInteractiveRect(const RECT& rect) = 0;
  virtual bool titlebarButtonDown() const = 0;
  virtual void setFocusContentOnRelease(bool on) = 0;

  bool overlay = false;
  bool blockCtrlWheel = false;
};

// Makes the view of one page. `needStartupDialog`: the renderer waits for a debugger first;
// `deferCreate`: no browser until the view is first activated.
using TabViewFactory = std::function<std::shared_ptr<TabView>(
    ViewController* owner, const TabViewConfig& config, bool needStartupDialog, bool deferCreate)>;
void setTabViewFactory(TabViewFactory factory);
std::shared_ptr<TabView> makeTabView(ViewController* owner, const TabViewConfig& config,
                                     bool needStartupDialog, bool deferCreate);

// Browsers still open across all views (the shutdown waits for them to close).
using OpenBrowserCounter = std::function<int()>;
void setOpenBrowserCounter(OpenBrowserCounter counter);
int openBrowserCount();

class RecordingTabView : public TabView {
 public:
  RecordingTabView(const TabViewConfig& config, bool needStartupDialog, bool deferCreate);

  void setVisible(bool visible) override { visible_ = visible; }
  void setCanvasVisibility(bool visible) override { canvasVisible_ = visible; }
  void activate() override;
  void deactivate() override { active_ = false; }
  void reload() override { ++reloads_; }
  void executeScript(const std::string& script) override { scripts_.push_back(script); }
  std::string currentUrl() const override { return url_; }
  void resize(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setDeviceScaleFactor(float factor) override { deviceScaleFactor_ = factor; }
  void setZoomFactor(double factor) override { zoomFactor_ = factor; }
  void setColorMode(const std::string& mode) override { colorMode_ = mode; }
  void focusBrowserContent() override { ++focusRequests_; }
  void showDevTools() override { ++devToolsRequests_; }
  void notifyScreenInfoChanged() override { ++screenInfoChanges_; }
  void notifyMoveOrResizeStarted() override { ++moveOrResizeStarts_; }
  void notifyWindowState(const std::string& json) override { windowStates_.push_back(json); }
  void setBackgroundFillFraction(float fraction) override { backgroundFillFraction_ = fraction; }
  void bringToTop() override { ++raises_; }
  void setInteractiveRect(const RECT& rect) override { interactiveRect_ = rect; }
  bool titlebarButtonDown() const override { return titlebarButtonDown_; }
  void setFocusContentOnRelease(bool on) override { focusContentOnRelease_ = on; }

  // What a page would do: navigate, hold the title bar's left button.
  void setCurrentUrl(const std::string& url) { url_ = url; }
  void setTitlebarButtonDown(bool down) { titlebarButtonDown_ = down; }

  const TabViewConfig& config() const { return config_; }
  bool needStartupDialog() const { return needStartupDialog_; }
  bool deferCreate() const { return deferCreate_; }
  bool visible() const { return visible_; }
  bool canvasVisible() const { return canvasVisible_; }
  bool active() const { return active_; }
  int activations() const { return activations_; }
  int reloads() const { return reloads_; }
  const std::vector<std::string>& scripts() const { return scripts_; }
  const RECT& bounds() const { return bounds_; }
  float deviceScaleFactor() const { return deviceScaleFactor_; }
  double zoomFactor() const { return zoomFactor_; }
  const std::string& colorMode() const { return colorMode_; }
  int focusRequests() const { return focusRequests_; }
  int devToolsRequests() const { return devToolsRequests_; }
  int screenInfoChanges() const { return screenInfoChanges_; }
  int resizes() const { return resizes_; }
  const std::vector<std::string>& windowStates() const { return windowStates_; }
  float backgroundFillFraction() const { return backgroundFillFraction_; }
  const RECT& interactiveRect() const { return interactiveRect_; }
  bool focusContentOnRelease() const { return focusContentOnRelease_; }

 private:
  TabViewConfig config_;
  bool needStartupDialog_;
  bool deferCreate_;
  std::string url_;
  bool visible_ = true;
  bool canvasVisible_ = true;
  bool active_ = false;
  int activations_ = 0;
  int reloads_ = 0;
  std::vector<std::string> scripts_;
  RECT bounds_;
  int resizes_ = 0;
  float deviceScaleFactor_ = 1.0f;
  double zoomFactor_ = 1.0;
  std::string colorMode_;
  int focusRequests_ = 0;
  int devToolsRequests_ = 0;
  int screenInfoChanges_ = 0;
  int moveOrResizeStarts_ = 0;
  std::vector<std::string> windowStates_;
  float backgroundFillFraction_ = 0.0f;
  int raises_ = 0;
  RECT interactiveRect_;
  bool titlebarButtonDown_ = false;
  bool focusContentOnRelease_ = false;
};

}  // namespace tovra
