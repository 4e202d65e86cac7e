#include "cef_view/utils/win/window_effects.h"

#include <atomic>
#include <cmath>

#include "platform/win/src/dwm.h"
#include "platform/win/src/system_functions.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using RtlGetVersionFn = NTSTATUS (*)(RTL_OSVERSIONINFOW*);
using SetWindowCompositionAttributeFn = BOOL (*)(HWND, WINDOWCOMPOSITIONATTRIBDATA*);

constexpr uint32_t kAccentEnableAcrylicBlurBehind = 4;
constexpr uint32_t kAccentFlags = 2;
// The undocumented Mica attribute of the first Windows 11 builds.
constexpr DWORD kMicaEffectAttribute = 1029;
constexpr uint32_t kSystemBackdropBuild = 22621;
constexpr uint32_t kWindows11Build = 22000;
constexpr uint32_t kAcrylicAccentBuild = 17134;

// Looks a function up once it exists; a failed lookup is tried again at the next call.
template <typename Fn>
Fn lookUp(std::atomic<Fn>& cache, const wchar_t* module, const char* name) {
  Fn function = cache.load(std::memory_order_acquire);
  if (function) return function;
  HMODULE handle = GetModuleHandleW(module);
  function = handle ? reinterpret_cast<Fn>(GetProcAddress(handle, name)) : nullptr;
  if (function) cache.store(function, std::memory_order_release);
  return function;
}

std::atomic<RtlGetVersionFn> rtlGetVersion{nullptr};
std::atomic<SetWindowCompositionAttributeFn> setCompositionAttribute{nullptr};

SetWindowCompositionAttributeFn compositionFunction() {
  return lookUp(setCompositionAttribute, L"user32.dll", "SetWindowCompositionAttribute");
}

bool setAccent(HWND window, const ACCENT_POLICY& accent, SetWindowCompositionAttributeFn function) {
  ACCENT_POLICY policy = accent;
  WINDOWCOMPOSITIONATTRIBDATA data;
  data.Attrib = WCA_ACCENT_POLICY;
  data.pvData = &policy;
  data.cbData = sizeof(policy);
  return function(window, &data) != 0;
}

bool extendFrameOverClient(HWND window) {
  MARGINS margins{-1, -1, -1, -1};
  return DwmExtendFrameIntoClientArea(window, &margins) == S_OK;
}

bool setDwordAttribute(HWND window, DWORD attribute, DWORD value) {
  return DwmSetWindowAttribute(window, attribute, &value, sizeof(value)) == S_OK;
}

bool isWindowHandle(HWND window) {
  return window && IsWindow(window);
}

int floorToInt(float value) {
  return static_cast<int>(std::floor(value));
}

}  // namespace

uint32_t GetWindowsBuildNumber() {
  RtlGetVersionFn function = lookUp(rtlGetVersion, L"ntdll.dll", "RtlGetVersion");
  if (!function) return 0;
  RTL_OSVERSIONINFOW info;
  info.dwOSVersionInfoSize = sizeof(info);
  return function(&info) == STATUS_SUCCESS ? info.dwBuildNumber : 0;
}

bool SetAcrylicAccent(HWND window, uint32_t color) {
  SetWindowCompositionAttributeFn function = compositionFunction();
  if (!function) return false;
  ACCENT_POLICY accent;
  accent.AccentState = kAccentEnableAcrylicBlurBehind;
  accent.AccentFlags = kAccentFlags;
  accent.GradientColor = color;
  accent.AnimationId = 0;
  return setAccent(window, accent, function);
}

bool EnableAcrylicBlur(HWND window, uint32_t color) {
  if (!isWindowHandle(window)) return false;
  if (!extendFrameOverClient(window)) return false;
  return SetAcrylicAccent(window, color);
}

bool ApplyWindowBackdrop(HWND window, int kind) {
  if (!isWindowHandle(window)) return false;
  if (kind == kBackdropNone) return ClearWindowBackdrop(window);
  const uint32_t build = GetWindowsBuildNumber();
  if (!extendFrameOverClient(window)) return false;
  if (build >= kSystemBackdropBuild) {
    DWORD type = DWMSBT_NONE;
    if (kind == kBackdropAcrylic) type = DWMSBT_TRANSIENTWINDOW;
    if (kind == kBackdropMica) type = DWMSBT_MAINWINDOW;
    if (kind == kBackdropTabbed) type = DWMSBT_TABBEDWINDOW;
    return setDwordAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, type);
  }
  if (build >= kWindows11Build) {
    if (kind == kBackdropMica || kind == kBackdropTabbed)
      return setDwordAttribute(window, kMicaEffectAttribute, 1);
    if (kind == kBackdropAcrylic) return SetAcrylicAccent(window, kDefaultAcrylicColor);
    return false;
  }
  if (kind == kBackdropAcrylic && build >= kAcrylicAccentBuild)
    return SetAcrylicAccent(window, kDefaultAcrylicColor);
  return false;
}

bool ClearWindowBackdrop(HWND window) {
  if (!isWindowHandle(window)) return false;
  bool attributeReset = false;
  const uint32_t build = GetWindowsBuildNumber();
  if (build >= kSystemBackdropBuild) {
    attributeReset = setDwordAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, DWMSBT_NONE);
  } else if (build >= kWindows11Build) {
    attributeReset = setDwordAttribute(window, kMicaEffectAttribute, 0);
  }
  SetWindowCompositionAttributeFn function = compositionFunction();
  if (!function) return attributeReset;
  bool accentReset = setAccent(window, ACCENT_POLICY{}, function);
  return accentReset || attributeReset;
}

int ToDevicePixels(int value, float scale) {
  return floorToInt(static_cast<float>(value) * scale);
}

CefRect RectToDevicePixels(const CefRect& rect, float scale) {
  return CefRect(ToDevicePixels(rect.x, scale), ToDevicePixels(rect.y, scale),
                 ToDevicePixels(rect.width, scale), ToDevicePixels(rect.height, scale));
}

int ToViewPixels(int value, float scale) {
  return floorToInt(static_cast<float>(value) / scale);
}

CefRect RectToViewPixels(const CefRect& rect, float scale) {
  return CefRect(ToViewPixels(rect.x, scale), ToViewPixels(rect.y, scale), ToViewPixels(rect.width, scale),
                 ToViewPixels(rect.height, scale));
}

void MouseEventToViewPixels(const CefMouseEvent& in, CefMouseEvent& out, float scale) {
  out = in;
  out.x = ToViewPixels(in.x, scale);
  out.y = ToViewPixels(in.y, scale);
}

}  // namespace cefview
