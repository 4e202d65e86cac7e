#pragma once
// The main window's own frame: it has no system caption or visible border, answers hit tests for
// its borders and the draggable part of the title bar, computes its non-client area and size
// limits, and resizes from the borders in a loop of its own driven by a 16 ms timer that keeps
// the window inside its monitor's work area and above its minimum size. The main window owns one
// and hands it the window messages named below; all of it runs on the main thread.

#include <cstdint>

#include "platform/win/src/system_metrics.h"
#include "platform/win/src/win_types.h"

namespace tovra {

// What the frame asks of the main window's tab controller; every call is optional.
class WindowFrameHost {
 public:
  virtual ~WindowFrameHost() = default;
  virtual void dismissTitlebarMenus() {}
  virtual void notifyMoveOrResizeStarted() {}
  virtual void setDeviceScaleFactor(float /*scale*/) {}
};

// GetSystemMetricsForDpi at the window's DPI when user32 offers both it and GetDpiForWindow
// (looked up once) and a window is given; else GetSystemMetrics.
int GetSystemMetricForWindow(int index, HWND window);

class WindowFrame {
 public:
  static constexpr int kBorderWidth = 10;
  static constexpr int kTitleBarHeight = 46;
  static constexpr int kWindowButtonsWidth = 176;
  static constexpr int kMinWidth = 900;
  static constexpr int kMinHeight = 600;
  static constexpr UINT_PTR kResizeTimerId = 0xA001;
  static constexpr UINT kResizeTimerPeriodMs = 16;

  // Fields shared with the main window.
  HWND window = nullptr;
  float dpiScale = 1.0f;
  float textScale = 1.0f;
  bool fullscreen = false;
  bool frameMaximized = false;
  WindowFrameHost* host = nullptr;

  bool resizing = false;
  bool resizePending = false;
  uintptr_t resizeHitCode = 0;
  uintptr_t resizeTimerId = 0;
  POINT resizeStartCursor;
  POINT resizeCursor;
  RECT resizeOriginalRect;
  RECT resizeBaseRect;
  RECT resizeWorkArea;
  RECT titleBarRegion;
  bool hasTitleBarRegion = false;
  bool titleBarMenuOpen = false;

  LRESULT hitTest(LPARAM lParam) const;
  LRESULT onNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT onGetMinMaxInfo(MINMAXINFO* info) const;
  bool beginCustomResize(uintptr_t hitCode, LPARAM lParam);
  void onCustomResizeTick();
  void endCustomResize(bool commit);
  RECT computeCustomResizeRect() const;
  void onDpiChanged(WPARAM wParam, const RECT* suggested);
  void setTitleBarInteractiveRegion(int x, int y, int width, int height);
  void setTitleBarMenuOpen(bool open) { titleBarMenuOpen = open; }

  // Routes one message of the main window's procedure: true when the frame answered it (the
  // procedure returns *result), false when it goes on to the rest of the procedure (and there,
  // in the end, to DefWindowProc). Covers WM_NCHITTEST, WM_NCCALCSIZE, WM_GETMINMAXINFO,
  // WM_NCLBUTTONDOWN, the messages of a running resize, WM_DPICHANGED (handled, then passed on)
  // and WM_NCDESTROY (ends a running resize, then passed on).
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 private:
  int frameThickness(bool horizontal) const;
};

}  // namespace tovra
