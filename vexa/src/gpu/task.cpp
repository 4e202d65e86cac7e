#include "vexa/src/gpu/task.h"

#include <chrono>
#include <limits>

#include "vexa/src/gpu/task_pool.h"

namespace vexa {

void Task::run(std::shared_ptr<Task> task, TaskPriority priority) {
  if (task == nullptr) return;
  auto* pool = TaskPool::GetInstance();
  if (!pool->pushTask(task, static_cast<int>(priority))) task->execute();
}

void Task::execute() {
  int32_t expected = kQueued;
  if (!status_.compare_exchange_strong(expected, kExecuting, std::memory_order_acq_rel)) return;
  onExecute();
  {
    // Under the mutex, so a waiter that saw kExecuting under it is certain to be woken.
    std::lock_guard lock(mutex_);
    status_.store(kFinished, std::memory_order_release);
  }
  condition_.notify_all();
}

void Task::cancel() {
  int32_t expected = kQueued;
  if (status_.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel)) {
    onCancel();
  }
}

bool Task::wait(int64_t timeoutMs) {
  execute();
  std::unique_lock lock(mutex_);
  if (timeoutMs == 0) {
    condition_.wait(lock, [&] { return status_.load(std::memory_order_acquire) != kExecuting; });
    return true;
  }
  const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  int64_t deadlineNs = std::numeric_limits<int64_t>::max();
  if (timeoutMs < (deadlineNs - nowNs) / 1000000) deadlineNs = nowNs + timeoutMs * 1000000;
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
  return condition_.wait_until(lock, deadline,
                               [&] { return status_.load(std::memory_order_acquire) != kExecuting; });
}

}  // namespace vexa
