#include "platform/win/src/window_system.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_backend.h"

struct WindowRecord {
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  HCURSOR classCursor = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;  // screen for top-level windows, parent client coordinates for children
  HWND parent = nullptr;
  std::vector<HWND> children;  // front to back
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::map<std::string, HANDLE> props;
  bool destroying = false;
};

struct MonitorRecord {
  RECT bounds;
  RECT work;
  UINT dpi = 96;
  bool primary = false;
};

struct DeviceContextRecord {
  HWND window = nullptr;
};

namespace {

struct ClassRecord {
  WNDPROC proc = nullptr;
  HCURSOR cursor = 0;
};

struct QueuedMessage {
  MSG msg;
  LPARAM extraInfo = 0;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct KeyState {
  bool down = false;
  bool toggled = false;
};

struct State {
  std::recursive_mutex mutex;
  std::map<std::string, ClassRecord> classes;
  std::vector<std::unique_ptr<WindowRecord>> records;  // kept until reset so stale handles stay testable
  std::unordered_set<HWND> live;
  std::vector<HWND> topLevel;  // front to back; topmost windows first
  std::deque<QueuedMessage> queue;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 1;
  uint64_t clock = 0;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HCURSOR cursor = 0;
  POINT cursorPos;
  std::map<int, KeyState> keys;
  LPARAM lastExtraInfo = 0;
  DWORD lastMessageTime = 0;
  std::map<uintptr_t, std::vector<TOUCHINPUT>> touchInputs;  // by handle
  uintptr_t nextTouchHandle = 1;
  HWND leaveTracked = nullptr;  // the window that asked for WM_MOUSELEAVE
  UINT wheelScrollLines = 3;
  std::vector<std::unique_ptr<MonitorRecord>> monitors;
  int dpiAwareness = 0;
  DeviceContextRecord screenDc;
  std::vector<std::unique_ptr<DeviceContextRecord>> windowDcs;
};

State& state() {
  static State* s = [] {
    auto* created = new State;
    auto monitor = std::make_unique<MonitorRecord>();
    monitor->bounds = {0, 0, 1920, 1080};
    monitor->work = {0, 0, 1920, 1040};
    monitor->primary = true;
    created->monitors.push_back(std::move(monitor));
    return created;
  }();
  return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The display behind the layer, if any; outside State so that a reset keeps it.
std::unique_ptr<platform::WindowBackend>& backendSlot() {
  static auto* slot = new std::unique_ptr<platform::WindowBackend>;
  return *slot;
}

platform::WindowBackend* backend() {
  return backendSlot().get();
}

// Set while the display's events are being turned into messages, so that a window procedure
// that peeks at the queue meanwhile does not start another round.
thread_local bool pollingDisplay = false;

void pollDisplay() {
  platform::WindowBackend* display = backend();
  if (!display || pollingDisplay) return;
  pollingDisplay = true;
  display->pollEvents();
  pollingDisplay = false;
}

thread_local DWORD lastError = ERROR_SUCCESS;

bool isLive(HWND window) {
  return window && state().live.count(window) != 0;
}

bool failHandle() {
  lastError = ERROR_INVALID_WINDOW_HANDLE;
  return false;
}

std::vector<HWND>& siblingsOf(HWND window) {
  return window->parent ? window->parent->children : state().topLevel;
}

bool isTopmost(HWND window) {
  return !window->parent && (window->exStyle & WS_EX_TOPMOST);
}

// Puts the window into its sibling list: at the front of its band (topmost or not), at the
// back, or behind `after`.
void placeInZOrder(HWND window, HWND after) {
  std::vector<HWND>& siblings = siblingsOf(window);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  auto bandStart = [&] {
    if (isTopmost(window)) return siblings.begin();
    return std::find_if(siblings.begin(), siblings.end(), [](HWND w) { return !isTopmost(w); });
  };
  auto bandEnd = [&] {
    if (!isTopmost(window)) return siblings.end();
    return std::find_if(siblings.begin(), siblings.end(), [](HWND w) { return !isTopmost(w); });
  };
  if (after == HWND_BOTTOM) {
    siblings.insert(bandEnd(), window);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    siblings.insert(bandStart(), window);
    return;
  }
  auto it = std::find(siblings.begin(), siblings.end(), after);
  if (it == siblings.end()) {
    siblings.insert(bandStart(), window);
    return;
  }
  auto position = std::next(it);
  // A window never crosses into the other band.
  position = std::clamp(position, bandStart(), bandEnd());
  siblings.insert(position, window);
}

POINT screenOrigin(HWND window) {
  POINT origin{window->rect.left, window->rect.top};
  for (HWND p = window->parent; p; p = p->parent) {
    origin.x += p->rect.left;
    origin.y += p->rect.top;
  }
  return origin;
}

bool visibleChain(HWND window) {
  for (HWND w = window; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

bool contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool takesMouse(HWND window) {
  return (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED) &&
         !(window->exStyle & WS_EX_TRANSPARENT);
}

// The deepest window under a point given in the coordinates of `siblings`' parent client area.
HWND hitTest(const std::vector<HWND>& siblings, POINT point) {
  for (HWND window : siblings) {
    if (!takesMouse(window) || !contains(window->rect, point)) continue;
    POINT inner{point.x - window->rect.left, point.y - window->rect.top};
    HWND child = hitTest(window->children, inner);
    return child ? child : window;
  }
  return nullptr;
}

// Calls a window procedure with the lock released.
LRESULT callProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return 0;
    proc = window->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : DefWindowProc(window, message, wParam, lParam);
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) {
  State& s = state();
  QueuedMessage queued;
  queued.msg.hwnd = window;
  queued.msg.message = message;
  queued.msg.wParam = wParam;
  queued.msg.lParam = lParam;
  queued.msg.time = static_cast<DWORD>(s.clock);
  queued.msg.pt = s.cursorPos;
  queued.extraInfo = extraInfo;
  s.queue.push_back(queued);
}

KeyState& key(int virtualKey) {
  return state().keys[virtualKey & 0xFF];
}

bool keyDown(int virtualKey) {
  auto it = state().keys.find(virtualKey & 0xFF);
  return it != state().keys.end() && it->second.down;
}

WPARAM mouseKeyState() {
  WPARAM flags = 0;
  if (keyDown(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (keyDown(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (keyDown(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (keyDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (keyDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

void destroyTree(HWND window) {
  State& s = state();
  {
    Lock lock(s.mutex);
    window->destroying = true;
    if (s.capture == window) s.capture = nullptr;
  }
  callProc(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    Lock lock(s.mutex);
    children = window->children;
  }
  for (HWND child : children) {
    if (isLive(child)) destroyTree(child);
  }
  callProc(window, WM_NCDESTROY, 0, 0);
  {
    Lock lock(s.mutex);
    std::vector<HWND>& siblings = siblingsOf(window);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    s.live.erase(window);
    if (s.focus == window) s.focus = nullptr;
    if (s.active == window) s.active = nullptr;
    if (s.capture == window) s.capture = nullptr;
    std::erase_if(s.queue, [window](const QueuedMessage& m) { return m.msg.hwnd == window; });
    std::erase_if(s.timers, [window](const Timer& t) { return t.window == window; });
  }
  if (!window->parent && backend()) backend()->windowDestroyed(window);
}

MonitorRecord* primaryMonitor() {
  for (auto& m : state().monitors) {
    if (m->primary) return m.get();
  }
  return state().monitors.empty() ? nullptr : state().monitors.front().get();
}

int64_t overlapArea(const RECT& a, const RECT& b) {
  int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

int64_t distanceSquared(const RECT& r, POINT p) {
  int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

HMONITOR monitorForRect(const RECT& rect, DWORD flags) {
  State& s = state();
  MonitorRecord* best = nullptr;
  int64_t bestArea = 0;
  for (auto& m : s.monitors) {
    int64_t area = overlapArea(m->bounds, rect);
    if (area > bestArea) {
      bestArea = area;
      best = m.get();
    }
  }
  if (best) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return primaryMonitor();
  if (flags == MONITOR_DEFAULTTONEAREST) {
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (auto& m : s.monitors) {
      int64_t d = distanceSquared(m->bounds, centre);
      if (d < bestDistance) {
        bestDistance = d;
        best = m.get();
      }
    }
    return best;
  }
  return nullptr;
}

RECT screenRectOf(HWND window) {
  POINT origin = screenOrigin(window);
  return {origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
          origin.y + (window->rect.bottom - window->rect.top)};
}

bool dueTimer(Timer& timer) {
  State& s = state();
  if (timer.due > s.clock) return false;
  bool pending = std::any_of(s.queue.begin(), s.queue.end(), [&](const QueuedMessage& m) {
    return m.msg.message == WM_TIMER && m.msg.hwnd == timer.window && m.msg.wParam == timer.id;
  });
  timer.due = s.clock + timer.elapse;
  if (pending) return false;
  post(timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), 0);
  return true;
}

bool matches(const QueuedMessage& m, HWND window, UINT first, UINT last) {
  if (window && m.msg.hwnd != window) return false;
  if (first == 0 && last == 0) return true;
  return m.msg.message >= first && m.msg.message <= last;
}

}  // namespace

DWORD GetLastError() {
  return lastError;
}

void SetLastError(DWORD error) {
  lastError = error;
}

DWORD GetTickCount() {
  Lock lock(state().mutex);
  return static_cast<DWORD>(state().clock);
}

UINT RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) {
    lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  Lock lock(state().mutex);
  auto [it, inserted] = state().classes.try_emplace(windowClass->lpszClassName);
  if (!inserted) {
    lastError = ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  it->second.proc = windowClass->lpfnWndProc;
  it->second.cursor = windowClass->hCursor;
  return static_cast<UINT>(0xC000 + state().classes.size());
}

BOOL UnregisterClass(const char* className) {
  if (!className) return FALSE;
  Lock lock(state().mutex);
  State& s = state();
  auto it = s.classes.find(className);
  if (it == s.classes.end()) {
    lastError = ERROR_CANNOT_FIND_WND_CLASS;
    return FALSE;
  }
  for (HWND w : s.live) {
    if (w->className == className) {
      lastError = ERROR_CLASS_HAS_WINDOWS;
      return FALSE;
    }
  }
  s.classes.erase(it);
  return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* param) {
  State& s = state();
  HWND window = nullptr;
  {
    Lock lock(s.mutex);
    auto cls = className ? s.classes.find(className) : s.classes.end();
    if (cls == s.classes.end()) {
      lastError = ERROR_CANNOT_FIND_WND_CLASS;
      return nullptr;
    }
    if (parent && !isLive(parent)) {
      failHandle();
      return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
      lastError = ERROR_TLW_WITH_WSCHILD;
      return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    window = record.get();
    window->className = className;
    window->title = title ? title : "";
    window->proc = cls->second.proc;
    window->classCursor = cls->second.cursor;
    window->style = style;
    window->exStyle = exStyle;
    window->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // Only child windows live inside their parent; an owned popup stays top-level.
    window->parent = (style & WS_CHILD) ? parent : nullptr;
    s.records.push_back(std::move(record));
    s.live.insert(window);
    placeInZOrder(window, HWND_TOP);
  }
  if (!(style & WS_CHILD) && backend()) {
    backend()->windowCreated(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)},
                             title ? title : "", (style & WS_VISIBLE) != 0);
  }
  CREATESTRUCT create;
  create.lpCreateParams = param;
  create.hwndParent = parent;
  create.x = x;
  create.y = y;
  create.cx = width;
  create.cy = height;
  create.style = style;
  create.dwExStyle = exStyle;
  create.lpszName = title;
  create.lpszClass = className;
  LPARAM createArg = reinterpret_cast<LPARAM>(&create);
  if (!callProc(window, WM_NCCREATE, 0, createArg) || callProc(window, WM_CREATE, 0, createArg) == -1) {
    if (isLive(window)) destroyTree(window);
    return nullptr;
  }
  if (!isLive(window)) return nullptr;
  callProc(window, WM_SIZE, 0, MAKELPARAM(std::max(width, 0), std::max(height, 0)));
  callProc(window, WM_MOVE, 0, MAKELPARAM(x, y));
  return isLive(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return failHandle();
    if (window->destroying) return TRUE;
  }
  destroyTree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) ? TRUE : FALSE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_TOUCH:  // an unhandled touch message releases its contacts
      CloseTouchInputHandle(reinterpret_cast<HTOUCHINPUT>(lParam));
      return 0;
    case WM_SETCURSOR: {
      HCURSOR cursor = 0;
      {
        Lock lock(state().mutex);
        if (isLive(window)) cursor = window->classCursor;
      }
      if (cursor) {
        SetCursor(cursor);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : DefWindowProc(window, message, wParam, lParam);
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  Lock lock(state().mutex);
  if (!isLive(window)) return failHandle();
  switch (index) {
    case GWLP_USERDATA:
      return window->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_ID:
      return window->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(window->exStyle);
    default:
      lastError = ERROR_INVALID_PARAMETER;
      return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  Lock lock(state().mutex);
  if (!isLive(window)) return failHandle();
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = value;
      break;
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID:
      previous = window->id;
      window->id = value;
      break;
    case GWL_STYLE:
      previous = static_cast<LONG_PTR>(window->style);
      window->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE: {
      previous = static_cast<LONG_PTR>(window->exStyle);
      bool wasTopmost = isTopmost(window);
      window->exStyle = static_cast<DWORD>(value);
      if (wasTopmost != isTopmost(window)) placeInZOrder(window, HWND_TOP);
      break;
    }
    default:
      lastError = ERROR_INVALID_PARAMETER;
      return 0;
  }
  return previous;
}

ULONG_PTR GetClassLongPtr(HWND window, int index) {
  Lock lock(state().mutex);
  if (!isLive(window)) return failHandle();
  return index == GCLP_HCURSOR ? static_cast<ULONG_PTR>(window->classCursor) : 0;
}

ULONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value) {
  Lock lock(state().mutex);
  State& s = state();
  if (!isLive(window)) return failHandle();
  if (index != GCLP_HCURSOR) return 0;
  // The cursor belongs to the class: every window of the class takes the new one.
  const ULONG_PTR previous = window->classCursor;
  auto cls = s.classes.find(window->className);
  if (cls != s.classes.end()) cls->second.cursor = static_cast<HCURSOR>(value);
  for (HWND other : s.live)
    if (other->className == window->className) other->classCursor = static_cast<HCURSOR>(value);
  return previous;
}

std::string GetClassNameOf(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) ? window->className : std::string();
}

std::string GetWindowTextOf(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) ? window->title : std::string();
}

BOOL SetWindowText(HWND window, const char* text) {
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return failHandle();
    window->title = text ? text : "";
  }
  if (backend() && !GetParent(window)) backend()->windowRetitled(window, text ? text : "");
  callProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  return TRUE;
}

BOOL SetProp(HWND window, const char* name, HANDLE value) {
  Lock lock(state().mutex);
  if (!isLive(window)) return failHandle();
  if (!name) return FALSE;
  window->props[name] = value;
  return TRUE;
}

HANDLE GetProp(HWND window, const char* name) {
  Lock lock(state().mutex);
  if (!isLive(window) || !name) return nullptr;
  auto it = window->props.find(name);
  return it == window->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND window, const char* name) {
  Lock lock(state().mutex);
  if (!isLive(window) || !name) return nullptr;
  auto it = window->props.find(name);
  if (it == window->props.end()) return nullptr;
  HANDLE value = it->second;
  window->props.erase(it);
  return value;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  bool moved = false;
  bool sized = false;
  bool topLevel = false;
  bool wasVisible = false;
  bool visible = false;
  RECT rect;
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return failHandle();
    if (!(flags & SWP_NOZORDER)) {
      if (!window->parent && insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
      if (!window->parent && insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
      if (insertAfter != window) placeInZOrder(window, insertAfter);
    }
    rect = window->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = rect.left != x || rect.top != y;
      rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      int w = std::max(width, 0);
      int h = std::max(height, 0);
      sized = (rect.right - rect.left) != w || (rect.bottom - rect.top) != h;
      rect.right = rect.left + w;
      rect.bottom = rect.top + h;
    }
    window->rect = rect;
    wasVisible = (window->style & WS_VISIBLE) != 0;
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
    visible = (window->style & WS_VISIBLE) != 0;
    topLevel = !window->parent;
  }
  if (topLevel && backend()) {
    if (moved || sized) backend()->windowMoved(window, rect);
    if (visible != wasVisible) backend()->windowShown(window, visible);
  }
  callProc(window, WM_WINDOWPOSCHANGED, 0, 0);
  if (sized) callProc(window, WM_SIZE, 0, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  if (moved) callProc(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND window, int command) {
  bool wasVisible = false;
  bool show = command != SW_HIDE;
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return failHandle();
    wasVisible = (window->style & WS_VISIBLE) != 0;
    if (wasVisible == show) return wasVisible ? TRUE : FALSE;
    if (show) {
      window->style |= WS_VISIBLE;
    } else {
      window->style &= ~WS_VISIBLE;
    }
  }
  if (backend() && !GetParent(window)) backend()->windowShown(window, show);
  callProc(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) && visibleChain(window) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled = false;
  {
    Lock lock(state().mutex);
    if (!isLive(window)) return failHandle();
    wasDisabled = (window->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) {
      window->style &= ~WS_DISABLED;
    } else {
      window->style |= WS_DISABLED;
      // A disabled window loses the focus and the capture.
      if (state().capture == window) state().capture = nullptr;
    }
  }
  if (!enable && GetFocus() == window) SetFocus(nullptr);
  callProc(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Lock lock(state().mutex);
  if (!isLive(window) || !rect) return failHandle();
  *rect = screenRectOf(window);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Lock lock(state().mutex);
  if (!isLive(window) || !rect) return failHandle();
  *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  Lock lock(state().mutex);
  if (!isLive(window) || !point) return failHandle();
  POINT origin = screenOrigin(window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  Lock lock(state().mutex);
  if (!isLive(window) || !point) return failHandle();
  POINT origin = screenOrigin(window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

HWND GetParent(HWND window) {
  Lock lock(state().mutex);
  return isLive(window) ? window->parent : nullptr;
}

HWND SetParent(HWND window, HWND parent) {
  HWND previous = nullptr;
  RECT screenRect;
  std::string title;
  bool visible = false;
  {
    Lock lock(state().mutex);
    if (!isLive(window) || (parent && !isLive(parent))) {
      failHandle();
      return nullptr;
    }
    for (HWND p = parent; p; p = p->parent) {
      if (p == window) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
      }
    }
    previous = window->parent;
    std::vector<HWND>& siblings = siblingsOf(window);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    window->parent = parent;
    if (parent) {
      window->style = (window->style | WS_CHILD) & ~WS_POPUP;
    } else {
      window->style &= ~WS_CHILD;
    }
    placeInZOrder(window, HWND_TOP);
    screenRect = screenRectOf(window);
    title = window->title;
    visible = (window->style & WS_VISIBLE) != 0;
  }
  // A window that stops or starts being top-level leaves or joins the display.
  if (backend() && !previous != !parent) {
    if (parent) {
      backend()->windowDestroyed(window);
    } else {
      backend()->windowCreated(window, screenRect, title, visible);
    }
  }
  return previous;
}

HWND GetAncestor(HWND window, UINT kind) {
  Lock lock(state().mutex);
  if (!isLive(window)) return nullptr;
  if (kind == GA_PARENT) return window->parent;
  HWND root = window;
  while (root->parent) root = root->parent;
  return root;
}

HWND GetWindow(HWND window, UINT relation) {
  Lock lock(state().mutex);
  if (!isLive(window)) return nullptr;
  if (relation == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  if (relation == GW_OWNER) return nullptr;
  const std::vector<HWND>& siblings = siblingsOf(window);
  auto it = std::find(siblings.begin(), siblings.end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return std::next(it) == siblings.end() ? nullptr : *std::next(it);
    case GW_HWNDPREV:
      return it == siblings.begin() ? nullptr : *std::prev(it);
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND parent) {
  Lock lock(state().mutex);
  if (!parent) return state().topLevel.empty() ? nullptr : state().topLevel.front();
  if (!isLive(parent)) return nullptr;
  return parent->children.empty() ? nullptr : parent->children.front();
}

BOOL IsChild(HWND parent, HWND window) {
  Lock lock(state().mutex);
  if (!isLive(parent) || !isLive(window)) return FALSE;
  for (HWND p = window->parent; p; p = p->parent) {
    if (p == parent) return TRUE;
  }
  return FALSE;
}

HWND WindowFromPoint(POINT screenPoint) {
  Lock lock(state().mutex);
  return hitTest(state().topLevel, screenPoint);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) {
    failHandle();
    return 0;
  }
  return callProc(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(state().mutex);
  if (window && !isLive(window)) return failHandle();
  post(window, message, wParam, lParam, 0);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Lock lock(state().mutex);
  state().quitPosted = true;
  state().quitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags) {
  pollDisplay();
  State& s = state();
  Lock lock(s.mutex);
  auto it = std::find_if(s.queue.begin(), s.queue.end(),
                         [&](const QueuedMessage& m) { return matches(m, window, first, last); });
  if (it == s.queue.end()) {
    if (s.quitPosted && !window) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quitCode);
      if (removeFlags & PM_REMOVE) s.quitPosted = false;
      return TRUE;
    }
    bool generated = false;
    for (Timer& timer : s.timers) generated |= dueTimer(timer);
    if (!generated) return FALSE;
    return PeekMessage(msg, window, first, last, removeFlags);
  }
  *msg = it->msg;
  if (removeFlags & PM_REMOVE) {
    s.lastExtraInfo = it->extraInfo;
    s.lastMessageTime = it->msg.time;
    s.queue.erase(it);
  }
  return TRUE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
  for (;;) {
    if (PeekMessage(msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    State& s = state();
    Lock lock(s.mutex);
    uint64_t next = std::numeric_limits<uint64_t>::max();
    const bool timersWanted = (first == 0 && last == 0) || (first <= WM_TIMER && WM_TIMER <= last);
    for (const Timer& timer : s.timers) {
      if (timersWanted && (!window || timer.window == window)) next = std::min(next, timer.due);
    }
    if (next == std::numeric_limits<uint64_t>::max()) {
      // With a display, input can still come; without one nothing ever will.
      if (!backend()) return -1;
      s.mutex.unlock();
      backend()->waitForEvents(-1);
      s.mutex.lock();
      continue;
    }
    s.clock = std::max(s.clock, next);
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LPARAM GetMessageExtraInfo() {
  Lock lock(state().mutex);
  return state().lastExtraInfo;
}

DWORD GetMessageTime() {
  Lock lock(state().mutex);
  return state().lastMessageTime;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || !(track->dwFlags & TME_LEAVE)) return FALSE;
  Lock lock(state().mutex);
  if (!isLive(track->hwndTrack)) return failHandle();
  state().leaveTracked = (track->dwFlags & TME_CANCEL) ? nullptr : track->hwndTrack;
  return TRUE;
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size) {
  Lock lock(state().mutex);
  auto found = state().touchInputs.find(reinterpret_cast<uintptr_t>(input));
  if (found == state().touchInputs.end() || !inputs || size != static_cast<int>(sizeof(TOUCHINPUT)) ||
      count > found->second.size()) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  std::copy(found->second.begin(), found->second.begin() + count, inputs);
  return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input) {
  Lock lock(state().mutex);
  return state().touchInputs.erase(reinterpret_cast<uintptr_t>(input)) ? TRUE : FALSE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    default:
      return platform::systemMetric(index);
  }
}

UINT GetDoubleClickTime() {
  return 500;
}

BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT) {
  Lock lock(state().mutex);
  switch (action) {
    case SPI_GETWHEELSCROLLLINES:
      if (!value) return FALSE;
      *static_cast<UINT*>(value) = state().wheelScrollLines;
      return TRUE;
    case SPI_SETWHEELSCROLLLINES:
      state().wheelScrollLines = param;
      return TRUE;
    default:
      return FALSE;
  }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = state();
  Lock lock(s.mutex);
  if (window && !isLive(window)) return failHandle();
  elapse = std::max(elapse, USER_TIMER_MINIMUM);
  if (!window) {
    auto existing = std::find_if(s.timers.begin(), s.timers.end(),
                                 [&](const Timer& t) { return !t.window && t.id == id && id != 0; });
    if (existing == s.timers.end()) id = s.nextTimerId++;
  }
  for (Timer& timer : s.timers) {
    if (timer.window == window && timer.id == id) {
      timer.elapse = elapse;
      timer.proc = proc;
      timer.due = s.clock + elapse;
      return window ? (id ? id : 1) : id;
    }
  }
  s.timers.push_back(Timer{window, id, elapse, proc, s.clock + elapse});
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  State& s = state();
  Lock lock(s.mutex);
  auto before = s.timers.size();
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  if (s.timers.size() == before) return FALSE;
  // A pending WM_TIMER of a killed timer is never delivered.
  std::erase_if(s.queue, [&](const QueuedMessage& m) {
    return m.msg.message == WM_TIMER && m.msg.hwnd == window && m.msg.wParam == id;
  });
  return TRUE;
}

HWND SetCapture(HWND window) {
  HWND previous = nullptr;
  {
    Lock lock(state().mutex);
    if (!isLive(window)) {
      failHandle();
      return nullptr;
    }
    previous = state().capture;
    state().capture = window;
  }
  if (previous && previous != window)
    callProc(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = nullptr;
  {
    Lock lock(state().mutex);
    previous = state().capture;
    state().capture = nullptr;
  }
  if (previous) callProc(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  Lock lock(state().mutex);
  return state().capture;
}

HWND SetFocus(HWND window) {
  HWND previous = nullptr;
  HWND previousActive = nullptr;
  HWND root = nullptr;
  {
    Lock lock(state().mutex);
    State& s = state();
    if (window && (!isLive(window) || (window->style & WS_DISABLED))) {
      if (!isLive(window)) failHandle();
      return nullptr;
    }
    previous = s.focus;
    if (previous == window) return previous;
    s.focus = window;
    if (window) {
      root = window;
      while (root->parent) root = root->parent;
      previousActive = s.active;
      s.active = root;
    }
  }
  if (root && previousActive != root) {
    if (previousActive) callProc(previousActive, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
    callProc(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previousActive));
  }
  if (previous) callProc(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && GetFocus() == window) callProc(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  Lock lock(state().mutex);
  return state().focus;
}

HWND GetActiveWindow() {
  Lock lock(state().mutex);
  return state().active;
}

HCURSOR LoadCursor(HANDLE, HCURSOR id) {
  return id;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Lock lock(state().mutex);
  return std::exchange(state().cursor, cursor);
}

HCURSOR GetCursor() {
  Lock lock(state().mutex);
  return state().cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Lock lock(state().mutex);
  *point = state().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Lock lock(state().mutex);
  state().cursorPos = {x, y};
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  Lock lock(state().mutex);
  auto it = state().keys.find(virtualKey & 0xFF);
  if (it == state().keys.end()) return 0;
  uint16_t value = (it->second.down ? 0x8000 : 0) | (it->second.toggled ? 1 : 0);
  return static_cast<SHORT>(value);
}

SHORT GetAsyncKeyState(int virtualKey) {
  return static_cast<SHORT>(static_cast<uint16_t>(GetKeyState(virtualKey)) & 0x8000);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  Lock lock(state().mutex);
  if (!isLive(window)) return flags == MONITOR_DEFAULTTONULL ? nullptr : primaryMonitor();
  return monitorForRect(screenRectOf(window), flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  Lock lock(state().mutex);
  return monitorForRect({point.x, point.y, point.x + 1, point.y + 1}, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  Lock lock(state().mutex);
  bool known = std::any_of(state().monitors.begin(), state().monitors.end(),
                           [monitor](const auto& m) { return m.get() == monitor; });
  if (!known || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  info->rcMonitor = monitor->bounds;
  info->rcWork = monitor->work;
  info->dwFlags = monitor->primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

UINT GetDpiForSystem() {
  Lock lock(state().mutex);
  MonitorRecord* primary = primaryMonitor();
  return state().dpiAwareness == 0 || !primary ? 96 : primary->dpi;
}

UINT GetDpiForWindow(HWND window) {
  {
    Lock lock(state().mutex);
    if (!isLive(window)) {
      failHandle();
      return 0;
    }
    if (state().dpiAwareness == 2) {
      HMONITOR monitor = monitorForRect(screenRectOf(window), MONITOR_DEFAULTTONEAREST);
      if (monitor) return monitor->dpi;
    }
  }
  return GetDpiForSystem();
}

HDC GetDC(HWND window) {
  Lock lock(state().mutex);
  if (!window) return &state().screenDc;
  if (!isLive(window)) {
    failHandle();
    return nullptr;
  }
  auto dc = std::make_unique<DeviceContextRecord>();
  dc->window = window;
  state().windowDcs.push_back(std::move(dc));
  return state().windowDcs.back().get();
}

int ReleaseDC(HWND, HDC dc) {
  Lock lock(state().mutex);
  if (dc == &state().screenDc) return 1;
  auto& dcs = state().windowDcs;
  auto before = dcs.size();
  std::erase_if(dcs, [dc](const auto& d) { return d.get() == dc; });
  return dcs.size() != before ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return static_cast<int>(GetDpiForSystem());
  return 0;
}

namespace platform {

void VirtualDesktop::reset() {
  std::vector<HWND> windows;
  {
    Lock lock(state().mutex);
    windows = state().topLevel;
  }
  for (HWND window : windows) {
    if (IsWindow(window)) DestroyWindow(window);
  }
  Lock lock(state().mutex);
  State& s = state();
  s.classes.clear();
  s.records.clear();
  s.live.clear();
  s.topLevel.clear();
  s.queue.clear();
  s.quitPosted = false;
  s.timers.clear();
  s.nextTimerId = 1;
  s.clock = 0;
  s.capture = s.focus = s.active = nullptr;
  s.cursor = 0;
  s.cursorPos = {};
  s.keys.clear();
  s.lastExtraInfo = 0;
  s.lastMessageTime = 0;
  s.touchInputs.clear();
  s.leaveTracked = nullptr;
  s.wheelScrollLines = 3;
  s.windowDcs.clear();
  clearMonitors();
  addMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true);
}

void VirtualDesktop::clearMonitors() {
  Lock lock(state().mutex);
  state().monitors.clear();
}

HMONITOR VirtualDesktop::addMonitor(const RECT& bounds, const RECT& work, UINT dpi, bool primary) {
  Lock lock(state().mutex);
  State& s = state();
  if (primary) {
    for (auto& m : s.monitors) m->primary = false;
  }
  auto monitor = std::make_unique<MonitorRecord>();
  monitor->bounds = bounds;
  monitor->work = work;
  monitor->dpi = dpi;
  monitor->primary = primary || s.monitors.empty();
  s.monitors.push_back(std::move(monitor));
  return s.monitors.back().get();
}

void VirtualDesktop::setProcessDpiAwareness(int awareness) {
  Lock lock(state().mutex);
  state().dpiAwareness = std::clamp(awareness, 0, 2);
}

int VirtualDesktop::processDpiAwareness() {
  Lock lock(state().mutex);
  return state().dpiAwareness;
}

HWND VirtualDesktop::injectMouse(UINT message, POINT screen, LPARAM extraInfo, int wheelDelta) {
  Lock lock(state().mutex);
  State& s = state();
  s.cursorPos = screen;
  struct Button {
    UINT down;
    UINT up;
    int key;
  };
  static constexpr Button kButtons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, VK_LBUTTON},
                                        {WM_RBUTTONDOWN, WM_RBUTTONUP, VK_RBUTTON},
                                        {WM_MBUTTONDOWN, WM_MBUTTONUP, VK_MBUTTON}};
  for (const Button& b : kButtons) {
    if (message == b.down || message == b.down + 2) key(b.key).down = true;
    if (message == b.up) key(b.key).down = false;
  }
  WPARAM keyState = mouseKeyState();
  if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
    HWND target = s.focus;
    if (!target) return nullptr;
    WPARAM wParam = keyState | (static_cast<WPARAM>(static_cast<uint16_t>(wheelDelta)) << 16);
    post(target, message, wParam, MAKELPARAM(screen.x, screen.y), extraInfo);
    return target;
  }
  HWND target = s.capture ? s.capture : hitTest(s.topLevel, screen);
  // Leaving the tracked window reports WM_MOUSELEAVE once and ends the tracking.
  if (s.leaveTracked && s.leaveTracked != target) {
    if (isLive(s.leaveTracked)) post(s.leaveTracked, WM_MOUSELEAVE, 0, 0, 0);
    s.leaveTracked = nullptr;
  }
  if (!target) return nullptr;
  POINT origin = screenOrigin(target);
  post(target, message, keyState, MAKELPARAM(screen.x - origin.x, screen.y - origin.y), extraInfo);
  return target;
}

void VirtualDesktop::injectTouch(HWND window, const std::vector<TOUCHINPUT>& contacts) {
  Lock lock(state().mutex);
  State& s = state();
  if (!isLive(window)) return;
  const uintptr_t handle = s.nextTouchHandle++;
  s.touchInputs[handle] = contacts;
  post(window, WM_TOUCH, contacts.size(), static_cast<LPARAM>(handle), 0);
}

size_t VirtualDesktop::openTouchHandles() {
  Lock lock(state().mutex);
  return state().touchInputs.size();
}

HWND VirtualDesktop::injectKey(int virtualKey, bool down, bool extended, LPARAM extraInfo) {
  Lock lock(state().mutex);
  State& s = state();
  struct Sided {
    int left;
    int right;
    int generic;
  };
  static constexpr Sided kSided[] = {{VK_LSHIFT, VK_RSHIFT, VK_SHIFT},
                                     {VK_LCONTROL, VK_RCONTROL, VK_CONTROL},
                                     {VK_LMENU, VK_RMENU, VK_MENU}};
  int messageKey = virtualKey;
  const Sided* side = nullptr;
  for (const Sided& sided : kSided) {
    if (virtualKey == sided.generic || virtualKey == sided.left || virtualKey == sided.right) side = &sided;
  }
  if (side) {
    if (virtualKey == side->generic) virtualKey = side->left;
    messageKey = side->generic;
  }
  bool wasDown = key(messageKey).down;
  key(virtualKey).down = down;
  if (side) {
    key(side->generic).down = key(side->left).down || key(side->right).down;
    if (virtualKey == side->right && side->generic != VK_SHIFT) extended = true;
  }
  if (down && !wasDown) key(messageKey).toggled = !key(messageKey).toggled;
  HWND target = s.focus ? s.focus : s.active;
  if (!target) return nullptr;
  bool sys = keyDown(VK_MENU) || (messageKey == VK_MENU && !down);
  if (keyDown(VK_CONTROL)) sys = false;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  uint32_t lParam = 1;
  if (extended) lParam |= 1u << 24;
  if (sys && keyDown(VK_MENU)) lParam |= 1u << 29;
  if (!down || wasDown) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  post(target, message, static_cast<WPARAM>(messageKey), static_cast<LPARAM>(lParam), extraInfo);
  return target;
}

void VirtualDesktop::setKeyState(int virtualKey, bool down, bool toggled) {
  Lock lock(state().mutex);
  key(virtualKey).down = down;
  key(virtualKey).toggled = toggled;
}

void VirtualDesktop::advanceClock(DWORD milliseconds) {
  Lock lock(state().mutex);
  State& s = state();
  uint64_t end = s.clock + milliseconds;
  for (;;) {
    uint64_t next = end;
    for (const Timer& timer : s.timers) next = std::min(next, std::max(timer.due, s.clock));
    s.clock = next;
    for (Timer& timer : s.timers) dueTimer(timer);
    if (s.clock >= end) break;
  }
}

int VirtualDesktop::pumpMessages() {
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) break;
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

void deliverMouseLeave() {
  Lock lock(state().mutex);
  HWND tracked = state().leaveTracked;
  if (!tracked) return;
  POINT cursor;
  GetCursorPos(&cursor);
  if (isLive(tracked) && WindowFromPoint(cursor) == tracked) return;
  if (isLive(tracked)) post(tracked, WM_MOUSELEAVE, 0, 0, 0);
  state().leaveTracked = nullptr;
}

size_t VirtualDesktop::queuedMessageCount() {
  Lock lock(state().mutex);
  return state().queue.size();
}

}  // namespace platform

namespace platform {

void setWindowBackend(std::unique_ptr<WindowBackend> display) {
  backendSlot() = std::move(display);
}

WindowBackend* windowBackend() {
  return backend();
}

}  // namespace platform
