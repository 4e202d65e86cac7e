#include "platform/win/src/system_metrics.h"

#include <atomic>

#include "platform/win/src/window_system.h"

namespace {

std::atomic<bool> gRemoteSession{false};

int metricAt96(int index) {
  switch (index) {
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXPADDEDBORDER:
      return 4;
    case SM_REMOTESESSION:
      return gRemoteSession.load() ? 1 : 0;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      MONITORINFO info;
      if (!GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return 0;
      return index == SM_CXSCREEN ? info.rcMonitor.right - info.rcMonitor.left
                                  : info.rcMonitor.bottom - info.rcMonitor.top;
    }
    default:
      return 0;
  }
}

}  // namespace

int GetSystemMetricsForDpi(int index, UINT dpi) {
  if (index == SM_CXSCREEN || index == SM_CYSCREEN || index == SM_REMOTESESSION) return metricAt96(index);
  // Windows rounds the scaled metric to the nearest pixel.
  return static_cast<int>((static_cast<int64_t>(metricAt96(index)) * dpi + 48) / 96);
}

BOOL IsZoomed(HWND window) {
  if (!IsWindow(window)) return FALSE;
  return (GetWindowLongPtr(window, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

namespace platform {

void setRemoteSession(bool remote) {
  gRemoteSession = remote;
}

int systemMetric(int index) {
  if (index == SM_CXSCREEN || index == SM_CYSCREEN || index == SM_REMOTESESSION) return metricAt96(index);
  return GetSystemMetricsForDpi(index, GetDpiForSystem());
}

}  // namespace platform
