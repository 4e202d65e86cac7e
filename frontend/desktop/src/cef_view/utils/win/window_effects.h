#pragma once
// Window backdrops (Mica, acrylic, tabbed) chosen by the Windows build, and conversions between
// view pixels (CEF's device-independent coordinates) and device pixels.

#include <cstdint>

#include "platform/cef/src/cef_types.h"
#include "platform/win/src/win_types.h"

namespace cefview {

// Backdrop kinds.
inline constexpr int kBackdropNone = 0;
inline constexpr int kBackdropAcrylic = 1;
inline constexpr int kBackdropMica = 2;
inline constexpr int kBackdropTabbed = 3;

// The tint of the acrylic backdrop on systems without the system backdrop attribute.
inline constexpr uint32_t kDefaultAcrylicColor = 0xD6F5F3F3;
// The tints the shell gives the acrylic backdrop per theme.
inline constexpr uint32_t kDarkAcrylicColor = 0xFA2C2C2C;
inline constexpr uint32_t kLightAcrylicColor = 0xEDF3F3F5;

// The build number the system reports, 0 when it cannot be read.
uint32_t GetWindowsBuildNumber();
// Acrylic blur behind the window with the given tint.
bool SetAcrylicAccent(HWND window, uint32_t color);
// Extends the frame over the whole client area, then sets the acrylic accent.
bool EnableAcrylicBlur(HWND window, uint32_t color);
// True when the backdrop of the kind was applied; kind 0 clears.
bool ApplyWindowBackdrop(HWND window, int kind);
// True when either the backdrop attribute or the accent was reset.
bool ClearWindowBackdrop(HWND window);

// Each value is scaled on its own in single precision and rounded down.
int ToDevicePixels(int value, float scale);
CefRect RectToDevicePixels(const CefRect& rect, float scale);
int ToViewPixels(int value, float scale);
CefRect RectToViewPixels(const CefRect& rect, float scale);
void MouseEventToViewPixels(const CefMouseEvent& in, CefMouseEvent& out, float scale);

}  // namespace cefview
