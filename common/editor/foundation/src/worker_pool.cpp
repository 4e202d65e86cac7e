#include "foundation/src/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "absl/log/log.h"
#include "foundation/src/bound_task_p.h"

namespace foundation {
namespace {

constexpr int kSpinsBeforeSleep = 2000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

struct WorkerPool::State {
  struct Entry {
    std::unique_ptr<BoundTask> task;
    int8_t priority;
  };
  static bool lowerPriority(const Entry& a, const Entry& b) { return a.priority < b.priority; }

  std::mutex mutex;
  std::condition_variable workCondition;
  std::condition_variable idleCondition;
  std::vector<Entry> heap;  // max-heap on priority
  // heap.size(), readable without the mutex; written under it.
  std::atomic<size_t> queued{0};
  // Workers not waiting for work; every worker counts as busy until it first reaches the queue.
  int64_t busy = 0;
  int idleWaiters = 0;
  // Workers blocked on workCondition, and workers running a task. The others are on their way
  // to the queue and will each take an entry before they sleep, so a push only wakes a sleeper
  // when the queue outgrows them: this keeps trivial tasks from paying a wake-up each.
  int64_t sleeping = 0;
  int64_t inTask = 0;
  // Sleepers already signalled by a push but not yet back at the queue: counted as on their way.
  int64_t signalled = 0;
  bool running = true;
  // Per worker: set, under the mutex, when its thread is about to end.
  std::vector<bool> exited;
  int64_t exitedCount = 0;

  bool idle() const { return busy == 0 && heap.empty(); }
};

WorkerPool::WorkerPool(int64_t workers, std::chrono::milliseconds shutdownTimeout)
    : state_(std::make_shared<State>()),
      workerCount_(std::max<int64_t>(workers, 1)),
      shutdownTimeout_(shutdownTimeout) {
  {
    std::lock_guard lock(state_->mutex);
    state_->busy = workerCount_;
    state_->running = true;
    state_->exited.assign(static_cast<size_t>(workerCount_), false);
  }
  threads_.reserve(static_cast<size_t>(workerCount_));
  for (int64_t i = 0; i < workerCount_; ++i) {
    threads_.emplace_back(&WorkerPool::workerMain, state_, this, static_cast<size_t>(i));
  }
}

WorkerPool::~WorkerPool() {
  State& s = *state_;
  std::vector<State::Entry> dropped;
  bool drained;
  {
    std::unique_lock lock(s.mutex);
    ++s.idleWaiters;
    drained = s.idleCondition.wait_for(lock, shutdownTimeout_, [&] { return s.idle(); });
    --s.idleWaiters;
    s.running = false;
    dropped.swap(s.heap);
    s.queued.store(0, std::memory_order_relaxed);
  }
  s.workCondition.notify_all();
  if (!drained) {
    LOG(ERROR) << "WorkerPool: shutdown timed out after " << shutdownTimeout_.count() << " ms; "
               << dropped.size() << " queued task(s) dropped, workers still busy are "
               << "left running";
  }
  dropped.clear();

  // Workers that are not inside a task end promptly once running is false; wait for exactly
  // those, then join them and leave the ones stuck in a task behind.
  std::vector<bool> exited;
  {
    std::unique_lock lock(s.mutex);
    s.idleCondition.wait(lock, [&] { return s.exitedCount + s.busy == workerCount_; });
    exited = s.exited;
  }
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (exited[i]) {
      threads_[i].join();
    } else {
      threads_[i].detach();
    }
  }
}

void WorkerPool::workerMain(std::shared_ptr<State> state, const WorkerPool* pool, size_t index) {
  detail::owningPool() = pool;
  State& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    --s.busy;
    if (s.heap.empty() && s.busy == 0 && s.idleWaiters > 0) s.idleCondition.notify_all();
    if (s.heap.empty() && s.running) {
      // Bursts of short tasks arrive microseconds apart: look for one briefly before paying for a
      // sleep and a wake-up.
      lock.unlock();
      for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        if (s.queued.load(std::memory_order_relaxed) != 0) break;
        cpuRelax();
      }
      lock.lock();
    }
    while (s.heap.empty() && s.running) {
      ++s.sleeping;
      s.workCondition.wait(lock);
      --s.sleeping;
      if (s.signalled > 0) --s.signalled;
    }
    if (!s.running) break;
    std::pop_heap(s.heap.begin(), s.heap.end(), State::lowerPriority);
    std::unique_ptr<BoundTask> task = std::move(s.heap.back().task);
    s.heap.pop_back();
    s.queued.store(s.heap.size(), std::memory_order_relaxed);
    ++s.busy;
    ++s.inTask;
    lock.unlock();
    try {
      task->run();
    } catch (const std::exception& e) {
      LOG(ERROR) << "WorkerPool: task on channel " << int(task->channel()) << " threw: " << e.what();
    } catch (...) {
      LOG(ERROR) << "WorkerPool: task on channel " << int(task->channel())
                 << " threw a non-standard exception";
    }
    task.reset();
    lock.lock();
    --s.inTask;
  }
  s.exited[index] = true;
  ++s.exitedCount;
  // The destructor waits for every worker that is not inside a task to get here.
  s.idleCondition.notify_all();
  lock.unlock();
  detail::owningPool() = nullptr;
}

void WorkerPool::push(std::unique_ptr<BoundTask> task, int8_t priority) {
  if (!task) return;
  bool wake;
  {
    std::lock_guard lock(state_->mutex);
    state_->heap.push_back({std::move(task), priority});
    std::push_heap(state_->heap.begin(), state_->heap.end(), State::lowerPriority);
    state_->queued.store(state_->heap.size(), std::memory_order_relaxed);
    State& s = *state_;
    int64_t unsignalled = s.sleeping - s.signalled;
    int64_t onTheirWay = workerCount_ - unsignalled - s.inTask;
    wake = unsignalled > 0 && static_cast<int64_t>(s.heap.size()) > onTheirWay;
    if (wake) ++s.signalled;
  }
  if (wake) state_->workCondition.notify_one();
}

bool WorkerPool::waitIdle(int64_t timeoutMs) {
  State& s = *state_;
  auto now = std::chrono::steady_clock::now();
  auto deadline = now;
  if (timeoutMs > 0) {
    // Saturate instead of overflowing the clock's range.
    auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::time_point::max() - now);
    deadline = timeoutMs >= room.count() ? std::chrono::steady_clock::time_point::max()
                                         : now + std::chrono::milliseconds(timeoutMs);
  }
  std::unique_lock lock(s.mutex);
  ++s.idleWaiters;
  while (!s.idle()) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    s.idleCondition.wait_until(lock, deadline);
  }
  --s.idleWaiters;
  return s.idle();
}

bool WorkerPool::isCurrentThreadWorker() const {
  return detail::owningPool() == this;
}

}  // namespace foundation
