#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace foundation {

class BoundTask;

// A fixed set of threads taking tasks from one shared priority queue (higher priority first;
// equal priorities in no guaranteed order). Owned by the task manager.
class WorkerPool {
 public:
  // How long destruction waits for running and queued work before it gives up on it.
  static constexpr std::chrono::milliseconds kDefaultShutdownTimeout{3000};

  // Starts `workers` (at least 1) threads.
  explicit WorkerPool(int64_t workers, std::chrono::milliseconds shutdownTimeout = kDefaultShutdownTimeout);
  // Waits until the queued work has run, then stops and joins the workers. A worker still stuck
  // in a task when the shutdown timeout passes is left behind (detached) with an error log, so that
  // process exit never hangs on a blocked task; tasks still queued then are dropped unrun.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Appends the task and returns at once; a worker runs it.
  void push(std::unique_ptr<BoundTask> task, int8_t priority);

  // Waits until no worker runs a task and the queue is empty, at most `timeoutMs` (0 or less:
  // no wait). Returns whether the pool is idle. From a worker of this pool it can only time out.
  bool waitIdle(int64_t timeoutMs);

  int64_t workerCount() const { return workerCount_; }

  // Whether the calling thread is one of this pool's workers.
  bool isCurrentThreadWorker() const;

 private:
  struct State;
  static void workerMain(std::shared_ptr<State> state, const WorkerPool* pool, size_t index);

  // Shared with the workers so that a worker left behind at shutdown never touches freed memory.
  std::shared_ptr<State> state_;
  int64_t workerCount_;
  std::chrono::milliseconds shutdownTimeout_;
  std::vector<std::thread> threads_;
};

}  // namespace foundation
