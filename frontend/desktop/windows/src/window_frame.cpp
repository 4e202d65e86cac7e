#include "window_frame.h"

#include <algorithm>
#include <cmath>

#include "platform/win/src/system_functions.h"
#include "platform/win/src/window_system.h"

namespace tovra {

namespace {

using GetDpiForWindowFn = UINT (*)(HWND);
using GetSystemMetricsForDpiFn = int (*)(int, UINT);

struct DpiFunctions {
  GetDpiForWindowFn dpiForWindow = nullptr;
  GetSystemMetricsForDpiFn metricsForDpi = nullptr;
};

const DpiFunctions& dpiFunctions() {
  static const DpiFunctions functions = [] {
    DpiFunctions f;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      f.dpiForWindow = reinterpret_cast<GetDpiForWindowFn>(GetProcAddress(user32, "GetDpiForWindow"));
      f.metricsForDpi =
          reinterpret_cast<GetSystemMetricsForDpiFn>(GetProcAddress(user32, "GetSystemMetricsForDpi"));
    }
    return f;
  }();
  return functions;
}

int16_t lowWord(LPARAM value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}
int16_t highWord(LPARAM value) {
  return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}

bool isBorderCode(uintptr_t code) {
  return code >= static_cast<uintptr_t>(HTLEFT) && code <= static_cast<uintptr_t>(HTBOTTOMRIGHT);
}

int atLeastOneBelowTwo(int value) {
  return value < 2 ? 1 : value;
}

}  // namespace

int GetSystemMetricForWindow(int index, HWND window) {
  const DpiFunctions& f = dpiFunctions();
  if (window && f.dpiForWindow && f.metricsForDpi) return f.metricsForDpi(index, f.dpiForWindow(window));
  return GetSystemMetrics(index);
}

int WindowFrame::frameThickness(bool horizontal) const {
  return GetSystemMetricForWindow(horizontal ? SM_CXFRAME : SM_CYFRAME, window) +
         GetSystemMetricForWindow(SM_CXPADDEDBORDER, window);
}

LRESULT WindowFrame::onNcCalcSize(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 || fullscreen || !lParam) return DefWindowProc(window, WM_NCCALCSIZE, wParam, lParam);
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
  RECT saved = params->rgrc[0];
  DefWindowProc(window, WM_NCCALCSIZE, wParam, lParam);
  params->rgrc[0] = saved;
  RECT& r = params->rgrc[0];
  if (IsZoomed(window)) {
    int fx = frameThickness(true);
    int fy = frameThickness(false);
    r.left += fx;
    r.right -= fx;
    r.top += fy;
    r.bottom -= fy;
    frameMaximized = true;
  } else {
    r.left += 1;
    r.top += 1;
    r.right -= 1;
    r.bottom -= 1;
    frameMaximized = false;
  }
  return 0;
}

LRESULT WindowFrame::onGetMinMaxInfo(MINMAXINFO* info) const {
  if (!info) return 0;
  MONITORINFO monitorInfo;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  bool haveMonitor = monitor && GetMonitorInfo(monitor, &monitorInfo);
  int workWidth = 0;
  int workHeight = 0;
  if (haveMonitor) {
    const RECT& work = monitorInfo.rcWork;
    const RECT& bounds = monitorInfo.rcMonitor;
    int fx = frameThickness(true);
    int fy = frameThickness(false);
    workWidth = work.right - work.left;
    workHeight = work.bottom - work.top;
    info->ptMaxPosition = {work.left - fx - bounds.left, work.top - fy - bounds.top};
    info->ptMaxSize = {workWidth + 2 * fx, workHeight + 2 * fy};
    info->ptMaxTrackSize = info->ptMaxSize;
  }
  float s = (textScale > 0 ? textScale : 1.0f) * (dpiScale > 0 ? dpiScale : 1.0f);
  int minW = static_cast<int>(kMinWidth * s);
  int minH = static_cast<int>(kMinHeight * s);
  if (haveMonitor) {
    minW = std::min(minW, workWidth);
    minH = std::min(minH, workHeight);
  }
  info->ptMinTrackSize = {std::max(minW, 1), std::max(minH, 1)};
  return 0;
}

LRESULT WindowFrame::hitTest(LPARAM lParam) const {
  if (fullscreen) return HTCLIENT;
  int x = lowWord(lParam);
  int y = highWord(lParam);
  RECT rect;
  GetWindowRect(window, &rect);
  POINT p{x, y};
  ScreenToClient(window, &p);
  int b = static_cast<int>(std::ceil(kBorderWidth * dpiScale));
  bool top = y < rect.top + b;
  bool bottom = y >= rect.bottom - b;
  bool left = x < rect.left + b;
  bool right = x >= rect.right - b;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  float s = dpiScale * textScale;
  RECT client;
  GetClientRect(window, &client);
  int clientWidth = client.right - client.left;
  if (p.y < 0 || p.y >= static_cast<int>(kTitleBarHeight * s) || titleBarMenuOpen ||
      p.x >= clientWidth - static_cast<int>(kWindowButtonsWidth * s) ||
      (hasTitleBarRegion && titleBarRegion.left <= p.x && p.x < titleBarRegion.right))
    return HTCLIENT;
  return HTCAPTION;
}

void WindowFrame::setTitleBarInteractiveRegion(int x, int y, int width, int height) {
  if (width < 1 || height < 1) {
    hasTitleBarRegion = false;
    return;
  }
  float s = dpiScale * textScale;
  int left = static_cast<int>(x * s);
  int top = static_cast<int>(y * s);
  titleBarRegion = {left, top, left + static_cast<int>(width * s), top + static_cast<int>(height * s)};
  hasTitleBarRegion = true;
}

bool WindowFrame::beginCustomResize(uintptr_t hitCode, LPARAM lParam) {
  if (!isBorderCode(hitCode)) return false;
  if (host) host->dismissTitlebarMenus();
  if (!window || fullscreen || IsZoomed(window) || resizing) return false;
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  POINT point{lowWord(lParam), highWord(lParam)};
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info;
  if (!monitor || !GetMonitorInfo(monitor, &info)) return false;
  resizeHitCode = hitCode;
  resizeStartCursor = resizeCursor = point;
  resizeOriginalRect = resizeBaseRect = rect;
  resizeWorkArea = info.rcWork;
  resizePending = false;
  GetAsyncKeyState(VK_ESCAPE);  // forget an earlier press
  resizing = true;
  SetCapture(window);
  if (GetCapture() != window) {
    resizing = false;
    resizeHitCode = 0;
    return false;
  }
  resizeTimerId = SetTimer(window, kResizeTimerId, kResizeTimerPeriodMs, nullptr);
  if (resizeTimerId == 0) {
    resizing = false;
    resizeHitCode = 0;
    ReleaseCapture();
    return false;
  }
  if (host) host->notifyMoveOrResizeStarted();
  return true;
}

void WindowFrame::onCustomResizeTick() {
  if (!resizing || !resizePending || !window) return;
  resizePending = false;
  RECT r = computeCustomResizeRect();
  if (r.left < r.right && r.bottom - r.top > 0)
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void WindowFrame::endCustomResize(bool commit) {
  if (!resizing) return;
  if (commit) {
    POINT cursor;
    if (GetCursorPos(&cursor)) {
      resizeCursor = cursor;
      resizePending = true;
    }
    onCustomResizeTick();
  }
  if (resizeTimerId && window) KillTimer(window, resizeTimerId);
  resizing = resizePending = false;
  resizeHitCode = 0;
  resizeTimerId = 0;
  if (window && GetCapture() == window) ReleaseCapture();
}

RECT WindowFrame::computeCustomResizeRect() const {
  RECT r = resizeBaseRect;
  if (!isBorderCode(resizeHitCode)) return r;
  int dx = resizeCursor.x - resizeStartCursor.x;
  int dy = resizeCursor.y - resizeStartCursor.y;
  auto code = static_cast<LRESULT>(resizeHitCode);
  bool moveLeft = code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
  bool moveRight = code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT;
  bool moveTop = code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
  bool moveBottom = code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
  if (moveLeft) r.left += dx;
  if (moveRight) r.right += dx;
  if (moveTop) r.top += dy;
  if (moveBottom) r.bottom += dy;

  MINMAXINFO info{};
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  int minW = atLeastOneBelowTwo(info.ptMinTrackSize.x);
  int minH = atLeastOneBelowTwo(info.ptMinTrackSize.y);
  const RECT& W = resizeWorkArea;
  const RECT& B = resizeBaseRect;

  // One axis: the moving low or high edge, clamped to the work area and the minimum size.
  auto clampAxis = [](bool moveLow, bool moveHigh, int32_t& low, int32_t& high, int32_t baseLow,
                      int32_t baseHigh, int32_t workLow, int32_t workHigh, int minimum) {
    if ((moveLow && !(baseHigh > workLow)) || (moveHigh && !(baseLow < workHigh))) {
      low = baseLow;
      high = baseHigh;
      return;
    }
    if (moveLow) {
      int limit = std::min(minimum, atLeastOneBelowTwo(baseHigh - workLow));
      int maxLow = std::clamp(baseHigh - limit, workLow, workHigh);
      low = std::min(std::max(low, workLow), maxLow);
    }
    if (moveHigh) {
      int limit = std::min(minimum, atLeastOneBelowTwo(workHigh - baseLow));
      int minHigh = std::clamp(baseLow + limit, workLow, workHigh);
      high = std::max(std::min(high, workHigh), minHigh);
    }
  };
  clampAxis(moveLeft, moveRight, r.left, r.right, B.left, B.right, W.left, W.right, minW);
  clampAxis(moveTop, moveBottom, r.top, r.bottom, B.top, B.bottom, W.top, W.bottom, minH);
  return r;
}

void WindowFrame::onDpiChanged(WPARAM wParam, const RECT* suggested) {
  UINT xDpi = static_cast<UINT>(wParam & 0xFFFF);
  UINT yDpi = static_cast<UINT>((wParam >> 16) & 0xFFFF);
  if (xDpi != yDpi) return;
  dpiScale = static_cast<float>(xDpi) / 96.0f;
  if (host) host->setDeviceScaleFactor(dpiScale);
  if (resizing) {
    RECT rect;
    POINT cursor;
    if (GetWindowRect(window, &rect) && GetCursorPos(&cursor)) {
      resizeBaseRect = rect;
      resizeStartCursor = resizeCursor = cursor;
      resizePending = false;
    }
  } else if (suggested) {
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER);
  }
}

bool WindowFrame::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_NCHITTEST:
      *result = hitTest(lParam);
      return true;
    case WM_NCCALCSIZE:
      *result = onNcCalcSize(wParam, lParam);
      return true;
    case WM_GETMINMAXINFO:
      *result = onGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return true;
    case WM_NCLBUTTONDOWN:
      return beginCustomResize(static_cast<uintptr_t>(wParam), lParam);
    case WM_DPICHANGED:
      onDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam));
      return false;
    case WM_NCDESTROY:
      endCustomResize(false);
      return false;
    default:
      break;
  }
  if (!resizing) return false;
  switch (message) {
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE: {
      POINT cursor;
      if (GetCursorPos(&cursor)) {
        resizeCursor = cursor;
        resizePending = true;
      }
      return true;
    }
    case WM_TIMER:
      if (wParam != resizeTimerId) return false;
      if (GetAsyncKeyState(VK_ESCAPE) & 0x8001) {
        SendMessage(window, WM_CANCELMODE, 0, 0);
      } else {
        onCustomResizeTick();
      }
      return true;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
      endCustomResize(true);
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wParam != static_cast<WPARAM>(VK_ESCAPE)) return false;
      SendMessage(window, WM_CANCELMODE, 0, 0);
      return true;
    case WM_CANCELMODE:
      SetWindowPos(window, nullptr, resizeOriginalRect.left, resizeOriginalRect.top,
                   resizeOriginalRect.right - resizeOriginalRect.left,
                   resizeOriginalRect.bottom - resizeOriginalRect.top, SWP_NOACTIVATE | SWP_NOZORDER);
      endCustomResize(false);
      return true;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) == window) return false;
      endCustomResize(false);
      return false;
    default:
      return false;
  }
}

}  // namespace tovra
