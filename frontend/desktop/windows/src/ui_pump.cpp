#include "ui_pump.h"

#include <chrono>
#include <memory>
#include <vector>

#include "cef_view/global/cef_context.h"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

struct PumpState {
  std::vector<std::function<void()>> pollers;
  std::function<void(int)> ticker;
  bool running = false;
  std::chrono::steady_clock::time_point lastClock;
  std::chrono::steady_clock::time_point nextFrame;
  int frame = 0;
};

PumpState& pumpState() {
  static PumpState* state = new PumpState();  // lives to the end of the process
  return *state;
}

void schedule();

void tick() {
  PumpState& s = pumpState();
  if (!s.running) return;
  pumpUiOnce();
  auto now = std::chrono::steady_clock::now();
  if (s.ticker && now >= s.nextFrame) {
    s.nextFrame = now + std::chrono::milliseconds(kFrameIntervalMs);
    s.ticker(s.frame++);
  }
  schedule();
}

void schedule() {
  CefPostDelayedTask(TID_UI, std::function<void()>(tick), kUiPumpIntervalMs);
}

}  // namespace

void pumpUiOnce() {
  PumpState& s = pumpState();
  auto now = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.lastClock).count();
  if (elapsed > 0) {
    platform::VirtualDesktop::advanceClock(static_cast<DWORD>(elapsed));
    s.lastClock += std::chrono::milliseconds(elapsed);
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      cefview::CefContext::instance().quitMessageLoop();
      break;
    }
    DispatchMessage(&msg);
  }
  for (auto& poller : s.pollers) poller();
}

void addUiPoller(std::function<void()> poller) {
  pumpState().pollers.push_back(std::move(poller));
}

void startUiPump() {
  PumpState& s = pumpState();
  if (s.running) return;
  s.running = true;
  s.lastClock = std::chrono::steady_clock::now();
  s.nextFrame = s.lastClock;
  schedule();
}

void stopUiPump() {
  pumpState().running = false;
}

void setFrameTicker(std::function<void(int frame)> ticker) {
  pumpState().ticker = std::move(ticker);
}

}  // namespace tovra
