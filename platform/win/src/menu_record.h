#pragma once

// What an HMENU points to: the item states of a system menu (controls.h) and the items of a
// pop-up menu (notify_icon.h).

#include <map>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"

struct PopupMenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;  // UTF-8
};

struct MenuRecord {
  std::map<UINT, UINT> states;  // SC_* item -> MF_* state
  std::vector<PopupMenuItem> items;
};
