#pragma once
// One hosted browser inside a child window of the desktop shell: windowed (CEF makes its own
// child window) or off screen (the off-screen renderer shows the frames in the view window,
// which the window layer composes into its top-level window, and the view feeds CEF the
// window's input). The view creates the browser with its client and client delegate, keeps it
// sized, visible and focused, runs scripts in the page, answers CEF's geometry questions off
// screen, and closes the browser again. Everything runs on CEF's UI thread, which also pumps
// the view window's messages. The shell derives its view class from it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef_view/osr/win/osr_dragdrop_win.h"
#include "cef_view/osr/win/osr_renderer.h"
#include "platform/cef/src/cef_app.h"
#include "platform/win/src/win_types.h"

namespace cefview {

class CefViewClient;
class CefViewClientDelegateInterface;
class CefWebView;
class OsrImeHandlerWin;

// Passes the drop target's events to the view; cleared before the view goes.
class OsrDragEventsImpl : public OsrDragEvents {
 public:
  explicit OsrDragEventsImpl(CefWebView* view) : view_(view) {}
  cef_drag_operations_mask_t onDragEnter(CefRefPtr<CefDragData> dragData, CefMouseEvent event,
                                         cef_drag_operations_mask_t allowedOps) override;
  cef_drag_operations_mask_t onDragOver(CefMouseEvent event, cef_drag_operations_mask_t allowedOps) override;
  void onDragLeave() override;
  cef_drag_operations_mask_t onDrop(CefMouseEvent event, cef_drag_operations_mask_t allowedOps) override;
  ~OsrDragEventsImpl() override { view_ = nullptr; }

 private:
  CefWebView* view_;
};

struct CefWebViewConfig {
  std::string url;
  bool windowless = false;
  int32_t windowlessFrameRate = 30;
  // Bounds in the parent's client area in device pixels; a width or height of 0 or less fills
  // the parent.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool transparent = false;
  uint32_t backgroundColor = 0;  // ARGB
  bool isTitlebar = false;
};

class CefWebView : public std::enable_shared_from_this<CefWebView> {
 public:
  using DragOperationsMask = cef_drag_operations_mask_t;

  CefWebView(const CefWebViewConfig& config, bool inactive);
  ~CefWebView();
  CefWebView(const CefWebView&) = delete;
  CefWebView& operator=(const CefWebView&) = delete;

  // Creates the view window under `parent` (and the browser unless inactive); a new parent
  // closes the browser and rebuilds the window there.
  void setParentWindow(HWND parent);

  void activate();
  void deactivate();
  void closeBrowser();
  // Closes the browser and creates a new one at the page's current URL.
  void recreateBrowser();

  std::string getUrl();
  const std::string& url() const { return url_; }
  HWND windowHandle() const { return viewWindow_; }
  HWND browserWindowHandle();
  CefViewClientDelegateInterface* clientDelegate() const;
  CefRefPtr<CefBrowser> browser() const { return browser_; }
  const CefWebViewConfig& config() const { return config_; }
  float deviceScaleFactor() const { return deviceScaleFactor_; }
  OsrRenderer* renderer() const { return renderer_.get(); }

  void loadUrl(const std::string& url);
  void focusBrowserContent();
  void wasShown(bool shown);
  void applyCefPageFocus(bool focused, const char* reason, bool force);

  // Virtual hooks of the shell's view.
  virtual void resize(int x, int y, int width, int height);
  virtual bool showDevTools();
  virtual void closeDevTools();
  virtual bool hasDevTools();
  virtual void executeJavaScript(const std::string& code);
  virtual void setDeviceScaleFactor(float scale);
  virtual void notifyScreenInfoChanged();
  virtual void notifyMoveOrResizeStarted();
  virtual bool handleShortcutKey(int windowsKeyCode, uint32_t modifiers);
  virtual void onWindowPaint();
  virtual void onAfterCreated(int browserId);
  virtual DragOperationsMask onDragEnter(CefRefPtr<CefDragData> dragData, CefMouseEvent event,
                                         DragOperationsMask allowedOps);
  virtual DragOperationsMask onDragOver(CefMouseEvent event, DragOperationsMask allowedOps);
  virtual void onDragLeave();
  virtual DragOperationsMask onDrop(CefMouseEvent event, DragOperationsMask allowedOps);
  virtual void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message);
  virtual void onBrowserClosed() {}
  virtual void createCefBrowser();
  virtual void setupOsr();
  virtual std::unique_ptr<OsrRenderer> createOsrRenderer();
  virtual LRESULT onNcHitTest(WPARAM wParam, LPARAM lParam);
  // The mouse handler; always false, so the message also reaches DefWindowProc.
  virtual bool windowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Notifications from the client delegate.
  void onLoadStart(const std::string& url);
  void onLoadEnd(const std::string& url);
  void onLoadError(int browserId, const std::string& failedUrl, const std::string& errorText);
  void onAddressChange(int browserId, const std::string& url, const std::string& previousUrl) {}
  void onTitleChange(int browserId, const std::string& title) {}
  void onLoadingStateChange(int browserId, bool isLoading, bool canGoBack, bool canGoForward) {}
  void onBeforeClose(int browserId);
  bool createPopupWindow(const CefString& targetUrl, CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                         CefBrowserSettings& settings);
  bool getRootScreenRect(CefRect& rect);
  bool getViewRect(CefRect& rect);
  bool getScreenPoint(int viewX, int viewY, int& screenX, int& screenY);
  bool getScreenInfo(CefScreenInfo& info);
  void onPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
               const void* buffer, int width, int height);
  void onAcceleratedPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                          const CefAcceleratedPaintInfo& info);
  bool onCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor, cef_cursor_type_t type);
  bool startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     DragOperationsMask allowedOps, int x, int y);
  void updateDragCursor(DragOperationsMask operation);
  void onImeCompositionRangeChanged(const CefRange& range, const std::vector<CefRect>& characterBounds);

  // Called by the shell on "Velquin_SetCursorWrap" and by onLoadEnd.
  void setCursorWrap(bool enabled);

  // Handlers of the view window procedure.
  bool onKey(UINT message, WPARAM wParam, LPARAM lParam);
  bool onTouch(WPARAM wParam, HTOUCHINPUT input);
  void onCaptureLost();
  void onSize();
  void onImeSetContext(WPARAM wParam, LPARAM lParam);
  void onImeStartComposition();
  void onImeComposition(LPARAM lParam);
  void onImeCancelComposition();

  // The procedure registered for "CefViewWindowClass".
  static LRESULT viewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // The focus test: off screen, with a browser, and the visible view window has the focus.
  bool focusTest();
  void runPendingScripts();
  void executeInMainFrame(const std::string& code);
  // Device pixels to logical units, rounded down.
  int toLogical(int value) const;
  void wrapPosition(int& x, int& y);
  void restoreCursorAfterWrap();
  void sendMouseEvent(UINT message, WPARAM wParam, LPARAM lParam);

  HWND parentWindow_ = nullptr;
  HWND viewWindow_ = nullptr;
  bool inactive_ = false;
  bool focusPending_ = false;
  bool appliedFocus_ = false;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefViewClient> client_;
  std::unique_ptr<OsrRenderer> renderer_;
  std::vector<std::function<void()>> pendingTasks_;
  bool loading_ = false;
  HWND devToolsWindow_ = nullptr;
  std::vector<std::string> pendingScripts_;
  std::string url_;
  CefWebViewConfig config_;
  RECT viewRect_;
  float deviceScaleFactor_ = 0.0f;

  // Input state.
  bool mouseTracking_ = false;
  int32_t lastClickX_ = 0;
  int32_t lastClickY_ = 0;
  int32_t lastClickButton_ = 0;  // CefBrowserHost::MouseButtonType
  int32_t lastClickCount_ = 1;
  double lastClickTime_ = 0;
  bool cursorWrap_ = false;
  int32_t wrapOffsetX_ = 0;
  int32_t wrapOffsetY_ = 0;
  int32_t mouseDownX_ = 0;
  int32_t mouseDownY_ = 0;
  bool mouseDownValid_ = false;
  HCURSOR savedCursor_ = 0;
  bool cursorHidden_ = false;

  std::shared_ptr<OsrDragEventsImpl> dragEvents_;
  OsrDropTargetWin* dropTarget_ = nullptr;  // one counted reference
  int32_t currentDragOperation_ = 0;
  int32_t lastDragOperation_ = 0;
  bool ownDragActive_ = false;
  std::unique_ptr<OsrImeHandlerWin> imeHandler_;
  bool editableFocused_ = false;
};

}  // namespace cefview
