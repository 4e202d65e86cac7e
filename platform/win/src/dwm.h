#pragma once

// Recording stand-ins for the Desktop Window Manager calls that give windows their backdrops
// (dwmapi) and for user32's SetWindowCompositionAttribute. Each call on a live window is
// recorded with its arguments; tests read the record and can make the calls fail.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/src/win_types.h"

struct MARGINS {
  int cxLeftWidth = 0;
  int cxRightWidth = 0;
  int cyTopHeight = 0;
  int cyBottomHeight = 0;
};

constexpr DWORD DWMWA_SYSTEMBACKDROP_TYPE = 38;
constexpr DWORD DWMSBT_AUTO = 0;
constexpr DWORD DWMSBT_NONE = 1;
constexpr DWORD DWMSBT_MAINWINDOW = 2;
constexpr DWORD DWMSBT_TRANSIENTWINDOW = 3;
constexpr DWORD DWMSBT_TABBEDWINDOW = 4;
constexpr DWORD WCA_ACCENT_POLICY = 19;
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);

struct ACCENT_POLICY {
  uint32_t AccentState = 0;
  uint32_t AccentFlags = 0;
  uint32_t GradientColor = 0;
  uint32_t AnimationId = 0;
};
static_assert(sizeof(ACCENT_POLICY) == 16);

struct WINDOWCOMPOSITIONATTRIBDATA {
  DWORD Attrib = 0;
  void* pvData = nullptr;
  size_t cbData = 0;
};

HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins);
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);
BOOL SetWindowCompositionAttribute(HWND window, WINDOWCOMPOSITIONATTRIBDATA* data);

namespace platform {

struct DwmCall {
  enum class Kind { kExtendFrame, kSetAttribute, kComposition };
  Kind kind = Kind::kExtendFrame;
  HWND window = nullptr;
  MARGINS margins;             // kExtendFrame
  DWORD attribute = 0;         // kSetAttribute, kComposition
  std::vector<uint8_t> value;  // the bytes passed
  bool succeeded = false;
};

std::vector<DwmCall> dwmCalls();
void clearDwmCalls();
// When set, every DWM call and SetWindowCompositionAttribute fails (and is still recorded).
void setDwmFailing(bool failing);

}  // namespace platform
