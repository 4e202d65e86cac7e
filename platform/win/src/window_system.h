#pragma once

// The window layer: window classes and procedures, properties, styles, z-order, children,
// timers, capture, focus, cursor, key state, the message queue and monitors, under the user32
// names. This is the virtual backend: there is no display; input and monitors are injected
// through platform::VirtualDesktop, and time is a virtual clock advanced by the caller.
//
// All windows share one process-wide queue, dispatched on whichever thread pumps it. Window
// procedures run without the layer's lock held, so they may call back into the layer.

#include <string>
#include <vector>

#include "platform/win/src/win_types.h"

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HCURSOR hCursor = 0;
  const char* lpszClassName = nullptr;
};

// Error codes left by failing calls (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetTickCount();

// Classes and windows.
UINT RegisterClass(const WNDCLASS* windowClass);
BOOL UnregisterClass(const char* className);
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
// GCLP_HCURSOR only: the class cursor, shared by every window of the class.
ULONG_PTR GetClassLongPtr(HWND window, int index);
ULONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value);
std::string GetClassNameOf(HWND window);
std::string GetWindowTextOf(HWND window);
BOOL SetWindowText(HWND window, const char* text);

// Properties.
BOOL SetProp(HWND window, const char* name, HANDLE value);
HANDLE GetProp(HWND window, const char* name);
HANDLE RemoveProp(HWND window, const char* name);

// Geometry, visibility, z-order and the tree. Top-level rectangles are in screen coordinates,
// those of child windows in their parent's client coordinates; the client area is the window.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND parent);
HWND GetAncestor(HWND window, UINT kind);
HWND GetWindow(HWND window, UINT relation);
HWND GetTopWindow(HWND parent);
BOOL IsChild(HWND parent, HWND window);
HWND WindowFromPoint(POINT screenPoint);

// Messages.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Fills `msg` with the first queued message for `window` (any when null) within the range
// (all when both are 0). WM_TIMER is generated for due timers when nothing else is queued.
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags);
// Like PeekMessage with PM_REMOVE, but when the queue is empty the virtual clock runs to the
// next timer. 0 for WM_QUIT; -1 when nothing could ever arrive (no message, and no timer that
// the filter lets through).
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
LRESULT DispatchMessage(const MSG* msg);
// The extra information of the input message last taken from the queue.
LPARAM GetMessageExtraInfo();
// The time (GetTickCount) at which the message last taken from the queue was posted.
DWORD GetMessageTime();
// TME_LEAVE: WM_MOUSELEAVE is posted once when mouse input next goes to another window.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
// The contacts of a WM_TOUCH message's handle (its lParam); `size` is sizeof(TOUCHINPUT). False
// for an unknown or closed handle or when more contacts are asked for than it holds.
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);
// SM_CXDOUBLECLK and SM_CYDOUBLECLK (4 pixels), the metrics of system_metrics.h; 0 for other
// indices.
int GetSystemMetrics(int index);
UINT GetDoubleClickTime();
// SPI_GETWHEELSCROLLLINES (3 after reset) and SPI_SETWHEELSCROLLLINES.
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);

// Timers on the virtual clock.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Capture, focus, activation and the cursor.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HCURSOR LoadCursor(HANDLE instance, HCURSOR id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Key state: high bit when down, low bit when toggled.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Monitors and DPI.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
UINT GetDpiForWindow(HWND window);
UINT GetDpiForSystem();
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

namespace platform {

// The virtual backend's controls: what a display server and the user would do.
class VirtualDesktop {
 public:
  // Destroys every window and class, empties the queue, stops the timers, releases capture and
  // focus, clears the key state, sets the clock to 0 and leaves one primary monitor of
  // 1920x1080 at 96 DPI (work area 40 pixels shorter). The process DPI awareness is kept.
  static void reset();

  // Monitors: the first added after clearMonitors() or with `primary` set is the primary one.
  static void clearMonitors();
  static HMONITOR addMonitor(const RECT& bounds, const RECT& work, UINT dpi, bool primary = false);

  // Process DPI awareness as GetProcessDpiAwareness reports it (0 unaware, 1 system, 2 per
  // monitor). Only per-monitor aware processes see a monitor's own DPI in GetDpiForWindow.
  static void setProcessDpiAwareness(int awareness);
  static int processDpiAwareness();

  // Mouse input at a screen point: sets the button state for button messages, moves the
  // cursor and queues the message for the capture window, else the window under the point
  // (wheel messages: the focus window, screen coordinates). Returns the target, or null when no
  // window takes it. `extraInfo` is what GetMessageExtraInfo reports for it.
  static HWND injectMouse(UINT message, POINT screen, LPARAM extraInfo = 0, int wheelDelta = 0);
  // A key press or release for the focus window. Left/right variants also set the generic
  // key; messages carry the generic key. The lock keys toggle on press. Keys pressed while Alt
  // (without Control) is down give WM_SYSKEYDOWN/WM_SYSKEYUP.
  static HWND injectKey(int virtualKey, bool down, bool extended = false, LPARAM extraInfo = 0);
  // One WM_TOUCH for `window` with the contacts (wParam their number, lParam a handle that
  // GetTouchInputInfo reads until CloseTouchInputHandle).
  static void injectTouch(HWND window, const std::vector<TOUCHINPUT>& contacts);
  // Touch handles not yet closed.
  static size_t openTouchHandles();
  static void setKeyState(int virtualKey, bool down, bool toggled = false);

  // Runs the virtual clock, queuing WM_TIMER for due timers (at most one pending per timer).
  static void advanceClock(DWORD milliseconds);
  // Dispatches queued messages until the queue is empty; the number dispatched. A WM_QUIT
  // stops it and stays queued.
  static int pumpMessages();
  static size_t queuedMessageCount();
};

// Reports WM_MOUSELEAVE to the window that asked for it when the cursor is no longer over it,
// ending the tracking: what the next mouse move would do (a release of capture does not move).
void deliverMouseLeave();

}  // namespace platform
