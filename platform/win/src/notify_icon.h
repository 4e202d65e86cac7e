#pragma once

// The notification area and pop-up menus. Neither backend of the window layer has a
// notification area: Shell_NotifyIconW fails for every request. Pop-up menus are kept as item
// lists; TrackPopupMenu records the menu it was asked to show (there is no user to choose from
// it) and chooses nothing.

#include <string>
#include <vector>

#include "platform/win/src/controls.h"
#include "platform/win/src/menu_record.h"
#include "platform/win/src/win_types.h"

struct NOTIFYICONDATAW {
  DWORD cbSize = 976;
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  uintptr_t hIcon = 0;
  std::u16string szTip;
};

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_BOTTOMALIGN = 0x20;

HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const std::string& text);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL DestroyMenu(HMENU menu);

namespace platform {
// The items of the menus TrackPopupMenu was asked to show, oldest first; cleared by the call.
std::vector<std::vector<PopupMenuItem>> takeTrackedMenus();
// Makes CreatePopupMenu fail (true) or work again.
void setPopupMenuCreationFails(bool fails);
}  // namespace platform
