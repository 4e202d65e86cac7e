#pragma once
// The page view of a tab or the title bar over the view layer's web view: a child window of the
// main window with its own browser, created at once or on first activation.

#include <memory>
#include <string>

#include "tab_view.h"

namespace tovra {

class BrowserTabView : public TabView {
 public:
  BrowserTabView(HWND mainWindow, const TabViewConfig& config, bool deferCreate);
  ~BrowserTabView() override;

  // The factory of the program: views over the view layer's web view, parented to the
  // controller's main window.
  static std::shared_ptr<TabView> create(ViewController* owner, const TabViewConfig& config,
                                         bool needStartupDialog, bool deferCreate);

  void setVisible(bool visible) override;
  void setCanvasVisibility(bool) override {}
  void activate() override { view_->activate(); }
  void deactivate() override { view_->deactivate(); }
  void reload() override { view_->recreateBrowser(); }
  void executeScript(const std::string& script) override { view_->executeJavaScript(script); }
  std::string currentUrl() const override { return view_->getUrl(); }
  void resize(int32_t x, int32_t y, int32_t width, int32_t height) override {
    view_->resize(x, y, width, height);
  }
  void setDeviceScaleFactor(float factor) override { view_->setDeviceScaleFactor(factor); }
  void setZoomFactor(double factor) override { zoomFactor_ = factor; }
  void setColorMode(const std::string& mode) override { colorMode_ = mode; }
  void focusBrowserContent() override { view_->focusBrowserContent(); }
  void showDevTools() override { view_->showDevTools(); }
  void notifyScreenInfoChanged() override { view_->notifyScreenInfoChanged(); }
  void notifyMoveOrResizeStarted() override { view_->notifyMoveOrResizeStarted(); }
  void notifyWindowState(const std::string& json) override { windowState_ = json; }
  void setBackgroundFillFraction(float) override {}
  void bringToTop() override;
  void setInteractiveRect(const RECT& rect) override { interactiveRect_ = rect; }
  bool titlebarButtonDown() const override { return false; }
  void setFocusContentOnRelease(bool on) override { focusContentOnRelease_ = on; }

  cefview::CefWebView& webView() const { return *view_; }

 private:
  std::shared_ptr<cefview::CefWebView> view_;
  double zoomFactor_ = 1.0;
  std::string colorMode_;
  std::string windowState_;
  RECT interactiveRect_;
  bool focusContentOnRelease_ = false;
};

}  // namespace tovra
