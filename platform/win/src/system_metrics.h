#pragma once

// System metrics and the non-client side of the window layer: hit-test codes, the non-client
// messages and their structures, and the maximised state. The window layer's client area is the
// whole window, so nothing sends WM_NCCALCSIZE by itself; windows that draw their own frame get
// these messages from their callers and tests.

#include "platform/win/src/win_types.h"
#include "platform/win/src/window_system.h"

constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NOTIFY = 0x004E;

constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;

constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_RESTORE = 9;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXPADDEDBORDER = 92;
constexpr int SM_REMOTESESSION = 0x1000;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

// The frame metrics at 96 DPI as Windows 11 reports them (frame 4, padded border 4), scaled to
// `dpi` by GetSystemMetricsForDpi; SM_CXSCREEN/SM_CYSCREEN are the primary monitor's size and
// SM_REMOTESESSION follows platform::setRemoteSession. GetSystemMetrics (window_system.h) answers
// these at the system DPI too.
int GetSystemMetricsForDpi(int index, UINT dpi);

// The maximised state is the WS_MAXIMIZE style bit.
BOOL IsZoomed(HWND window);

namespace platform {
void setRemoteSession(bool remote);
// The metrics above at the system DPI; 0 for other indexes.
int systemMetric(int index);
}  // namespace platform
