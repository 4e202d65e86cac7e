#include "main_window.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "about_window.h"
#include "app/browser_app_delegate.h"
#include "cef_view/global/cef_context.h"
#include "cef_view/utils/win/window_effects.h"
#include "cef_view/utils/win/window_utils.h"
#include "page_interface.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/controls.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"
#include "process_launch.h"
#include "shell_services.h"
#include "single_instance_guard.h"

namespace tovra {
namespace {

constexpr uint32_t kMainWindowStyle = 0x820F0000;  // popup, clip children, system menu, frame, boxes
constexpr uint32_t kMaximizeStyle = 0x01000000;
constexpr uint32_t kMinimizeStyle = 0x20000000;

RECT workAreaOf(HWND window) {
  MONITORINFO info;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfo(monitor, &info)) return info.rcWork;
  return RECT{0, 0, 1920, 1040};
}

RECT monitorRectOf(HWND window) {
  MONITORINFO info;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfo(monitor, &info)) return info.rcMonitor;
  return RECT{0, 0, 1920, 1080};
}

void placeWindow(HWND window, const RECT& r, UINT flags) {
  SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags | SWP_NOZORDER);
}

}  // namespace

std::string readAppsTheme() {
  // The per-user settings store: one file per value, holding its DWORD in decimal.
  std::string state = platform::platformStateFolder();
  if (state.empty()) return "light";
  std::ifstream in(state + "/registry/Themes/Personalize/AppsUseLightTheme");
  long long value = -1;
  if (in >> value && value == 0) return "dark";
  return "light";
}

MainWindow::MainWindow() {
  backdropKind_ = cefview::GetWindowsBuildNumber() >= 22000 ? 1 : 0;
}

MainWindow::~MainWindow() {
  if (textScaleMonitor_) {
    textScaleMonitor_->stop();
    textScaleMonitor_.reset();
  }
  if (viewController_) {
    viewController_->saveTabConfig();
    viewController_->closeAllWebViews();
    viewController_.reset();
  }
  if (trayIcon_) {
    trayIcon_->remove();
    trayIcon_.reset();
  }
  setActivationTarget(nullptr);
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtr(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void MainWindow::create(const InitialPlacement& placement) {
  if (created_) return;
  topmost_ = placement.topmost;
  initialRect_ = placement.rect;
  initialShowKind_ = placement.showKind;
  createRootWindow();
  initializeContent();
  theme_ = readAppsTheme();
  if (backdropKind_ == 1 && window_ != nullptr) {
    cefview::SetAcrylicAccent(window_,
                              theme_ == "dark" ? cefview::kDarkAcrylicColor : cefview::kLightAcrylicColor);
  }
  if (viewController_) viewController_->applyColorMode(theme_);
  if (!placement.startHidden) show(initialShowKind_);
  created_ = true;
}

void MainWindow::createRootWindow() {
  if (window_ != nullptr) return;
  const char* title = webFallbackMode() ? "Tovra [Web Fallback]" : "Tovra";
  // Registered on first use; a class that exists already is the one this window needs.
  WNDCLASS windowClass;
  windowClass.style = 0;
  windowClass.lpfnWndProc = &MainWindow::windowProc;
  windowClass.hCursor = IDC_ARROW;
  windowClass.lpszClassName = kMainWindowClass;
  RegisterClass(&windowClass);
  uint32_t exStyle = 0;
  if (topmost_) exStyle |= WS_EX_TOPMOST;
  if (initialShowKind_ == WindowShowKind::kNoActivate) exStyle |= WS_EX_NOACTIVATE;
  uint32_t style = kMainWindowStyle;
  if (initialShowKind_ == WindowShowKind::kMaximized) style |= kMaximizeStyle;
  if (initialShowKind_ == WindowShowKind::kMinimized) style |= kMinimizeStyle;
  int x = initialRect_.left;
  int y = initialRect_.top;
  int width = initialRect_.right - initialRect_.left;
  int height = initialRect_.bottom - initialRect_.top;
  if (width == 0 || height == 0) {
    RECT work = workAreaOf(nullptr);
    x = work.left;
    y = work.top;
    width = work.right - work.left;
    height = work.bottom - work.top;
  }
  restoredRect_ = RECT{x, y, x + width, y + height};
  HWND window = CreateWindowEx(exStyle, kMainWindowClass, title, style & ~WS_VISIBLE, x, y, width, height,
                               nullptr, this);
  if (window == nullptr) {
    LOG(ERROR) << "createRootWindow: CreateWindowEx failed, error=" << GetLastError();
    return;
  }
  window_ = window;
  setActivationTarget(window_);
  cefview::ApplyWindowBackdrop(window_, backdropKind_);
}

void MainWindow::initializeContent() {
  if (window_ == nullptr) return;
  dpiScale_ = cefview::getWindowScaleFactor(window_);
  frame_.window = window_;
  frame_.dpiScale = dpiScale_;
  frame_.host = this;
  viewController_ = std::make_unique<ViewController>(window_);
  viewController_->setOwner(this);
  viewController_->setDeviceScaleFactor(dpiScale_);
  textScaleMonitor_ = std::make_unique<TextScaleMonitor>();
  textScale_ = textScaleMonitor_->start(window_, kMsgTextScaleChanged);
  frame_.textScale = textScale_;
  viewController_->setTextScaleFactor(textScale_);
  RECT client;
  GetClientRect(window_, &client);
  viewController_->initialize(client.right - client.left, client.bottom - client.top);
  viewController_->showMainWindow();
}

void MainWindow::resizeContent() {
  if (!viewController_ || window_ == nullptr) return;
  RECT client;
  GetClientRect(window_, &client);
  viewController_->resize(client.right - client.left, client.bottom - client.top);
  reportMaximizedState();
  viewController_->notifyScreenInfoChanged();
}

void MainWindow::show(WindowShowKind kind) {
  if (window_ == nullptr) return;
  switch (kind) {
    case WindowShowKind::kMinimized:
      ShowWindow(window_, SW_SHOW);
      CloseWindow(window_);
      return;
    case WindowShowKind::kFullscreen:
      if (!fullscreen_) toggleFullscreen();
      return;
    case WindowShowKind::kMaximized:
      restoreWindow(window_);
      if (!maximized_) {
        maximized_ = true;
        placeWindow(window_, workAreaOf(window_), SWP_SHOWWINDOW);
      }
      ShowWindow(window_, SW_SHOW);
      break;
    case WindowShowKind::kNoActivate:
      restoreWindow(window_);
      ShowWindow(window_, SW_SHOWNA);
      break;
    default:
      restoreWindow(window_);
      ShowWindow(window_, SW_SHOWNORMAL);
      break;
  }
  resizeContent();
}

void MainWindow::reportMaximizedState() {
  frameMaximized_ = maximized_;
  frame_.frameMaximized = maximized_;
  if (frameMaximized_ == reportedMaximized_) return;
  reportedMaximized_ = frameMaximized_;
  if (window_ != nullptr) PostMessage(window_, kMsgPushWindowState, 0, 0);
}

bool MainWindow::isMaximized() const {
  return window_ != nullptr && maximized_;
}

void MainWindow::minimize() {
  if (window_ != nullptr) CloseWindow(window_);
}

void MainWindow::toggleMaximize() {
  if (window_ == nullptr) return;
  if (maximized_) {
    maximized_ = false;
    placeWindow(window_, restoredRect_, 0);
  } else {
    RECT current;
    GetWindowRect(window_, &current);
    restoredRect_ = current;
    maximized_ = true;
    placeWindow(window_, workAreaOf(window_), SWP_SHOWWINDOW);
  }
  restoreWindow(window_);
  ShowWindow(window_, SW_SHOW);
  resizeContent();
}

void MainWindow::close() {
  if (window_ != nullptr) PostMessage(window_, WM_CLOSE, 0, 0);
}

void MainWindow::requestQuit() {
  quitRequested_ = true;
  if (window_ != nullptr) PostMessage(window_, WM_CLOSE, 0, 0);
}

void MainWindow::toggleFullscreen() {
  if (window_ == nullptr) return;
  if (!fullscreen_) {
    GetWindowRect(window_, &savedFullscreenRect_);
    savedFullscreenMaximized_ = maximized_;
    savedStyle_ = static_cast<uint32_t>(GetWindowLongPtr(window_, GWL_STYLE));
    SetWindowLongPtr(window_, GWL_STYLE, savedStyle_ & ~0x21CC0000u);
    placeWindow(window_, monitorRectOf(window_), SWP_SHOWWINDOW);
    fullscreen_ = true;
    frame_.fullscreen = true;
  } else {
    SetWindowLongPtr(window_, GWL_STYLE, savedStyle_);
    placeWindow(window_, savedFullscreenRect_, SWP_NOACTIVATE);
    maximized_ = savedFullscreenMaximized_;
    fullscreen_ = false;
    frame_.fullscreen = false;
  }
  resizeContent();
}

void MainWindow::applyTheme(const std::string& theme) {
  theme_ = theme;
  if (backdropKind_ == 1 && window_ != nullptr) {
    cefview::SetAcrylicAccent(window_,
                              theme == "dark" ? cefview::kDarkAcrylicColor : cefview::kLightAcrylicColor);
  }
  if (viewController_) viewController_->applyColorMode(theme);
}

void MainWindow::setTitleBarInteractiveRegion(int32_t x, int32_t y, int32_t width, int32_t height) {
  frame_.setTitleBarInteractiveRegion(x, y, width, height);
}

void MainWindow::dismissTitlebarMenus() {
  if (viewController_) viewController_->dismissTitlebarMenus();
}

void MainWindow::notifyMoveOrResizeStarted() {
  if (viewController_) viewController_->notifyMoveOrResizeStarted();
}

void MainWindow::setDeviceScaleFactor(float scale) {
  dpiScale_ = scale;
  if (viewController_) viewController_->setDeviceScaleFactor(scale);
}

void MainWindow::openUrl(const std::string& link) {
  if (!viewController_) return;
  if (window_ != nullptr) {
    if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOW);
    restoreWindow(window_);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window_);
  }
  viewController_->openDocumentLink(link);
}

void MainWindow::showDevTools() {
  if (viewController_) viewController_->showDevTools();
}

void MainWindow::openMcpSettings() {
  if (viewController_) viewController_->openMcpSettings();
}

std::string MainWindow::updateStatusJson() const {
  using nlohmann::json;
  json status{{"ready", false},   {"version", ""},        {"dismissed", false},
              {"updateState", 0}, {"autoInstall", false}, {"toast", nullptr}};
  if (shellServices().updateStatusJson) {
    json given = json::parse(shellServices().updateStatusJson(), nullptr, false);
    if (given.is_object()) {
      for (auto it = given.begin(); it != given.end(); ++it) {
        if (status.contains(it.key())) status[it.key()] = it.value();
      }
      if (!status["toast"].is_object()) status["toast"] = nullptr;
    }
  }
  return status.dump(-1, ' ', true, json::error_handler_t::replace);
}

void MainWindow::pushUpdateStatus() {
  if (!viewController_) return;
  std::string script = page::updateStatusScript(updateStatusJson());
  viewController_->executeScriptInTabs(script);
  viewController_->executeScriptInTitlebar(script);
}

void MainWindow::restartApp(const std::vector<std::string>& extraArguments) {
  LOG(INFO) << "restartApp: launching new instance";
  std::string path = platform::currentExecutablePath();
  std::vector<std::string> arguments{"--parent-pid=" + std::to_string(::getpid())};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  int pid = path.empty() ? -1 : spawnDetached(path, arguments);
  LOG(INFO) << "restartApp: CreateProcessW returned " << (pid > 0 ? 1 : 0)
            << ", error=" << (pid > 0 ? 0 : errno);
  requestQuit();
}

void MainWindow::clearCacheAndRestart() {
  LOG(INFO) << "clearCacheAndRestart: delegating cache cleanup to new process";
  restartApp({"--clear-cache"});
}

WindowPlacement MainWindow::currentPlacement() const {
  WindowPlacement placement;
  placement.showCmd = IsIconic(window_) ? kShowMinimized : (maximized_ ? kShowMaximized : kShowNormal);
  RECT current;
  GetWindowRect(window_, &current);
  placement.normalPosition =
      (maximized_ || fullscreen_) ? (fullscreen_ ? savedFullscreenRect_ : restoredRect_) : current;
  return placement;
}

bool MainWindow::onClose() {
  if (window_ != nullptr) saveWindowState(currentPlacement());
  // Without a notification-area icon a hidden window could never be brought back: close for good.
  if (closeEndsProgram(trayIcon_ && trayIcon_->added(), quitRequested_)) {
    quitRequested_ = true;
    CloseAboutWindow();
    if (trayIcon_) trayIcon_->remove();
    if (viewController_) {
      viewController_->saveTabConfig();
      viewController_->closeAllWebViews();
    }
    return false;
  }
  ShowWindow(window_, SW_HIDE);
  return true;
}

LRESULT MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    cefview::setWindowUserData(window, self);
    if (self != nullptr) self->window_ = window;
    return DefWindowProc(window, message, wParam, lParam);
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProc(window, message, wParam, lParam);
  if (self->trayIcon_ && self->trayIcon_->handleMessage(message, wParam, lParam)) return 0;
  LRESULT frameResult = 0;
  if (self->frame_.window == window && self->frame_.handleMessage(message, wParam, lParam, &frameResult)) {
    return frameResult;
  }
  switch (message) {
    case WM_CREATE:
      self->trayIcon_ = std::make_unique<TrayIcon>(window, self);
      self->trayIcon_->add();
      return DefWindowProc(window, message, wParam, lParam);
    case WM_MOVE:
      if (self->viewController_) {
        self->viewController_->notifyMoveOrResizeStarted();
        self->viewController_->notifyScreenInfoChanged();
      }
      return 0;
    case WM_SIZE:
      if (self->viewController_) {
        self->viewController_->resize(LOWORD(lParam), HIWORD(lParam));
        self->reportMaximizedState();
        self->viewController_->notifyScreenInfoChanged();
      }
      return DefWindowProc(window, message, wParam, lParam);
    case WM_CLOSE:
      if (self->onClose()) return 0;
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      setActivationTarget(nullptr);
      cefview::CefContext::instance().quitMessageLoop();
      return DefWindowProc(window, message, wParam, lParam);
    case kMsgPushWindowState:
      if (self->viewController_) self->viewController_->pushWindowState();
      return 0;
    case kMsgTextScaleChanged:
      if (self->viewController_) {
        float scale = ReadTextScaleFactor();
        self->textScale_ = scale > 0 ? scale : 1.0f;
        self->frame_.textScale = self->textScale_;
        self->viewController_->setTextScaleFactor(self->textScale_);
      }
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace tovra
