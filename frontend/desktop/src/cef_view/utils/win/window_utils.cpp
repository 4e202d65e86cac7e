#include "cef_view/utils/win/window_utils.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/win/src/system_functions.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using GetDpiForWindowFn = UINT (*)(HWND);
using GetProcessDpiAwarenessFn = HRESULT (*)(HANDLE, int*);

// 0 not yet determined, 1 not per-monitor aware, 2 per-monitor aware.
std::atomic<int> perMonitorAwareness{0};
std::atomic<bool> systemScaleKnown{false};
std::atomic<float> systemScale{1.0f};

GetDpiForWindowFn dpiForWindowFunction() {
  static GetDpiForWindowFn function = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<GetDpiForWindowFn>(GetProcAddress(user32, "GetDpiForWindow")) : nullptr;
  }();
  return function;
}

float systemScaleFactor() {
  if (!systemScaleKnown.load(std::memory_order_acquire)) {
    HDC screen = GetDC(nullptr);
    float scale = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX)) / 96.0f;
    ReleaseDC(nullptr, screen);
    // A device that reports no DPI leaves the scale at 1, never 0.
    systemScale.store(scale > 0.0f ? scale : 1.0f, std::memory_order_relaxed);
    systemScaleKnown.store(true, std::memory_order_release);
  }
  return systemScale.load(std::memory_order_relaxed);
}

bool toggled(int virtualKey) {
  return (GetKeyState(virtualKey) & 1) != 0;
}

int floorDiv(int value, float scale) {
  return static_cast<int>(std::floor(static_cast<float>(value) / scale));
}

}  // namespace

void setWindowUserData(HWND window, void* data) {
  SetLastError(ERROR_SUCCESS);
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

bool isWindows8OrNewer() {
  OSVERSIONINFOEXW wanted;
  wanted.dwMajorVersion = 6;
  wanted.dwMinorVersion = 2;
  uint64_t mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != 0;
}

bool isMouseEventFromTouch(UINT message) {
  if (message < WM_MOUSEFIRST || message > WM_MOUSELAST) return false;
  return (static_cast<uint32_t>(GetMessageExtraInfo()) & kTouchOrPenSignature) == kTouchOrPenSignature;
}

uint32_t getCefMouseModifiers(WPARAM wParam) {
  uint32_t flags = 0;
  if (wParam & MK_LBUTTON) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (wParam & MK_MBUTTON) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (wParam & MK_RBUTTON) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (wParam & MK_SHIFT) flags |= EVENTFLAG_SHIFT_DOWN;
  if (wParam & MK_CONTROL) flags |= EVENTFLAG_CONTROL_DOWN;
  if (isKeyDown(VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (toggled(VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (toggled(VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

uint32_t getCefKeyboardModifiers(WPARAM wParam, LPARAM lParam) {
  uint32_t flags = 0;
  if (isKeyDown(VK_SHIFT)) flags |= EVENTFLAG_SHIFT_DOWN;
  if (isKeyDown(VK_CONTROL)) flags |= EVENTFLAG_CONTROL_DOWN;
  if (isKeyDown(VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (isKeyDown(VK_LWIN) || isKeyDown(VK_RWIN)) flags |= EVENTFLAG_COMMAND_DOWN;
  if (toggled(VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (toggled(VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;

  const bool extended = (static_cast<uint64_t>(lParam) & (1u << 24)) != 0;
  auto side = [](int left, int right) -> uint32_t {
    if (isKeyDown(left)) return EVENTFLAG_IS_LEFT;
    if (isKeyDown(right)) return EVENTFLAG_IS_RIGHT;
    return 0;
  };
  const int key = static_cast<int>(wParam);
  switch (key) {
    case VK_RETURN:
      if (extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      if (!extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_NUMLOCK:
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT:
    case VK_DECIMAL:
    case VK_DIVIDE:
    case VK_CLEAR:
      flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_SHIFT:
      flags |= side(VK_LSHIFT, VK_RSHIFT);
      break;
    case VK_CONTROL:
      flags |= side(VK_LCONTROL, VK_RCONTROL);
      break;
    case VK_MENU:
      flags |= side(VK_LMENU, VK_RMENU);
      break;
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
    default:
      if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
  }
  return flags;
}

bool isKeyDown(WPARAM virtualKey) {
  return (GetKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

bool isProcessPerMonitorDpiAware() {
  int expected = 0;
  if (perMonitorAwareness.compare_exchange_strong(expected, 1)) {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    auto query =
        shcore ? reinterpret_cast<GetProcessDpiAwarenessFn>(GetProcAddress(shcore, "GetProcessDpiAwareness"))
               : nullptr;
    int awareness = PROCESS_DPI_UNAWARE;
    if (query && query(nullptr, &awareness) == S_OK && awareness == PROCESS_PER_MONITOR_DPI_AWARE) {
      perMonitorAwareness.store(2);
    }
  }
  return perMonitorAwareness.load() == 2;
}

float getWindowScaleFactor(HWND window) {
  if (window && isProcessPerMonitorDpiAware()) {
    if (GetDpiForWindowFn dpiForWindow = dpiForWindowFunction()) {
      // A handle that is no longer a window reports no DPI: the system scale stands in rather
      // than a factor of 0.
      UINT dpi = dpiForWindow(window);
      if (dpi > 0) return static_cast<float>(dpi) / 96.0f;
    }
  }
  return systemScaleFactor();
}

CefRect& getWindowLogicalRect(CefRect& rect, HWND window, float scale) {
  RECT screen;
  GetWindowRect(window, &screen);
  rect.x = floorDiv(screen.left, scale);
  rect.y = floorDiv(screen.top, scale);
  rect.width = floorDiv(screen.right - screen.left, scale);
  rect.height = floorDiv(screen.bottom - screen.top, scale);
  if (rect.width == 0) rect.width = 1;
  if (rect.height == 0) rect.height = 1;
  return rect;
}

std::wstring utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  return CefString(cef::utf8ToUtf16(text)).ToWString();
}

std::string wideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  CefString converted;
  converted.FromWString(text);
  return converted.ToString();
}

std::wstring cefStringToWide(const CefString& text) {
  if (text.empty()) return {};
  return text.ToWString();
}

}  // namespace cefview
