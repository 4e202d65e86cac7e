#pragma once
// One hosted page of the program: a document tab's page or the title bar's page. It adds to the
// view layer's web view the start-up information sent with the browser, the choice between a
// windowed browser with a canvas presenter and off-screen rendering, the page's canvas geometry,
// zoom, colour mode and keyboard shortcuts, and the notifications the page receives. Runs on
// CEF's UI thread.

#include <functional>
#include <memory>
#include <string>

#include "canvas_targets.h"
#include "cef_view/client/cef_view_client.h"
#include "cef_view/view/win/cef_web_view.h"
#include "tab_view.h"

namespace tovra {

class ViewController;

// Makes the windowed canvas presenter of a view (window, width, height); null when none can be
// made, which sends a tab's view off screen.
using CanvasPresenterFactory = std::function<std::unique_ptr<CanvasPresenter>(HWND, int32_t, int32_t)>;
void setCanvasPresenterFactory(CanvasPresenterFactory factory);

// The zoom level the browser gets for a zoom factor: factor = 1.2 ^ level.
float zoomLevelFor(float zoomFactor);
// The script that turns Ctrl+C into a keydown on the page's text-input bridge element.
std::string copyKeyScript(bool alt, bool shift);

class TovraWebView : public cefview::CefWebView {
 public:
  TovraWebView(const TabViewConfig& config, HWND parent, ViewController* owner, bool needStartupDialog,
               bool deferCreate);
  ~TovraWebView();

  void resize(int x, int y, int width, int height) override;
  void setDeviceScaleFactor(float scale) override;
  bool handleShortcutKey(int windowsKeyCode, uint32_t modifiers) override;
  void onAfterCreated(int browserId) override;
  void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) override;
  void onBrowserClosed() override;
  void createCefBrowser() override;

  void sendScreenInfo();
  void setCanvasScale(float ratio);
  void setZoomFactor(float factor);
  void applyZoomLevel();
  void setColorMode(const std::string& mode);
  void setCanvasVisibility(bool visible);
  void notifyWindowState(const std::string& json);
  void notifyStorageUpdate(const std::string& fileName, const std::string& update, bool session);

  // The page's canvas in page pixels (right = x + width, bottom = y + height) and its ratio.
  void setCanvasRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void clearCanvasRect();
  bool hasCanvasRect() const { return hasCanvasRect_; }
  const RECT& canvasRect() const { return canvasRect_; }
  float canvasScale() const { return canvasScale_; }

  CanvasPresenter* canvasPresenter() const { return canvasPresenter_.get(); }
  CanvasRenderer* osrRenderer() const;
  // The start-up information sent with the browser to the renderer.
  CefRefPtr<CefDictionaryValue> startupInfo();

  CefRefPtr<cefview::CefViewClient> client() const { return client_; }
  ViewController* owner() const { return owner_; }
  float zoomFactor() const { return zoomFactor_; }
  bool darkMode() const { return darkMode_; }
  bool textInputElementFocused() const { return textInputElementFocused_; }
  bool offscreen() const { return config_.windowless; }
  const std::string& debugPipeName() const { return debugPipeName_; }

  // Title-bar overlay geometry, in the view window's client pixels.
  float effectiveScale() const;
  bool isPassThrough(POINT p) const;
  bool isInInteractiveRect(POINT p) const;

  // Overlay and Ctrl+wheel flags: the tab controller sets them on the view's `TabView`.
  bool overlay() const { return flags_ ? flags_->overlay : false; }
  bool blockCtrlWheel() const { return flags_ ? flags_->blockCtrlWheel : false; }
  void setFlagSource(const TabView* flags) { flags_ = flags; }

  RECT interactiveRect{0, 0, 0, 0};
  bool titlebarButtonDown = false;
  bool focusContentOnRelease = false;

 protected:
  // Off-screen views draw through the canvas compositor (band, canvas, web layer).
  std::unique_ptr<cefview::OsrRenderer> createOsrRenderer() override;

 private:
  const char* role() const { return overlay() ? "titlebar" : "content"; }
  int browserIdOrNone() const { return browser_ ? browser_->GetIdentifier() : -1; }
  void sendToRenderer(CefRefPtr<CefProcessMessage> message);

  ViewController* owner_;
  const TabView* flags_ = nullptr;
  bool needStartupDialog_;
  std::string debugPipeName_;
  bool hasCanvasRect_ = false;
  RECT canvasRect_{0, 0, 0, 0};
  float canvasScale_ = 0.0f;
  bool textInputElementFocused_ = false;
  float zoomFactor_ = 1.0f;
  bool darkMode_ = false;
  std::unique_ptr<CanvasPresenter> canvasPresenter_;
};

// The tab controller's view of a `TovraWebView`.
class TovraTabView : public TabView {
 public:
  explicit TovraTabView(std::shared_ptr<TovraWebView> view) : view_(std::move(view)) {
    view_->setFlagSource(this);
  }
  ~TovraTabView() override { view_->setFlagSource(nullptr); }
  const std::shared_ptr<TovraWebView>& webView() const { return view_; }

  void setVisible(bool visible) override;
  void setCanvasVisibility(bool visible) override { view_->setCanvasVisibility(visible); }
  void activate() override { view_->activate(); }
  void deactivate() override { view_->deactivate(); }
  void reload() override { view_->recreateBrowser(); }
  void executeScript(const std::string& script) override { view_->executeJavaScript(script); }
  std::string currentUrl() const override { return view_->getUrl(); }
  void resize(int32_t x, int32_t y, int32_t width, int32_t height) override {
    view_->resize(x, y, width, height);
  }
  void setDeviceScaleFactor(float factor) override { view_->setDeviceScaleFactor(factor); }
  void setZoomFactor(double factor) override { view_->setZoomFactor(static_cast<float>(factor)); }
  void setColorMode(const std::string& mode) override { view_->setColorMode(mode); }
  void focusBrowserContent() override { view_->focusBrowserContent(); }
  void showDevTools() override { view_->showDevTools(); }
  void notifyScreenInfoChanged() override { view_->notifyScreenInfoChanged(); }
  void notifyMoveOrResizeStarted() override { view_->notifyMoveOrResizeStarted(); }
  void notifyWindowState(const std::string& json) override { view_->notifyWindowState(json); }
  void setBackgroundFillFraction(float fraction) override;
  void bringToTop() override;
  void setInteractiveRect(const RECT& rect) override { view_->interactiveRect = rect; }
  bool titlebarButtonDown() const override { return view_->titlebarButtonDown; }
  void setFocusContentOnRelease(bool on) override { view_->focusContentOnRelease = on; }

 private:
  std::shared_ptr<TovraWebView> view_;
};

// Makes the tab controller's views browser views under `mainWindow`.
void installTovraWebViews(HWND mainWindow);

}  // namespace tovra
