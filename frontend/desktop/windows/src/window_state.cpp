#include "window_state.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app_config.h"
#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

// The monitor nearest to the rectangle, found through its centre.
HMONITOR nearestMonitor(const RECT& rect) {
  int64_t cx = (static_cast<int64_t>(rect.left) + rect.right) / 2;
  int64_t cy = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
  POINT centre{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  return MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
}

void clampAxis(int32_t start, int32_t end, int32_t workStart, int32_t workEnd, int32_t& outStart,
               int32_t& outEnd) {
  int64_t size =
      std::min<int64_t>(static_cast<int64_t>(end) - start, static_cast<int64_t>(workEnd) - workStart);
  int64_t s = start;
  if (s + size > workEnd) s = workEnd - size;
  if (s < workStart) s = workStart;
  outStart = static_cast<int32_t>(s);
  outEnd = static_cast<int32_t>(s + size);
}

}  // namespace

std::string windowStatePath() {
  std::string dir = tovra::paths::cacheDirectory();
  return dir.empty() ? std::string() : dir + "/window_state.txt";
}

std::string windowStateText(const WindowPlacement& p) {
  std::ostringstream out;
  out << "version=1\r\n"
      << "showCmd=" << p.showCmd << "\r\n"
      << "left=" << p.normalPosition.left << "\r\n"
      << "top=" << p.normalPosition.top << "\r\n"
      << "right=" << p.normalPosition.right << "\r\n"
      << "bottom=" << p.normalPosition.bottom << "\r\n";
  return out.str();
}

void saveWindowState(const WindowPlacement& placement, const std::string& path) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << windowStateText(placement);
}

SavedWindowState parseWindowState(const std::string& text) {
  int version = 0;
  unsigned showCmd = 1;
  long coords[4] = {0, 0, 0, 0};
  static const char* const kCoordPatterns[4] = {"left=%ld", "top=%ld", "right=%ld", "bottom=%ld"};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int v = 0;
    unsigned u = 0;
    long l = 0;
    if (std::sscanf(line.c_str(), "version=%d", &v) == 1) version = v;
    if (std::sscanf(line.c_str(), "showCmd=%u", &u) == 1) showCmd = u;
    for (int i = 0; i < 4; ++i) {
      if (std::sscanf(line.c_str(), kCoordPatterns[i], &l) == 1) coords[i] = l;
    }
  }
  SavedWindowState state;
  // Coordinates are 32-bit values; a wider number cannot be a rectangle the window had.
  for (long c : coords) {
    if (c < INT32_MIN || c > INT32_MAX) return state;
  }
  RECT r{static_cast<int32_t>(coords[0]), static_cast<int32_t>(coords[1]), static_cast<int32_t>(coords[2]),
         static_cast<int32_t>(coords[3])};
  if (version != 1) return state;
  if (static_cast<int64_t>(r.right) - r.left < 400) return state;
  if (static_cast<int64_t>(r.bottom) - r.top < 300) return state;
  POINT centre{static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2),
               static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2)};
  if (MonitorFromPoint(centre, MONITOR_DEFAULTTONULL) == nullptr) return state;
  state.valid = true;
  state.placement.showCmd = showCmd == kShowMaximized ? kShowMaximized : kShowNormal;
  state.placement.normalPosition = clampRectToWorkArea(r);
  return state;
}

SavedWindowState loadWindowState(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return parseWindowState(content.str());
}

RECT clampRectToWorkArea(const RECT& rect) {
  MONITORINFO info;
  HMONITOR monitor = nearestMonitor(rect);
  if (monitor == nullptr || !GetMonitorInfo(monitor, &info)) return rect;
  RECT out;
  clampAxis(rect.left, rect.right, info.rcWork.left, info.rcWork.right, out.left, out.right);
  clampAxis(rect.top, rect.bottom, info.rcWork.top, info.rcWork.bottom, out.top, out.bottom);
  return out;
}

InitialPlacement initialPlacement(const SavedWindowState& saved) {
  InitialPlacement placement;
  if (saved.valid) {
    placement.rect = saved.placement.normalPosition;
    placement.showKind =
        saved.placement.showCmd == kShowMaximized ? WindowShowKind::kMaximized : WindowShowKind::kNormal;
    return placement;
  }
  RECT work{0, 0, 1920, 1080};
  MONITORINFO info;
  HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
  if (primary != nullptr && GetMonitorInfo(primary, &info)) work = info.rcWork;
  int64_t workWidth = static_cast<int64_t>(work.right) - work.left;
  int64_t workHeight = static_cast<int64_t>(work.bottom) - work.top;
  int64_t width = std::min<int64_t>(workWidth * 85 / 100, 2560);
  int64_t height = std::min<int64_t>(workHeight * 85 / 100, 1440);
  int64_t left = work.left + (workWidth - width) / 2;
  int64_t top = work.top + (workHeight - height) / 2;
  placement.rect = RECT{static_cast<int32_t>(left), static_cast<int32_t>(top),
                        static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)};
  return placement;
}

}  // namespace tovra
