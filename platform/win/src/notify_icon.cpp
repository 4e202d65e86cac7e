#include "platform/win/src/notify_icon.h"

#include <mutex>

namespace {

struct Menus {
  std::mutex mutex;
  std::vector<std::vector<PopupMenuItem>> tracked;
  bool creationFails = false;
};

Menus& menus() {
  static Menus* m = new Menus;
  return *m;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD, NOTIFYICONDATAW*) {
  return FALSE;
}

HMENU CreatePopupMenu() {
  {
    std::lock_guard<std::mutex> lock(menus().mutex);
    if (menus().creationFails) return nullptr;
  }
  return new MenuRecord;  // owned by the caller until DestroyMenu
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const std::string& text) {
  if (!menu) return FALSE;
  menu->items.push_back({flags, id, text});
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*) {
  if (!menu) return FALSE;
  std::lock_guard<std::mutex> lock(menus().mutex);
  menus().tracked.push_back(menu->items);
  return FALSE;  // nothing chosen
}

BOOL DestroyMenu(HMENU menu) {
  if (!menu) return FALSE;
  delete menu;
  return TRUE;
}

namespace platform {

std::vector<std::vector<PopupMenuItem>> takeTrackedMenus() {
  std::lock_guard<std::mutex> lock(menus().mutex);
  std::vector<std::vector<PopupMenuItem>> out;
  out.swap(menus().tracked);
  return out;
}

void setPopupMenuCreationFails(bool fails) {
  std::lock_guard<std::mutex> lock(menus().mutex);
  menus().creationFails = fails;
}

}  // namespace platform
