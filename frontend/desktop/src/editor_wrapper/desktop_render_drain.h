#pragma once
// The draw half of a visible frame: runs the root window's draw through the frame task queue,
// numbers the frames and publishes the presented-page and post-paint events. Single-threaded, the
// whole draw runs inside the caller's frame stage; with serial UI and draw channels at most one draw
// is in flight and frames requested meanwhile fold into one further draw.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "interaction/src/event_center.h"
#include "ui/src/views/root_window.h"

namespace tovra {

// Shared by the engine wrapper and the draw steps. The wrapper's destructor sets `stop`, then takes
// `mutex` and clears `window`, so a running draw finishes first and no later step reaches the window.
struct DesktopRenderHandoff {
  enum : uint8_t { kIdle = 0, kInFlight = 1, kInFlightAndRequested = 2 };

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::shared_ptr<ui::RootWindow> window;
  std::atomic<uint8_t> drawState{kIdle};
};

// Where the steps run: the UI channel, the draw channel and the engine's main channel. By default
// the task manager's channels; tests put serial queues of their own in their place.
struct DrainChannels {
  using Submit = std::function<void(std::function<void()>)>;
  Submit ui;
  Submit draw;
  Submit main;
};
DrainChannels& drainChannels();
// The foundation channels (restores the default after a test replaced them).
DrainChannels defaultDrainChannels();

// The stamps of frame events and spans: the steady clock in nanoseconds, the wall clock in
// microseconds.
uint64_t steadyNowNs();
uint64_t wallNowUs();

// The next frame's number: a process-wide counter whose first value is 1.
uint64_t nextFrameSequence();

// The single-threaded draw, submitted to the UI channel by the wrapper's frame.
void DesktopSingleThreadedDraw(std::shared_ptr<ui::RootWindow> window,
                               std::shared_ptr<interaction::EventCenter> bus);

// The draw stage of a multi-threaded frame: idle starts a drain on the UI channel, a draw in flight
// becomes in flight with another frame requested, which stays as it is.
void RequestDesktopDraw(const std::shared_ptr<DesktopRenderHandoff>& handoff,
                        const std::shared_ptr<interaction::EventCenter>& bus);

// Starts the drain of one frame; submitted to the UI channel when the frame moved drawState from
// idle to in flight, and called again for a folded frame.
void StartDesktopRenderDrain(std::shared_ptr<DesktopRenderHandoff> handoff,
                             std::shared_ptr<interaction::EventCenter> bus);

}  // namespace tovra
