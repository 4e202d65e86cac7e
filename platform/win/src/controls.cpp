#include "platform/win/src/controls.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win/src/menu_record.h"

namespace {

struct ControlState {
  std::recursive_mutex mutex;
  std::map<HWND, std::unique_ptr<MenuRecord>> systemMenus;
  std::set<HWND> pressed;
};

ControlState& controls() {
  static ControlState* s = new ControlState;
  return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The window's system menu record; the property goes with the window, so a later window at the
// same address starts with a fresh menu.
constexpr const char* kSystemMenuProp = "platform.controls.systemMenu";

bool cursorOver(HWND window) {
  POINT cursor;
  GetCursorPos(&cursor);
  RECT rect;
  return GetWindowRect(window, &rect) && cursor.x >= rect.left && cursor.x < rect.right &&
         cursor.y >= rect.top && cursor.y < rect.bottom && WindowFromPoint(cursor) == window;
}

void click(HWND button) {
  HWND parent = GetParent(button);
  if (!parent) return;
  auto id = static_cast<uint32_t>(GetWindowLongPtr(button, GWLP_ID));
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void setPressed(HWND button, bool pressed) {
  {
    Lock lock(controls().mutex);
    if (pressed == (controls().pressed.count(button) != 0)) return;
    if (pressed) {
      controls().pressed.insert(button);
    } else {
      controls().pressed.erase(button);
    }
  }
  InvalidateRect(button, nullptr, FALSE);
  UpdateWindow(button);
}

void forget(HWND window) {
  Lock lock(controls().mutex);
  controls().pressed.erase(window);
  controls().systemMenus.erase(window);
}

LRESULT buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      SetCapture(window);
      setPressed(window, true);
      return 0;
    case WM_LBUTTONUP: {
      bool wasPressed = platform::isButtonPressed(window);
      if (GetCapture() == window) ReleaseCapture();
      setPressed(window, false);
      if (wasPressed && cursorOver(window)) click(window);
      return 0;
    }
    case BM_CLICK:
      click(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      auto style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
      if ((style & 0xF) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetWindowLongPtr(window, GWLP_ID));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = platform::isButtonPressed(window) ? ODS_SELECTED : 0;
        item.hwndItem = window;
        item.hDC = dc;
        item.rcItem = client;
        if (HWND parent = GetParent(window)) {
          SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
      } else {
        std::string text = GetWindowTextOf(window);
        DrawText(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      forget(window);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      if (HWND parent = GetParent(window)) {
        auto brush = reinterpret_cast<HBRUSH>(SendMessage(
            parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
        if (brush) FillRect(dc, &client, brush);
      }
      std::string text = GetWindowTextOf(window);
      DrawText(dc, text.c_str(), -1, &client, DT_LEFT | DT_WORDBREAK);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
  return rect ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetFocus(window);
  return TRUE;
}

BOOL CloseWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  LONG_PTR style = GetWindowLongPtr(window, GWL_STYLE);
  SetWindowLongPtr(window, GWL_STYLE, style | static_cast<LONG_PTR>(WS_MINIMIZE));
  return TRUE;
}

BOOL IsIconic(HWND window) {
  return IsWindow(window) && (GetWindowLongPtr(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) return nullptr;
  Lock lock(controls().mutex);
  auto& menu = controls().systemMenus[window];
  if (!menu || revert || GetProp(window, kSystemMenuProp) != menu.get()) {
    menu = std::make_unique<MenuRecord>();
    SetProp(window, kSystemMenuProp, menu.get());
  }
  menu->states.try_emplace(static_cast<UINT>(SC_CLOSE), MF_ENABLED);
  menu->states.try_emplace(static_cast<UINT>(SC_MINIMIZE), MF_ENABLED);
  return revert ? nullptr : menu.get();
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  if (!menu) return -1;
  Lock lock(controls().mutex);
  auto it = menu->states.find(item);
  if (it == menu->states.end()) return -1;
  int previous = static_cast<int>(it->second);
  it->second = flags & MF_GRAYED;
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT) {
  if (!menu) return static_cast<UINT>(-1);
  Lock lock(controls().mutex);
  auto it = menu->states.find(item);
  return it == menu->states.end() ? static_cast<UINT>(-1) : it->second;
}

namespace platform {

void registerStandardControls() {
  WNDCLASS button;
  button.lpszClassName = "BUTTON";
  button.lpfnWndProc = buttonProc;
  button.hCursor = IDC_ARROW;
  RegisterClass(&button);
  WNDCLASS text;
  text.lpszClassName = "STATIC";
  text.lpfnWndProc = staticProc;
  text.hCursor = IDC_ARROW;
  RegisterClass(&text);
}

bool isButtonPressed(HWND button) {
  Lock lock(controls().mutex);
  return controls().pressed.count(button) != 0;
}

}  // namespace platform
