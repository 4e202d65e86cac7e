#include "child_window_adapter.h"

#include <algorithm>
#include <cstdio>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

constexpr LRESULT kHitTransparent = -1;  // HTTRANSPARENT
constexpr LRESULT kHitSysMenu = 3;       // HTSYSMENU
constexpr LRESULT kHitMaxButton = 9;     // HTMAXBUTTON
constexpr UINT kNcLButtonDblClk = 0x00A3;
constexpr const char* kWidgetClass = "Chrome_WidgetWin_1";
constexpr const char* kInputClass = "Chrome_RenderWidgetHostHWND";
constexpr const char* kIntermediateClass = "Intermediate D3D Window";
constexpr const char* kOleDropTargetProperty = "OleDropTargetInterface";

ChildWindowAdapter* ownerOf(HWND window) {
  return static_cast<ChildWindowAdapter*>(GetProp(window, ChildWindowAdapter::kOwnerProperty));
}

bool alive(HWND window) {
  return window && IsWindow(window);
}

POINT screenPointToClient(HWND window, LPARAM lParam) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &point);
  return point;
}

HWND firstChildOfClass(HWND parent, const char* className) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetClassNameOf(child) == className) return child;
  return nullptr;
}

WNDPROC subclass(HWND window, ChildWindowAdapter* adapter, WNDPROC proc) {
  SetProp(window, ChildWindowAdapter::kOwnerProperty, adapter);
  return reinterpret_cast<WNDPROC>(SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

LRESULT callPrevious(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return previous ? CallWindowProc(previous, window, message, wParam, lParam)
                  : DefWindowProc(window, message, wParam, lParam);
}

bool isButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

}  // namespace

ChildWindowAdapter::~ChildWindowAdapter() {
  detachChildWindows();
  unsubclassHostWindow();
}

const char* ChildWindowAdapter::suffix() const {
  return owner_.isTitlebar() ? " (titlebar)" : " (content)";
}

void ChildWindowAdapter::subclassHostWindow(HWND host) {
  if (!alive(host)) return;
  hostPrevProc_ = subclass(host, this, &ChildWindowAdapter::hostWindowProc);
  hostWindow_ = host;
  LOG(INFO) << "TovraWebView: subclassed windowed CEF child hwnd=" << static_cast<void*>(host) << suffix();
  startAdaptationTimer();
  adaptChildWindows();
}

void ChildWindowAdapter::unsubclassHostWindow() {
  if (alive(hostWindow_)) {
    stopAdaptationTimer();
    if (hostPrevProc_) SetWindowLongPtr(hostWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hostPrevProc_));
    RemoveProp(hostWindow_, kOwnerProperty);
  }
  hostWindow_ = nullptr;
  hostPrevProc_ = nullptr;
}

void ChildWindowAdapter::startAdaptationTimer() {
  if (alive(hostWindow_)) SetTimer(hostWindow_, kAdaptationTimerId, kAdaptationPeriodMs, nullptr);
}

void ChildWindowAdapter::stopAdaptationTimer() {
  if (alive(hostWindow_)) KillTimer(hostWindow_, kAdaptationTimerId);
}

void ChildWindowAdapter::setChromiumDropTarget(IDropTarget* target) {
  if (target == chromiumDropTarget_) return;
  if (target) target->AddRef();
  if (chromiumDropTarget_) chromiumDropTarget_->Release();
  chromiumDropTarget_ = target;
}

void ChildWindowAdapter::countFailedAdaptation(const char* what) {
  if (adaptationAttempts_++ < kMaxAdaptationAttempts - 1) return;
  LOG(WARNING) << "TovraWebView: windowed " << what << " input adaptation timed out (browserHwnd="
               << static_cast<void*>(owner_.browserHostWindow())
               << ", widgetHwnd=" << static_cast<void*>(widgetWindow_)
               << ", inputHwnd=" << static_cast<void*>(inputWindow_)
               << "); Chromium window structure may have changed";
  stopAdaptationTimer();
}

void ChildWindowAdapter::adaptChildWindows() {
  if (owner_.offscreen() || !owner_.hasBrowser()) return;
  if (HWND host = owner_.browserHostWindow()) {
    if (HWND widget = firstChildOfClass(host, kWidgetClass)) {
      for (HWND child = GetWindow(widget, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetClassNameOf(child) == kIntermediateClass && IsWindowEnabled(child)) EnableWindow(child, FALSE);
      if (widgetWindow_ && !IsWindow(widgetWindow_)) widgetWindow_ = nullptr, widgetPrevProc_ = nullptr;
      if (inputWindow_ && !IsWindow(inputWindow_)) inputWindow_ = nullptr, inputPrevProc_ = nullptr;
      if (!widgetWindow_) {
        widgetPrevProc_ = subclass(widget, this, &ChildWindowAdapter::childWindowProc);
        widgetWindow_ = widget;
        LOG(INFO) << "TovraWebView: subclassed widget hwnd=" << static_cast<void*>(widget) << suffix();
      }
      if (!inputWindow_) {
        if (HWND input = firstChildOfClass(widget, kInputClass)) {
          inputPrevProc_ = subclass(input, this, &ChildWindowAdapter::childWindowProc);
          inputWindow_ = input;
          LOG(INFO) << "TovraWebView: subclassed input hwnd=" << static_cast<void*>(input) << suffix();
        }
      }
    }
  }
  if (!owner_.isTitlebar()) {
    if (widgetWindow_ && inputWindow_) {
      adaptationAttempts_ = 0;
      stopAdaptationTimer();
    } else {
      countFailedAdaptation("content");
    }
    return;
  }
  if (dropRouter_) {
    if (alive(dropRouterWindow_)) {
      adaptationAttempts_ = 0;
      stopAdaptationTimer();
      return;
    }
    dropRouter_->detach();
    dropRouter_->Release();
    dropRouter_ = nullptr;
    setChromiumDropTarget(nullptr);
    dropRouterWindow_ = nullptr;
  }
  IDropTarget* chromium = inputWindow_ && widgetWindow_
                              ? static_cast<IDropTarget*>(GetProp(widgetWindow_, kOleDropTargetProperty))
                              : nullptr;
  if (!chromium) {
    countFailedAdaptation("titlebar");
    return;
  }
  setChromiumDropTarget(chromium);
  RevokeDragDrop(widgetWindow_);
  auto* router = new TitlebarDropRouter(&owner_);
  const HRESULT result = RegisterDragDrop(widgetWindow_, router);
  if (result < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<uint32_t>(result));
    LOG(WARNING) << "TovraWebView: RegisterDragDrop failed, hr=0x" << code;
    router->destroyUnreferenced();
    setChromiumDropTarget(nullptr);
  } else {
    router->AddRef();  // the view's reference
    dropRouter_ = router;
    dropRouterWindow_ = widgetWindow_;
    LOG(INFO) << "TovraWebView: titlebar drop router installed, hwnd=" << static_cast<void*>(widgetWindow_);
  }
  adaptationAttempts_ = 0;
  stopAdaptationTimer();
}

void ChildWindowAdapter::detachChildWindows() {
  stopAdaptationTimer();
  if (dropRouter_) dropRouter_->detach();
  if (alive(dropRouterWindow_) && dropRouter_) RevokeDragDrop(dropRouterWindow_);
  dropRouterWindow_ = nullptr;
  auto restore = [](HWND& window, WNDPROC& previous) {
    if (alive(window)) {
      if (previous) SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      RemoveProp(window, kOwnerProperty);
    }
    window = nullptr;
    previous = nullptr;
  };
  restore(inputWindow_, inputPrevProc_);
  restore(widgetWindow_, widgetPrevProc_);
  adaptationAttempts_ = 0;
  setChromiumDropTarget(nullptr);
  if (dropRouter_) {
    dropRouter_->Release();
    dropRouter_ = nullptr;
  }
}

bool ChildWindowAdapter::dropsCtrlWheel(WPARAM wParam) const {
  return (wParam & MK_CONTROL) && (owner_.blockCtrlWheel() || !owner_.hasCanvasRect());
}

LRESULT ChildWindowAdapter::hostHitTest(WPARAM wParam, LPARAM lParam) {
  const POINT point = screenPointToClient(owner_.viewWindow(), lParam);
  if (owner_.overlay()) {
    if (owner_.isPassThrough(point)) return kHitTransparent;
    if (owner_.isInInteractiveRect(point)) return HTCLIENT;
  }
  HWND parent = owner_.parentWindow();
  if (!parent) return kHitTransparent;
  return SendMessage(parent, WM_NCHITTEST, wParam, lParam) == HTCLIENT ? HTCLIENT : kHitTransparent;
}

LRESULT ChildWindowAdapter::childHitTest(WPARAM wParam, LPARAM lParam) {
  const POINT point = screenPointToClient(owner_.viewWindow(), lParam);
  if (owner_.overlay()) {
    if (owner_.isPassThrough(point)) return kHitTransparent;
    if (owner_.isInInteractiveRect(point)) return HTCLIENT;
  }
  HWND parent = owner_.parentWindow();
  if (!parent) return HTCLIENT;
  const LRESULT answer = SendMessage(parent, WM_NCHITTEST, wParam, lParam);
  if (answer == HTCAPTION) return HTCAPTION;
  if (answer >= kHitSysMenu && answer <= kHitMaxButton) return HTCLIENT;
  if (answer >= HTLEFT && answer <= HTBOTTOMRIGHT) return kHitTransparent;
  return HTCLIENT;
}

LRESULT ChildWindowAdapter::hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ChildWindowAdapter* self = ownerOf(window);
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  const WNDPROC previous = window == self->hostWindow_ ? self->hostPrevProc_ : nullptr;
  switch (message) {
    case WM_MOUSEWHEEL:
      if (self->dropsCtrlWheel(wParam)) return 0;
      break;
    case WM_NCDESTROY: {
      const LRESULT result = callPrevious(previous, window, message, wParam, lParam);
      RemoveProp(window, kOwnerProperty);
      if (window == self->hostWindow_) self->hostWindow_ = nullptr, self->hostPrevProc_ = nullptr;
      return result;
    }
    case WM_NCHITTEST:
      return self->hostHitTest(wParam, lParam);
    case WM_TIMER:
      if (wParam == kAdaptationTimerId) {
        self->adaptChildWindows();
        return 0;
      }
      break;
    case WM_PARENTNOTIFY:
      if (LOWORD(wParam) == WM_CREATE) self->adaptChildWindows();
      break;
    default:
      break;
  }
  return callPrevious(previous, window, message, wParam, lParam);
}

LRESULT ChildWindowAdapter::childWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ChildWindowAdapter* self = ownerOf(window);
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  ChildWindowOwner& owner = self->owner_;
  const WNDPROC previous = window == self->inputWindow_    ? self->inputPrevProc_
                           : window == self->widgetWindow_ ? self->widgetPrevProc_
                                                           : nullptr;
  if (message == WM_MOUSEWHEEL && self->dropsCtrlWheel(wParam)) return 0;
  if (!owner.overlay() && isButtonDown(message)) owner.dismissTitlebarMenus();
  switch (message) {
    case WM_MOUSEMOVE:
      if (owner.cursorWrap() && GetCapture() == window) {
        const LRESULT result = callPrevious(previous, window, message, wParam, lParam);
        SetCursor(0);
        wrapCursor(window);
        return result;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (owner.overlay()) {
        self->titlebarButtonDown_ = true;
        self->focusContentOnRelease_ = false;
      }
      break;
    case WM_LBUTTONUP:
      if (owner.overlay()) {
        self->titlebarButtonDown_ = false;
        if (self->focusContentOnRelease_) {
          self->focusContentOnRelease_ = false;
          const LRESULT result = callPrevious(previous, window, message, wParam, lParam);
          owner.focusActiveTabContent();
          return result;
        }
      }
      break;
    case WM_PARENTNOTIFY:
      if (LOWORD(wParam) == WM_CREATE) self->adaptChildWindows();
      break;
    case WM_NCDESTROY: {
      const LRESULT result = callPrevious(previous, window, message, wParam, lParam);
      RemoveProp(window, kOwnerProperty);
      if (window == self->inputWindow_) self->inputWindow_ = nullptr, self->inputPrevProc_ = nullptr;
      if (window == self->widgetWindow_) self->widgetWindow_ = nullptr, self->widgetPrevProc_ = nullptr;
      if (alive(self->hostWindow_)) {
        self->adaptationAttempts_ = 0;
        self->startAdaptationTimer();
      }
      return result;
    }
    case WM_NCHITTEST:
      return self->childHitTest(wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case kNcLButtonDblClk:
      if (static_cast<LRESULT>(wParam) == HTCAPTION) {
        if (HWND root = GetAncestor(window, GA_ROOT)) {
          PostMessage(root, message, static_cast<WPARAM>(HTCAPTION), lParam);
          return 0;
        }
      }
      break;
    case WM_SETCURSOR:
      if (owner.cursorWrap()) {
        SetCursor(0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return callPrevious(previous, window, message, wParam, lParam);
}

void ChildWindowAdapter::wrapCursor(HWND window) {
  if (GetCapture() != window) return;
  RECT area;
  if (!GetClientRect(window, &area)) return;
  POINT topLeft{area.left, area.top}, bottomRight{area.right, area.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  area = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT monitor = info.rcMonitor;
    const RECT clipped{std::max(area.left, monitor.left), std::max(area.top, monitor.top),
                       std::min(area.right, monitor.right), std::min(area.bottom, monitor.bottom)};
    if (clipped.left < clipped.right && clipped.top < clipped.bottom) area = clipped;
  }
  area.left += 2, area.top += 2, area.right -= 2, area.bottom -= 2;
  if (area.left >= area.right || area.top >= area.bottom) return;
  POINT cursor;
  if (!GetCursorPos(&cursor)) return;
  POINT moved = cursor;
  auto wrap = [](auto value, auto low, auto high) -> decltype(value) {
    if (value >= high) return low + 1;
    if (value <= low) return high - 1;
    return value;
  };
  moved.x = wrap(cursor.x, area.left, area.right);
  moved.y = wrap(cursor.y, area.top, area.bottom);
  if (moved.x != cursor.x || moved.y != cursor.y) SetCursorPos(moved.x, moved.y);
}

}  // namespace tovra
