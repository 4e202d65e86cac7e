#pragma once

// The standard controls the program's small windows use ("STATIC" and "BUTTON", owner-drawn
// buttons included), the system menu's item states, mouse-leave tracking, minimising and the
// foreground window, on the window layer. Buttons press on WM_LBUTTONDOWN (taking the capture)
// and report BN_CLICKED to their parent when released over themselves or sent BM_CLICK; an
// owner-drawn button asks its parent to draw it with WM_DRAWITEM when painted.

#include "platform/win/src/gdi.h"
#include "platform/win/src/window_system.h"

struct MenuRecord;
using HMENU = MenuRecord*;

constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT BM_CLICK = 0x00F5;

constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_OWNERDRAW = 0xB;
constexpr uint32_t SS_NOPREFIX = 0x80;
constexpr UINT BN_CLICKED = 0;

constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODS_SELECTED = 0x0001;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;

constexpr WPARAM MAKEWPARAM(uint32_t low, uint32_t high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;
  uintptr_t itemData = 0;
};

// The client area is the window on this layer, so the rectangle is left as it is.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// Raises the window to the top and activates it.
BOOL SetForegroundWindow(HWND window);
// Minimises the window (sets WS_MINIMIZE); it stays visible on the layer.
BOOL CloseWindow(HWND window);
BOOL IsIconic(HWND window);

HMENU GetSystemMenu(HWND window, BOOL revert);
// The previous state of the item, or -1 when the menu or item is unknown.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

namespace platform {

// Registers the "STATIC" and "BUTTON" classes when they are missing (also after
// VirtualDesktop::reset).
void registerStandardControls();
// Whether a button is held down.
bool isButtonPressed(HWND button);

}  // namespace platform
