#pragma once

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vexa {

class Task;

// The process-wide pool of worker threads that runs Tasks. Threads start lazily, one at a time,
// up to a limit from the processor count; low-priority tasks wait while too many run.
class TaskPool {
 public:
  // Starts a worker running the given function; throws std::system_error when the system
  // refuses a thread (a test may supply one that does).
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  static TaskPool* GetInstance();

  // A pool of its own; the process-wide one is GetInstance().
  explicit TaskPool(size_t maxThreads, ThreadStarter starter = nullptr);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task at priority 0 (high), 1 or 2 (low). False when the pool is closed or cannot
  // run it; the caller then keeps the task.
  bool pushTask(std::shared_ptr<Task> task, int priority);
  // Stops the pool: with abandonQueued queued tasks are released unrun, otherwise they run first.
  // Waits at most three seconds for the workers to stop.
  void exit(bool abandonQueued);

  size_t maxThreads() const { return maxThreads_; }
  int64_t threadCount();

 private:
  static constexpr int64_t kStarted = int64_t{1} << 62;
  static constexpr int64_t kClosed = std::numeric_limits<int64_t>::min();
  enum Status : int32_t { kRunning = 0, kExiting = 1, kDraining = 2, kStopped = 3 };

  bool startThread();
  void workerLoop();
  std::shared_ptr<Task> nextTask();
  std::shared_ptr<Task> popTask();
  void onTaskFinished();

  std::atomic<int64_t> state_{0};
  std::mutex exitMutex_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  moodycamel::ConcurrentQueue<std::shared_ptr<Task>> queues_[3];
  moodycamel::LightweightSemaphore taskSemaphore_{0, 0};
  moodycamel::LightweightSemaphore pushersDone_{0, 0};
  moodycamel::ConcurrentQueue<std::thread*> threads_{32};
  int32_t status_ = kRunning;
  int64_t threadCount_ = 0;
  int64_t activeTasks_ = 0;
  size_t maxThreads_ = 8;
  int64_t lowPriorityLimit_ = 6;
  bool lowPrioritySkipped_ = false;
  ThreadStarter starter_;
};

}  // namespace vexa
