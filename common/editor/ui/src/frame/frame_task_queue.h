#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tovra {

// Work that editor code wants run on the renderer main thread at the next frame. Any thread may
// post; the frame ticks drain on the main thread. Invalidating drops everything pending and makes
// work posted before it inert, even work already taken out for running. Coalescible work is thinned
// at each drain: at most `coalesceLimit` droppable items run per drain, must-keep ones always run.
class FrameTaskQueue {
 public:
  using Task = std::function<void()>;

  struct FrameTask {
    uint8_t coalescible = 0;
    uint8_t mustKeep = 0;
    uint64_t generation = 0;
    Task task;
  };

  // The process-wide queue, made on first use; it lives until process exit.
  static FrameTaskQueue& instance();

  // A generation of 0 stands for the current one; any other generation but the current one drops
  // the task, as does an empty task.
  void post(Task task, uint64_t generation = 0);
  void postCoalescible(Task task, bool mustKeep, uint64_t generation = 0);
  // Drops every pending item and returns the new generation.
  uint64_t invalidate();
  // One frame's worth: every plain item, then the coalescible items that survive thinning, each
  // skipped when its generation is no longer current. Returns how many ran.
  size_t drain();
  // Runs plain work until a pass finds none, at most 8 passes; coalescible work stays queued.
  size_t flushPlain();

  uint64_t generation() const;
  size_t pending() const;

  FrameTaskQueue(const FrameTaskQueue&) = delete;
  FrameTaskQueue& operator=(const FrameTaskQueue&) = delete;

 private:
  FrameTaskQueue() = default;
  void enqueue(FrameTask item);
  size_t runBatch(std::vector<FrameTask>& batch);

  mutable std::mutex mutex_;
  uint64_t generation_ = 1;
  const uint64_t coalesceLimit_ = 2;
  std::vector<FrameTask> pending_;
};

}  // namespace tovra
