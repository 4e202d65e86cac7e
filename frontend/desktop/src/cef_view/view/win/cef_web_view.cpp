#include "cef_view/view/win/cef_web_view.h"

#include <algorithm>
#include <cmath>

#include "cef_view/client/cef_view_client.h"
#include "cef_view/client/cef_view_client_delegate.h"
#include "cef_view/osr/win/osr_ime_handler_win.h"
#include "cef_view/osr/win/osr_renderer_d3d11.h"
#include "cef_view/utils/win/window_utils.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/window_system.h"

namespace cefview {

namespace {

constexpr const char* kViewWindowClass = "CefViewWindowClass";
constexpr const char* kPopupWindowClass = "CefPopupWindow";
constexpr uint32_t kWindowedBrowserStyle = 0x56010000;  // child, visible, clip children/siblings, tab stop
constexpr int kPopupWidth = 1200;
constexpr int kPopupHeight = 800;

LRESULT popupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PARENTNOTIFY:
      if (LOWORD(wParam) == WM_DESTROY) PostMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SIZE:
      if (HWND child = GetWindow(window, GW_CHILD)) {
        RECT client;
        GetClientRect(window, &client);
        SetWindowPos(child, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER);
      }
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// Registering again fails harmlessly while the class exists (the window layer can drop classes,
// so a process-wide "registered" flag could go stale).
void registerPopupClass() {
  WNDCLASS cls;
  cls.lpfnWndProc = popupWindowProc;
  cls.hCursor = IDC_ARROW;
  cls.lpszClassName = kPopupWindowClass;
  RegisterClass(&cls);
}

HWND createPopupFrame(const std::string& title) {
  registerPopupClass();
  return CreateWindowEx(0, kPopupWindowClass, title.c_str(),
                        WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kPopupWidth, kPopupHeight,
                        nullptr, nullptr);
}

void fillPopupWindowInfo(HWND frame, CefWindowInfo& info) {
  RECT client;
  GetClientRect(frame, &client);
  info.style = kWindowedBrowserStyle;
  info.bounds = CefRect(0, 0, client.right, client.bottom);
  info.parent_window = frame;
  info.runtime_style = CEF_RUNTIME_STYLE_ALLOY;
}

CefRefPtr<CefBrowserHost> hostOf(const CefRefPtr<CefBrowser>& browser) {
  return browser ? browser->GetHost() : nullptr;
}

}  // namespace

CefWebView::CefWebView(const CefWebViewConfig& config, bool inactive)
    : inactive_(inactive), url_(config.url), config_(config) {}

CefWebView::~CefWebView() {
  LOG(INFO) << "CefWebView::~CefWebView";
  if (devToolsWindow_ && IsWindow(devToolsWindow_)) DestroyWindow(devToolsWindow_);
  devToolsWindow_ = nullptr;
  closeBrowser();
  if (viewWindow_) {
    HWND window = viewWindow_;
    setWindowUserData(window, nullptr);
    viewWindow_ = nullptr;
    DestroyWindow(window);
  }
}

// ---------------------------------------------------------------------------------------------
// Attachment and the browser's life

void CefWebView::setParentWindow(HWND parent) {
  if (!parent || parent == parentWindow_) return;
  if (viewWindow_) {
    if (devToolsWindow_ && IsWindow(devToolsWindow_)) DestroyWindow(devToolsWindow_);
    devToolsWindow_ = nullptr;
    closeBrowser();
    HWND old = viewWindow_;
    setWindowUserData(old, nullptr);
    viewWindow_ = nullptr;
    DestroyWindow(old);
  }
  parentWindow_ = parent;
  deviceScaleFactor_ = getWindowScaleFactor(parent);
  if (config_.width <= 0 || config_.height <= 0) {
    RECT client;
    GetClientRect(parent, &client);
    config_.x = 0;
    config_.y = 0;
    config_.width = client.right - client.left;
    config_.height = client.bottom - client.top;
  }
  viewRect_ = RECT{0, 0, config_.width, config_.height};

  WNDCLASS cls;
  cls.lpfnWndProc = viewWindowProc;
  cls.lpszClassName = kViewWindowClass;
  RegisterClass(&cls);  // fails harmlessly once registered
  DWORD exStyle = 0;
  if (GetWindowLongPtr(parent, GWL_EXSTYLE) & WS_EX_NOACTIVATE) exStyle |= WS_EX_NOACTIVATE;
  viewWindow_ = CreateWindowEx(exStyle, kViewWindowClass, "CefViewWindow", WS_CHILD | WS_VISIBLE, config_.x,
                               config_.y, config_.width, config_.height, parent, nullptr);
  if (!viewWindow_) return;
  setWindowUserData(viewWindow_, this);
  if (!inactive_) createCefBrowser();
}

void CefWebView::activate() {
  if (!inactive_) return;
  LOG(INFO) << "CefWebView::activate url=" << url_;
  inactive_ = false;
  createCefBrowser();
}

void CefWebView::deactivate() {
  if (inactive_) return;
  LOG(INFO) << "CefWebView::deactivate url=" << url_;
  inactive_ = true;
  closeBrowser();
}

void CefWebView::recreateBrowser() {
  if (!browser_) return;
  if (CefRefPtr<CefFrame> frame = browser_->GetMainFrame()) url_ = frame->GetURL().ToString();
  deactivate();
  activate();
}

void CefWebView::createCefBrowser() {
  if (client_) return;
  LOG(INFO) << "CefWebView::createCefBrowser url=" << url_;
  client_ = new CefViewClient(std::make_shared<CefViewClientDelegate>(this));
  CefWindowInfo info;
  if (parentWindow_ && (GetWindowLongPtr(parentWindow_, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
    info.ex_style = WS_EX_NOACTIVATE;
  if (config_.windowless) {
    info.windowless_rendering_enabled = true;
    info.shared_texture_enabled = true;
  } else {
    info.style = kWindowedBrowserStyle;
    info.bounds = CefRect(0, 0, config_.width, config_.height);
  }
  info.parent_window = viewWindow_;
  info.runtime_style = CEF_RUNTIME_STYLE_ALLOY;
  CefBrowserSettings settings;
  settings.windowless_frame_rate = config_.windowlessFrameRate;
  settings.background_color = config_.backgroundColor;
  CefBrowserHost::CreateBrowser(info, client_.get(), CefString(url_), settings, nullptr, nullptr);
  if (config_.windowless) setupOsr();
}

void CefWebView::setupOsr() {
  renderer_ = createOsrRenderer();
  if (!renderer_ || !renderer_->start()) {
    renderer_.reset();
    return;
  }
  renderer_->setDeviceScaleFactor(deviceScaleFactor_);
  if (dropTarget_) {
    RevokeDragDrop(viewWindow_);
    dropTarget_->Release();
  }
  dragEvents_ = std::make_shared<OsrDragEventsImpl>(this);
  dropTarget_ = OsrDropTargetWin::Create(dragEvents_.get(), viewWindow_);
  RegisterDragDrop(viewWindow_, dropTarget_);
  imeHandler_ = std::make_unique<OsrImeHandlerWin>(viewWindow_);
  imeHandler_->disableIme();
}

std::unique_ptr<OsrRenderer> CefWebView::createOsrRenderer() {
  return std::make_unique<OsrRendererD3D11>(viewWindow_, config_.width, config_.height, config_.transparent);
}

void CefWebView::onAfterCreated(int browserId) {
  browser_ = client_ ? client_->browser() : nullptr;
  std::vector<std::function<void()>> tasks;
  tasks.swap(pendingTasks_);
  for (auto& task : tasks) task();
  if (focusPending_ && viewWindow_ && IsWindowVisible(viewWindow_)) focusBrowserContent();
  focusPending_ = false;
  applyCefPageFocus(focusTest(), "onAfterCreated", true);
}

void CefWebView::closeBrowser() {
  LOG(INFO) << "CefWebView::closeBrowser";
  if (client_ && client_->delegate()) client_->delegate()->detachView();
  if (config_.windowless && browser_)
    if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->WasHidden(true);
  if (client_ && !client_->closing()) client_->closeAllBrowsers(true);
  browser_ = nullptr;
  client_ = nullptr;
  appliedFocus_ = false;
  pendingTasks_.clear();
  if (config_.windowless) {
    if (viewWindow_) RevokeDragDrop(viewWindow_);
    if (dropTarget_) dropTarget_->Release();
    dropTarget_ = nullptr;
    dragEvents_.reset();
    if (renderer_) renderer_->stop();
    renderer_.reset();
    imeHandler_.reset();
  }
  onBrowserClosed();
}

void CefWebView::onBeforeClose(int browserId) {
  LOG(INFO) << "CefWebView::onBeforeClose browserId=" << browserId;
  browser_ = nullptr;
  appliedFocus_ = false;
}

// ---------------------------------------------------------------------------------------------
// Queries and page operations

std::string CefWebView::getUrl() {
  if (browser_)
    if (CefRefPtr<CefFrame> frame = browser_->GetMainFrame()) return frame->GetURL().ToString();
  return url_;
}

HWND CefWebView::browserWindowHandle() {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  return host ? host->GetWindowHandle() : nullptr;
}

CefViewClientDelegateInterface* CefWebView::clientDelegate() const {
  return client_ ? client_->delegate() : nullptr;
}

void CefWebView::loadUrl(const std::string& url) {
  // Pending tasks are dropped by closeBrowser and the destructor, so `self` outlives them.
  CefWebView* self = this;
  auto task = [self, url] {
    if (!self->browser_) return;
    if (CefRefPtr<CefFrame> frame = self->browser_->GetMainFrame()) {
      frame->LoadURL(url);
      self->url_ = url;
    }
  };
  // The task runs from onAfterCreated, or at once when the browser exists already.
  if (browser_)
    task();
  else
    pendingTasks_.push_back(task);
}

void CefWebView::executeJavaScript(const std::string& code) {
  if (code.empty()) return;
  if (!loading_ && browser_) {
    executeInMainFrame(code);
    return;
  }
  pendingScripts_.push_back(code);
}

void CefWebView::executeInMainFrame(const std::string& code) {
  CefRefPtr<CefFrame> frame = browser_ ? browser_->GetMainFrame() : nullptr;
  if (!frame) return;
  frame->ExecuteJavaScript(CefString(code), frame->GetURL(), 0);
}

void CefWebView::onLoadStart(const std::string&) {
  loading_ = true;
}

void CefWebView::onLoadError(int, const std::string&, const std::string&) {
  loading_ = false;
}

void CefWebView::onLoadEnd(const std::string&) {
  loading_ = false;
  setCursorWrap(false);
  applyCefPageFocus(focusTest(), "onLoadEnd", true);
  if (!pendingScripts_.empty() && browser_) {
    if (browser_->GetMainFrame())
      for (const std::string& code : pendingScripts_) executeInMainFrame(code);
    pendingScripts_.clear();
  }
}

// ---------------------------------------------------------------------------------------------
// Size, scale, visibility and focus

void CefWebView::resize(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const bool changed = width != config_.width || height != config_.height;
  config_.x = x;
  config_.y = y;
  config_.width = width;
  config_.height = height;
  viewRect_ = RECT{0, 0, width, height};
  if (viewWindow_) SetWindowPos(viewWindow_, nullptr, x, y, width, height, SWP_NOZORDER);
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (config_.windowless) {
    if (renderer_) renderer_->updateBounds(0, 0, width, height);
    if (host) {
      host->WasResized();
      if (changed) host->Invalidate(PET_VIEW);
    }
  } else if (host) {
    HWND own = host->GetWindowHandle();
    if (own && own != viewWindow_) SetWindowPos(own, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
  }
}

void CefWebView::onSize() {
  if (!config_.windowless || !viewWindow_) return;
  RECT client;
  GetClientRect(viewWindow_, &client);
  viewRect_ = client;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (renderer_ && width > 0 && height > 0) renderer_->updateBounds(0, 0, width, height);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) {
    host->WasResized();
    CefRefPtr<CefBrowser> browser = browser_;
    CefPostDelayedTask(TID_UI, std::function<void()>([browser] {
                         if (CefRefPtr<CefBrowserHost> later = hostOf(browser)) later->Invalidate(PET_VIEW);
                       }),
                       200);
  }
}

void CefWebView::setDeviceScaleFactor(float scale) {
  if (scale == deviceScaleFactor_) return;
  deviceScaleFactor_ = scale;
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) {
    host->NotifyScreenInfoChanged();
    host->WasResized();
    host->Invalidate(PET_VIEW);
  }
  if (renderer_) renderer_->setDeviceScaleFactor(scale);
}

void CefWebView::notifyScreenInfoChanged() {
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->NotifyScreenInfoChanged();
}

void CefWebView::notifyMoveOrResizeStarted() {
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->NotifyMoveOrResizeStarted();
}

void CefWebView::onWindowPaint() {
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->Invalidate(PET_VIEW);
}

void CefWebView::wasShown(bool shown) {
  if (viewWindow_) ShowWindow(viewWindow_, shown ? SW_SHOW : SW_HIDE);
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (!host) return;
  if (config_.windowless) {
    host->WasHidden(!shown);
    if (shown) applyCefPageFocus(focusTest(), "wasShown", true);
  } else if (HWND own = host->GetWindowHandle(); own && own != viewWindow_) {
    ShowWindow(own, shown ? SW_SHOW : SW_HIDE);
  }
}

bool CefWebView::focusTest() {
  return config_.windowless && browser_ && viewWindow_ && GetFocus() == viewWindow_ &&
         IsWindowVisible(viewWindow_);
}

void CefWebView::applyCefPageFocus(bool focused, const char* reason, bool force) {
  if (!config_.windowless || !browser_) return;
  if (focused == appliedFocus_ && !force) return;
  if (focused != appliedFocus_)
    LOG(INFO) << "CefWebView::applyCefPageFocus focused=" << (focused ? 1 : 0) << " at " << reason
              << " browser_id=" << browser_->GetIdentifier();
  appliedFocus_ = focused;
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->SetFocus(focused);
}

void CefWebView::focusBrowserContent() {
  if (config_.windowless) {
    if (!viewWindow_) return;
    SetFocus(viewWindow_);
    applyCefPageFocus(focusTest(), "focusBrowserContent", true);
    return;
  }
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  HWND own = host ? host->GetWindowHandle() : nullptr;
  focusPending_ = own == nullptr;
  if (own) SetFocus(own);
}

// ---------------------------------------------------------------------------------------------
// DevTools and popups

bool CefWebView::hasDevTools() {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  return host && host->HasDevTools();
}

bool CefWebView::showDevTools() {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (!host) return false;
  if (host->HasDevTools()) {
    if (devToolsWindow_ && IsWindow(devToolsWindow_)) SetFocus(devToolsWindow_);
    return true;
  }
  devToolsWindow_ = createPopupFrame("DevTools - " + getUrl());
  if (!devToolsWindow_) return false;
  CefWindowInfo info;
  fillPopupWindowInfo(devToolsWindow_, info);
  host->ShowDevTools(info, nullptr, CefBrowserSettings(), CefPoint());
  return true;
}

void CefWebView::closeDevTools() {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (host && host->HasDevTools()) host->CloseDevTools();
  if (devToolsWindow_ && IsWindow(devToolsWindow_)) DestroyWindow(devToolsWindow_);
  devToolsWindow_ = nullptr;
}

bool CefWebView::createPopupWindow(const CefString& targetUrl, CefWindowInfo& windowInfo,
                                   CefRefPtr<CefClient>& client, CefBrowserSettings&) {
  HWND frame = createPopupFrame(targetUrl.ToString());
  if (!frame) return true;  // cancels the popup
  fillPopupWindowInfo(frame, windowInfo);
  client = nullptr;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Off-screen geometry and frames

int CefWebView::toLogical(int value) const {
  const float scale = deviceScaleFactor_ > 0 ? deviceScaleFactor_ : 1.0f;
  return static_cast<int>(std::floor(static_cast<float>(value) / scale));
}

bool CefWebView::getRootScreenRect(CefRect& rect) {
  if (!viewWindow_ || !IsWindow(viewWindow_)) return false;
  getWindowLogicalRect(rect, GetAncestor(viewWindow_, GA_ROOT), deviceScaleFactor_);
  return true;
}

bool CefWebView::getViewRect(CefRect& rect) {
  const int width = viewRect_.right - viewRect_.left;
  const int height = viewRect_.bottom - viewRect_.top;
  rect = CefRect(0, 0, std::max(1, toLogical(width)), std::max(1, toLogical(height)));
  if (renderer_) renderer_->updateBounds(0, 0, width, height);
  return true;
}

bool CefWebView::getScreenPoint(int viewX, int viewY, int& screenX, int& screenY) {
  if (!viewWindow_ || !IsWindow(viewWindow_)) return false;
  const float scale = deviceScaleFactor_ > 0 ? deviceScaleFactor_ : 1.0f;
  POINT point{static_cast<int32_t>(std::floor(viewX * scale)),
              static_cast<int32_t>(std::floor(viewY * scale))};
  ClientToScreen(viewWindow_, &point);
  screenX = point.x;
  screenY = point.y;
  return true;
}

bool CefWebView::getScreenInfo(CefScreenInfo& info) {
  if (!viewWindow_ || !IsWindow(viewWindow_)) return false;
  const int width = viewRect_.right - viewRect_.left;
  const int height = viewRect_.bottom - viewRect_.top;
  info.device_scale_factor = deviceScaleFactor_;
  info.rect = CefRect(0, 0, std::max(1, toLogical(width)), std::max(1, toLogical(height)));
  info.available_rect = info.rect;
  if (renderer_) renderer_->updateBounds(0, 0, width, height);
  return true;
}

void CefWebView::onPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                         const void* buffer, int width, int height) {
  if (!config_.windowless || !renderer_) return;
  renderer_->onPaint(type, dirtyRects, buffer, width, height);
  renderer_->requestRender();
}

void CefWebView::onAcceleratedPaint(cef_paint_element_type_t type,
                                    const CefRenderHandler::RectList& dirtyRects,
                                    const CefAcceleratedPaintInfo& info) {
  if (!config_.windowless || !renderer_) return;
  renderer_->onAcceleratedPaint(type, dirtyRects, info);
  renderer_->requestRender();
}

}  // namespace cefview
