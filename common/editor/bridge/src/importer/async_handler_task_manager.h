#pragma once

#include <array>
#include <deque>
#include <memory>

#include "vexa/src/gpu/task.h"

namespace interaction {
class EventCenter;
}  // namespace interaction

namespace importer {

// Work started by a bridge call that is too heavy for the call itself: execute runs on the
// engine's task pool, complete on the main thread in the next frame after execute finished.
class AsyncHandlerTask : public vexa::Task {
 public:
  // Runs on the main thread, once, after the task reached kFinished.
  virtual void complete() = 0;

 protected:
  AsyncHandlerTask() = default;
};

// Runs at most four tasks at once; the rest wait in submission order. Finished tasks complete
// and waiting tasks start when the frame loop publishes "PreBuildAndPaintEvent".
class AsyncHandlerTaskManager : public std::enable_shared_from_this<AsyncHandlerTaskManager> {
 public:
  static constexpr size_t kSlotCount = 4;

  static std::shared_ptr<AsyncHandlerTaskManager> instance();

  // Subscribes the manager's tick to the bus's "PreBuildAndPaintEvent"; the handler holds the
  // manager weakly and always lets later handlers run.
  void init(const std::shared_ptr<interaction::EventCenter>& events);
  // Queues the task; nothing starts before the next tick. Main thread only.
  void submit(std::shared_ptr<AsyncHandlerTask> task);
  // Completes finished tasks and starts waiting ones, slot by slot. Main thread only.
  void tick();

  size_t queuedCount() const { return queue_.size(); }
  size_t runningCount() const;

 private:
  std::array<std::shared_ptr<AsyncHandlerTask>, kSlotCount> slots_;
  std::deque<std::shared_ptr<AsyncHandlerTask>> queue_;
};

}  // namespace importer
