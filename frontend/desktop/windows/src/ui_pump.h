#pragma once
// The browser process's UI loop is CEF's; the window layer's queue and the program's sockets are
// served from it by a task that repeats every few milliseconds on the UI thread.

#include <functional>

namespace tovra {

inline constexpr int kUiPumpIntervalMs = 2;
inline constexpr int kFrameIntervalMs = 16;

// Dispatches the queued window messages (a WM_QUIT ends CEF's loop), moves the window layer's
// clock on with real time and runs the pollers.
void pumpUiOnce();
void addUiPoller(std::function<void()> poller);
// Posts the repeating task; call on the UI thread before the loop runs.
void startUiPump();
void stopUiPump();

// Called about every 16 ms with the running frame number (from 0) while the loop runs.
void setFrameTicker(std::function<void(int frame)> ticker);

}  // namespace tovra
