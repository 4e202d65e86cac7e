#pragma once
// Adaptation of a windowed web view's windows: Chromium builds a widget window
// ("Chrome_WidgetWin_1") under the browser's host window, the input window
// ("Chrome_RenderWidgetHostHWND") and an "Intermediate D3D Window" inside it, some time after the
// browser exists, and may recreate them. The adapter subclasses the host, widget and input windows
// so that the title bar's pass-through region reaches the tab below, the main window keeps its
// caption and sizing borders over the pages, Ctrl + wheel reaches only pages that may zoom their
// canvas, the cursor wraps while captured in cursor-wrap mode, and the title bar's widget window
// gets the drop router. A 50 ms timer retries the adaptation until the windows exist.
// UI thread only.

#include <cstdint>

#include "platform/win/src/win_types.h"
#include "titlebar_drop_router.h"

namespace tovra {

// What the adapter needs of its web view.
class ChildWindowOwner : public TitlebarDropView {
 public:
  virtual bool offscreen() const = 0;
  virtual bool hasBrowser() const = 0;
  virtual HWND browserHostWindow() const = 0;
  virtual HWND parentWindow() const = 0;  // the main window, or null
  virtual bool isTitlebar() const = 0;
  virtual bool blockCtrlWheel() const = 0;
  virtual bool hasCanvasRect() const = 0;
  virtual bool cursorWrap() const = 0;
  virtual bool isInInteractiveRect(POINT client) const = 0;
  virtual void dismissTitlebarMenus() = 0;
  // Moves keyboard focus into the owner's active tab page, when there is one.
  virtual void focusActiveTabContent() = 0;
};

class ChildWindowAdapter {
 public:
  static constexpr UINT_PTR kAdaptationTimerId = 41169;
  static constexpr UINT kAdaptationPeriodMs = 50;
  static constexpr int kMaxAdaptationAttempts = 40;
  static constexpr const char* kOwnerProperty = "TovraCefChildOwner";

  explicit ChildWindowAdapter(ChildWindowOwner& owner) : owner_(owner) {}
  ~ChildWindowAdapter();  // detaches the children and puts the host's procedure back
  ChildWindowAdapter(const ChildWindowAdapter&) = delete;
  ChildWindowAdapter& operator=(const ChildWindowAdapter&) = delete;

  void subclassHostWindow(HWND host);
  void adaptChildWindows();
  void stopAdaptationTimer();
  void detachChildWindows();
  // Puts the host window's own procedure back (the view's destruction).
  void unsubclassHostWindow();

  HWND hostWindow() const { return hostWindow_; }
  HWND widgetWindow() const { return widgetWindow_; }
  HWND inputWindow() const { return inputWindow_; }
  int adaptationAttempts() const { return adaptationAttempts_; }
  bool titlebarButtonDown() const { return titlebarButtonDown_; }
  IDropTarget* chromiumDropTarget() const { return chromiumDropTarget_; }
  TitlebarDropRouter* dropRouter() const { return dropRouter_; }
  // Set by the tab controller when a tab of the title bar was pressed: focus follows on release.
  void setFocusContentOnRelease(bool value) { focusContentOnRelease_ = value; }

  static LRESULT hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT childWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Moves the cursor to the opposite side when it reaches the window's edge (2 pixels inset),
  // while the window has the mouse capture.
  static void wrapCursor(HWND window);

 private:
  LRESULT hostHitTest(WPARAM wParam, LPARAM lParam);
  LRESULT childHitTest(WPARAM wParam, LPARAM lParam);
  bool dropsCtrlWheel(WPARAM wParam) const;
  void startAdaptationTimer();
  void countFailedAdaptation(const char* what);
  const char* suffix() const;
  void setChromiumDropTarget(IDropTarget* target);

  ChildWindowOwner& owner_;
  HWND hostWindow_ = nullptr;
  WNDPROC hostPrevProc_ = nullptr;
  HWND widgetWindow_ = nullptr;
  WNDPROC widgetPrevProc_ = nullptr;
  HWND inputWindow_ = nullptr;
  WNDPROC inputPrevProc_ = nullptr;
  int adaptationAttempts_ = 0;
  bool titlebarButtonDown_ = false;
  bool focusContentOnRelease_ = false;
  HWND dropRouterWindow_ = nullptr;
  IDropTarget* chromiumDropTarget_ = nullptr;  // counted
  TitlebarDropRouter* dropRouter_ = nullptr;   // counted
};

}  // namespace tovra
