#pragma once
// Window helpers of the view layer: the object pointer stored in a window, version and
// input-origin tests, Windows key and button state as CEF event flags, a window's scale
// factor; and text conversions between the program's UTF-8 and the wide texts of the system
// and CEF boundary (invalid input units become U+FFFD).

#include <string>

#include "platform/cef/src/cef_string.h"
#include "platform/cef/src/cef_types.h"
#include "platform/win/src/win_types.h"

namespace cefview {

// The signature in a mouse message's extra information that marks it as made from pen or
// touch input.
inline constexpr uint32_t kTouchOrPenSignature = 0xFF515700;

// Clears the thread's last error first, so that a caller can tell a previous value of zero
// from a failure.
void setWindowUserData(HWND window, void* data);

bool isWindows8OrNewer();
bool isMouseEventFromTouch(UINT message);
uint32_t getCefMouseModifiers(WPARAM wParam);
uint32_t getCefKeyboardModifiers(WPARAM wParam, LPARAM lParam);
bool isKeyDown(WPARAM virtualKey);

// Determined once per process.
bool isProcessPerMonitorDpiAware();
// The window's DPI over 96 in a per-monitor aware process, otherwise (also for a null window)
// the system scale, determined once per process.
float getWindowScaleFactor(HWND window);
// The window's screen rectangle in logical units, each component rounded down; a width or
// height of 0 becomes 1.
CefRect& getWindowLogicalRect(CefRect& rect, HWND window, float scale);

std::wstring utf8ToWide(const std::string& text);
// Converts the whole length, zero units included.
std::string wideToUtf8(const std::wstring& text);
std::wstring cefStringToWide(const CefString& text);

}  // namespace cefview
