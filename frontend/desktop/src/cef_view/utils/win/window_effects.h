#pragma once
// Conversions between view pixels (CEF's device-independent coordinates) and device pixels, and
// the Windows build number that chooses a window's backdrop.

#include <cstdint>

#include "platform/cef/src/cef_types.h"

namespace cefview {

inline constexpr uint32_t kDefaultWindowsBuildNumber = 22621;

// The build number this system reports as its Windows build (a setting; kDefaultWindowsBuildNumber
// unless changed; 0 means unknown).
uint32_t GetWindowsBuildNumber();
void SetWindowsBuildNumber(uint32_t build);

// Each value is scaled on its own in single precision and rounded down.
int ToDevicePixels(int value, float scale);
CefRect RectToDevicePixels(const CefRect& rect, float scale);
int ToViewPixels(int value, float scale);
CefRect RectToViewPixels(const CefRect& rect, float scale);
void MouseEventToViewPixels(const CefMouseEvent& in, CefMouseEvent& out, float scale);

}  // namespace cefview
