#pragma once
// Where the main window was: the file window_state.txt written at each close of the main window
// and read back at start-up, and the placement the window opens with.

#include <cstdint>
#include <string>

#include "platform/win/src/win_types.h"

namespace tovra {

// Show commands as the window placement reports them.
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;

struct WindowPlacement {
  uint32_t showCmd = kShowNormal;
  RECT normalPosition;  // the restored rectangle, screen coordinates
};

struct SavedWindowState {
  WindowPlacement placement;
  bool valid = false;
};

enum class WindowShowKind : int32_t {
  kNormal = 0,
  kMinimized = 1,
  kMaximized = 2,
  kFullscreen = 3,
  kNoActivate = 4
};

struct InitialPlacement {
  WindowShowKind showKind = WindowShowKind::kNormal;
  bool topmost = false;
  bool startHidden = false;
  RECT rect;
};

// "<program cache folder>/window_state.txt"; empty when that folder cannot be resolved.
std::string windowStatePath();
std::string windowStateText(const WindowPlacement& placement);
void saveWindowState(const WindowPlacement& placement, const std::string& path = windowStatePath());
// Reads a state text (lines in any order, the last of a key wins) and checks it against the
// monitors of the window layer.
SavedWindowState parseWindowState(const std::string& text);
SavedWindowState loadWindowState(const std::string& path = windowStatePath());
// Moves and shrinks the rectangle into the work area of its nearest monitor.
RECT clampRectToWorkArea(const RECT& rect);
// The saved placement when valid, else 85 % of the primary work area (at most 2560 x 1440),
// centred.
InitialPlacement initialPlacement(const SavedWindowState& saved);

}  // namespace tovra
