#pragma once

#include <cstdint>
#include <functional>

#include "foundation/src/task_hooks.h"

namespace foundation {

using TaskFunction = std::function<void()>;

// A routed task together with the channel it was routed to and the hook context captured when
// it was wrapped. Owned by whoever holds it: the routing call or the worker pool's queue.
class BoundTask {
 public:
  BoundTask(uint8_t channel, TaskFunction task);

  // Runs on the calling thread, tagged with the channel and, for the channels that need it,
  // under a tree read lock. The thread's channel is restored and the leave hook called also
  // when the task throws; the exception then propagates.
  void run();

  uint8_t channel() const { return channel_; }

 private:
  uint8_t channel_;
  TaskFunction task_;
  TaskHookContext context_;
};

namespace detail {
// Per-thread state; zero on every new thread.
uint8_t& currentTaskChannel();
// The worker pool the calling thread belongs to, or null; identity only, never dereferenced.
const void*& owningPool();
}  // namespace detail

}  // namespace foundation
