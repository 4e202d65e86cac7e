#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vexa {

// The library's unit of background work, held by shared pointer. Whoever needs the result waits
// for it; a task nobody has started yet is then run on the waiting thread instead of blocking.
// A task that has not started can be cancelled. onExecute runs on exactly one thread, and
// onExecute and onCancel never both run for one task.
enum class TaskPriority : int32_t { High = 0, Normal = 1, Low = 2 };

class Task {
 public:
  // Hands the task to the process-wide task pool; when the pool does not take it, the task runs
  // here at once.
  static void run(std::shared_ptr<Task> task, TaskPriority priority = TaskPriority::Normal);

  enum Status : int32_t { kQueued = 0, kExecuting = 1, kFinished = 2, kCancelled = 3 };

  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // What a worker of the task group calls; does nothing once the task has left kQueued.
  void execute();
  // Cancels a task that has not started (onCancel is then called once); otherwise nothing.
  void cancel();
  // Runs the task here if nobody started it, then waits while it executes: without limit when
  // timeoutMs is 0. Returns true when the task is no longer executing.
  bool wait(int64_t timeoutMs);

  int32_t status() const { return status_.load(std::memory_order_acquire); }

 protected:
  Task() = default;
  virtual void onExecute() = 0;
  virtual void onCancel() {}

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<int32_t> status_{kQueued};
};

}  // namespace vexa
