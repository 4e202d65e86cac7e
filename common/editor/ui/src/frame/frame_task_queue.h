#pragma once

#include <cstddef>
#include <functional>

namespace tovra {

// The tasks the frame ticks run on the engine's main thread, in the order they were posted.
class FrameTaskQueue {
 public:
  // Queues the task (an empty one is dropped); any thread may post.
  static void post(std::function<void()> task);
  // Runs the tasks queued before the call, on the calling thread; returns how many ran. Tasks that
  // they post wait for the next tick.
  static size_t tick();
  static size_t pending();
};

}  // namespace tovra
