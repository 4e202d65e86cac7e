#include "tovra_web_view.h"

#include <cmath>

#include "app/app_config.h"
#include "cef_view/client/cef_view_client.h"
#include "cef_view/osr/win/osr_ime_handler_win.h"
#include "debug_pipe.h"
#include "environment_check.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/window_system.h"
#include "tovra_client_delegate.h"
#include "tovra_osr_renderer_d3d11.h"
#include "view_controller.h"
#include "web_storage_bridge.h"

namespace tovra {

namespace {

constexpr double kLogOfZoomStep = 0.1823215567939546;  // ln 1.2
// Child, visible, clipping children and siblings, tab stop.
constexpr uint32_t kWindowedStyle = 0x56010000;

CanvasPresenterFactory& presenterFactory() {
  static CanvasPresenterFactory factory;
  return factory;
}

bool monitorSize(HWND window, int& width, int& height) {
  if (!window) return false;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return false;
  width = info.rcMonitor.right - info.rcMonitor.left;
  height = info.rcMonitor.bottom - info.rcMonitor.top;
  return true;
}

bool positiveFinite(float value) {
  return std::isfinite(value) && value > 0.0f;
}

}  // namespace

void setCanvasPresenterFactory(CanvasPresenterFactory factory) {
  presenterFactory() = std::move(factory);
}

float zoomLevelFor(float zoomFactor) {
  return std::log(zoomFactor) / static_cast<float>(kLogOfZoomStep);
}

std::string copyKeyScript(bool alt, bool shift) {
  return std::string("(function(){") + "var el=document.getElementById('velquin_text_input');" + "if(el){" +
         "el.dispatchEvent(new KeyboardEvent('keydown',{key:'c',code:'KeyC',keyCode:67,ctrlKey:true,altKey:" +
         (alt ? "true" : "false") + ",shiftKey:" + (shift ? "true" : "false") +
         ",bubbles:true,cancelable:true}));" + "}" + "})()";
}

TovraWebView::TovraWebView(const TabViewConfig& config, HWND parent, ViewController* owner,
                           bool needStartupDialog, bool deferCreate)
    : cefview::CefWebView(config, deferCreate), owner_(owner), needStartupDialog_(needStartupDialog) {
  if (parent) setParentWindow(parent);
}

TovraWebView::~TovraWebView() {
  unregisterStorageView(this);
  debugPipeName_.clear();
  canvasPresenter_.reset();
}

std::unique_ptr<cefview::OsrRenderer> TovraWebView::createOsrRenderer() {
  return std::make_unique<TovraOsrRendererD3D11>(windowHandle(), config().width, config().height,
                                                 config().transparent);
}

CanvasRenderer* TovraWebView::osrRenderer() const {
  return dynamic_cast<CanvasRenderer*>(renderer_.get());
}

void TovraWebView::resize(int x, int y, int width, int height) {
  cefview::CefWebView::resize(x, y, width, height);
  if (width > 0 && height > 0 && canvasPresenter_) canvasPresenter_->resize(width, height);
}

void TovraWebView::onAfterCreated(int browserId) {
  cefview::CefWebView::onAfterCreated(browserId);
  applyZoomLevel();
}

void TovraWebView::onBrowserClosed() {
  canvasPresenter_.reset();
}

CefRefPtr<CefDictionaryValue> TovraWebView::startupInfo() {
  CefRefPtr<CefDictionaryValue> info = CefDictionaryValue::Create();
  info->SetString("NativePageUrl", url_);
  info->SetString("NativeRemoteOrigin", "https://" + AppConfig::webHost());
  CefRefPtr<CefListValue> surface = CefListValue::Create();
  surface->SetInt(0, config_.width);
  surface->SetInt(1, config_.height);
  info->SetList("SurfaceSize", surface);
  info->SetBool("NeedStartupDialog", needStartupDialog_);
  info->SetBool("WebFallback", g_webFallback);
  int width = 0, height = 0;
  if (monitorSize(viewWindow_, width, height)) {
    CefRefPtr<CefListValue> screen = CefListValue::Create();
    screen->SetInt(0, width);
    screen->SetInt(1, height);
    info->SetList("ScreenInfo", screen);
  }
  if (needStartupDialog_) info->SetString("DebugPipeName", debugPipeName_);
  return info;
}

void TovraWebView::createCefBrowser() {
  if (client_) return;
  clearCanvasRect();
  canvasPresenter_.reset();
  client_ = new cefview::CefViewClient(std::make_shared<TovraClientDelegate>(this, url_, owner_));
  CefWindowInfo info;
  if (parentWindow_ && (GetWindowLongPtr(parentWindow_, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
    info.ex_style = WS_EX_NOACTIVATE;
  if (!config_.windowless) {
    std::unique_ptr<CanvasPresenter> presenter;
    if (presenterFactory()) presenter = presenterFactory()(viewWindow_, config_.width, config_.height);
    if (presenter && config_.isTitlebar) presenter->setBackgroundFillFraction(kTitlebarFillFraction);
    if (presenter && presenter->initialize()) {
      if (deviceScaleFactor_ > 0.0f) presenter->setDeviceScaleFactor(deviceScaleFactor_);
      presenter->setColorMode(darkMode_ ? 1 : 0);
      canvasPresenter_ = std::move(presenter);
    } else if (config_.isTitlebar) {
      LOG(WARNING)
          << "TovraWebView: titlebar presenter init failed; windowed keeps running without background fill";
    } else {
      LOG(WARNING) << "TovraWebView: canvas presenter init failed, falling back to OSR";
      config_.windowless = true;
    }
  }
  if (config_.windowless) {
    info.windowless_rendering_enabled = true;
    info.shared_texture_enabled = true;
  } else {
    info.style = kWindowedStyle;
    info.bounds = CefRect(0, 0, config_.width, config_.height);
  }
  info.parent_window = viewWindow_;
  info.runtime_style = CEF_RUNTIME_STYLE_ALLOY;
  CefBrowserSettings settings;
  settings.windowless_frame_rate = config_.windowlessFrameRate;
  settings.background_color = config_.backgroundColor;
  if (needStartupDialog_) debugPipeName_ = startDebugPipe();
  CefBrowserHost::CreateBrowser(info, client_.get(), CefString(url_), settings, startupInfo(), nullptr);
  if (config_.windowless) setupOsr();
}

// ---------------------------------------------------------------------------------------------
// Notifications, zoom and colour

void TovraWebView::sendToRenderer(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefFrame> frame = browser_ ? browser_->GetMainFrame() : nullptr;
  if (frame) frame->SendProcessMessage(PID_RENDERER, message);
}

void TovraWebView::setDeviceScaleFactor(float scale) {
  const float old = deviceScaleFactor_;
  cefview::CefWebView::setDeviceScaleFactor(scale);
  if (!(old == scale))
    LOG(INFO) << "[WinScreenTrace] backing scale changed role=" << role()
              << " browser_id=" << browserIdOrNone() << " old_scale=" << old << " new_scale=" << scale;
  if (browser_) {
    CefRefPtr<CefBrowser> browser = browser_;
    CefPostDelayedTask(TID_UI, std::function<void()>([browser] {
                         if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->Invalidate(PET_VIEW);
                       }),
                       100);
  }
  if (scale > 0.0f && canvasPresenter_) canvasPresenter_->setDeviceScaleFactor(scale);
  if (positiveFinite(canvasScale_) && positiveFinite(deviceScaleFactor_)) {
    const float ratio = canvasScale_ / deviceScaleFactor_;
    if (positiveFinite(ratio)) {
      if (CanvasRenderer* renderer = osrRenderer()) renderer->setCanvasScaleRatio(ratio);
      if (canvasPresenter_) canvasPresenter_->setCanvasScaleRatio(ratio);
    }
  }
  sendScreenInfo();
}

void TovraWebView::sendScreenInfo() {
  int width = 0, height = 0;
  if (!browser_ || !monitorSize(viewWindow_, width, height)) return;
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!frame) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_ScreenInfoChange");
  message->GetArgumentList()->SetInt(0, width);
  message->GetArgumentList()->SetInt(1, height);
  frame->SendProcessMessage(PID_RENDERER, message);
  LOG(INFO) << "[WinScreenTrace] screen changed role=" << role() << " browser_id=" << browserIdOrNone()
            << " scale=" << deviceScaleFactor_ << " pixels=" << width << "x" << height;
}

void TovraWebView::setCanvasScale(float ratio) {
  if (!positiveFinite(ratio) || !positiveFinite(deviceScaleFactor_)) return;
  const float quotient = ratio / deviceScaleFactor_;
  if (!positiveFinite(quotient)) return;
  canvasScale_ = ratio;
  if (CanvasRenderer* renderer = osrRenderer()) renderer->setCanvasScaleRatio(quotient);
  if (canvasPresenter_) canvasPresenter_->setCanvasScaleRatio(quotient);
}

void TovraWebView::setCanvasRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  hasCanvasRect_ = true;
  canvasRect_ = RECT{x, y, x + width, y + height};
}

void TovraWebView::clearCanvasRect() {
  hasCanvasRect_ = false;
  canvasRect_ = RECT{0, 0, 0, 0};
  canvasScale_ = 0.0f;
}

void TovraWebView::setZoomFactor(float factor) {
  zoomFactor_ = positiveFinite(factor) ? factor : 1.0f;
  applyZoomLevel();
}

void TovraWebView::applyZoomLevel() {
  if (!CefCurrentlyOn(TID_UI) || !browser_) return;
  CefRefPtr<CefBrowserHost> host = browser_->GetHost();
  if (!host) return;
  const double level = zoomLevelFor(zoomFactor_);
  const double current = host->GetZoomLevel();
  if (!std::isfinite(current) || std::fabs(current - level) > 1e-6) host->SetZoomLevel(level);
}

void TovraWebView::setColorMode(const std::string& mode) {
  darkMode_ = mode == "dark";
  if (CanvasRenderer* renderer = osrRenderer()) renderer->setColorMode(darkMode_ ? 1 : 0);
  if (canvasPresenter_) canvasPresenter_->setColorMode(darkMode_ ? 1 : 0);
}

void TovraWebView::setCanvasVisibility(bool visible) {
  if (!browser_) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_CanvasVisibility");
  message->GetArgumentList()->SetBool(0, visible);
  sendToRenderer(message);
  LOG(INFO) << "[CanvasVisibility] browser_id=" << browser_->GetIdentifier()
            << " visible=" << (visible ? "true" : "false");
}

void TovraWebView::notifyWindowState(const std::string& json) {
  auto* delegate = client_ ? dynamic_cast<cefview::CefViewClientDelegate*>(client_->delegate()) : nullptr;
  CefRefPtr<CefFrame> frame = browser_ ? browser_->GetMainFrame() : nullptr;
  if (delegate && frame) delegate->callJsFunction("getWindowState", json, frame);
}

void TovraWebView::notifyStorageUpdate(const std::string&, const std::string& update, bool session) {
  if (!client_ || client_->closing() || !browser_) return;
  auto* delegate = dynamic_cast<TovraClientDelegate*>(client_->delegate());
  if (!delegate) return;
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!delegate->isTrustedFrame(frame)) return;
  delegate->callJsFunction(session ? "sessionStorage_onUpdate" : "fileStorage_onUpdate", update, frame);
}

void TovraWebView::onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message ? message->GetArgumentList() : nullptr;
  if (!args) return;
  editableFocused_ = args->GetBool(0);
  textInputElementFocused_ = args->GetSize() >= 2 && args->GetBool(1);
  if (!imeHandler_) return;
  if (!editableFocused_) {
    imeHandler_->disableIme();
    return;
  }
  imeHandler_->enableIme();
  if (args->GetSize() > 2 && args->GetType(2) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> caret = args->GetDictionary(2);
    auto device = [this](int value) { return static_cast<int>(std::floor(value * deviceScaleFactor_)); };
    imeHandler_->setCaretRect(CefRect(device(caret->GetInt("caretX")), device(caret->GetInt("caretY")),
                                      device(caret->GetInt("caretWidth")),
                                      device(caret->GetInt("caretHeight"))));
  }
}

bool TovraWebView::handleShortcutKey(int windowsKeyCode, uint32_t modifiers) {
  const bool control = modifiers & EVENTFLAG_CONTROL_DOWN;
  if (windowsKeyCode == 0x7A) {
    if (owner_) owner_->toggleFullscreen();
    return true;
  }
  if (windowsKeyCode == 'W' && control) {
    if (owner_) owner_->closeCurrentTab();
    return true;
  }
  if (windowsKeyCode == 'R' && control) return false;
  if (windowsKeyCode == 'C' && control && textInputElementFocused_ && browser_) {
    if (CefRefPtr<CefFrame> frame = browser_->GetMainFrame()) {
      frame->ExecuteJavaScript(
          copyKeyScript(modifiers & EVENTFLAG_ALT_DOWN, modifiers & EVENTFLAG_SHIFT_DOWN), frame->GetURL(),
          0);
      return true;
    }
  }
  return cefview::CefWebView::handleShortcutKey(windowsKeyCode, modifiers);
}

// ---------------------------------------------------------------------------------------------
// Title-bar overlay geometry

float TovraWebView::effectiveScale() const {
  return (zoomFactor_ > 0.0f ? zoomFactor_ : 1.0f) * (deviceScaleFactor_ > 0.0f ? deviceScaleFactor_ : 1.0f);
}

static bool rectEmpty(const RECT& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

bool TovraWebView::isPassThrough(POINT p) const {
  const float scale = effectiveScale();
  if (rectEmpty(interactiveRect)) return static_cast<int>(p.y / scale) > 45;
  return p.y > interactiveRect.bottom + static_cast<int>(scale * 10);
}

bool TovraWebView::isInInteractiveRect(POINT p) const {
  if (rectEmpty(interactiveRect)) return false;
  const int m = static_cast<int>(effectiveScale() * 10);
  return interactiveRect.left - m <= p.x && p.x < interactiveRect.right + m &&
         interactiveRect.top - m <= p.y && p.y < interactiveRect.bottom + m;
}

// ---------------------------------------------------------------------------------------------
// The tab controller's view

void TovraTabView::setVisible(bool visible) {
  if (HWND window = view_->windowHandle()) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
  view_->wasShown(visible);
}

void TovraTabView::setBackgroundFillFraction(float fraction) {
  if (CanvasPresenter* presenter = view_->canvasPresenter()) presenter->setBackgroundFillFraction(fraction);
}

void TovraTabView::bringToTop() {
  if (HWND window = view_->windowHandle())
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void installTovraWebViews(HWND mainWindow) {
  setTabViewFactory([mainWindow](ViewController* owner, const TabViewConfig& config, bool needStartupDialog,
                                 bool deferCreate) -> std::shared_ptr<TabView> {
    auto view = std::make_shared<TovraWebView>(config, mainWindow, owner, needStartupDialog, deferCreate);
    return std::make_shared<TovraTabView>(view);
  });
}

}  // namespace tovra
