#pragma once
// CEF's plain value types for geometry and input events.

#include <cstdint>

// A window of the window layer (platform/win's HWND).
struct WindowRecord;
using CefWindowHandle = WindowRecord*;

struct CefPoint {
  int x = 0;
  int y = 0;
};

struct CefSize {
  int width = 0;
  int height = 0;
};

struct CefRect {
  CefRect() = default;
  CefRect(int xIn, int yIn, int widthIn, int heightIn) : x(xIn), y(yIn), width(widthIn), height(heightIn) {}
  void Set(int xIn, int yIn, int widthIn, int heightIn) { *this = CefRect(xIn, yIn, widthIn, heightIn); }
  friend bool operator==(const CefRect&, const CefRect&) = default;

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

enum cef_event_flags_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
  EVENTFLAG_ALTGR_DOWN = 1 << 12,
  EVENTFLAG_IS_REPEAT = 1 << 13,
  EVENTFLAG_PRECISION_SCROLLING_DELTA = 1 << 14,
  EVENTFLAG_SCROLL_BY_PAGE = 1 << 15,
};

struct CefMouseEvent {
  int x = 0;
  int y = 0;
  uint32_t modifiers = 0;
};

enum cef_touch_event_type_t {
  CEF_TET_RELEASED = 0,
  CEF_TET_PRESSED,
  CEF_TET_MOVED,
  CEF_TET_CANCELLED,
};

enum cef_pointer_type_t {
  CEF_POINTER_TYPE_TOUCH = 0,
  CEF_POINTER_TYPE_MOUSE,
  CEF_POINTER_TYPE_PEN,
  CEF_POINTER_TYPE_ERASER,
  CEF_POINTER_TYPE_UNKNOWN,
};

struct CefTouchEvent {
  int id = 0;
  float x = 0;
  float y = 0;
  float radius_x = 0;
  float radius_y = 0;
  float rotation_angle = 0;
  float pressure = 0;
  cef_touch_event_type_t type = CEF_TET_RELEASED;
  uint32_t modifiers = 0;
  cef_pointer_type_t pointer_type = CEF_POINTER_TYPE_TOUCH;
};
