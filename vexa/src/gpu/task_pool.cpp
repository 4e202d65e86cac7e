#include "vexa/src/gpu/task_pool.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/task.h"

namespace vexa {
namespace {

size_t DefaultMaxThreads() {
  unsigned count = std::thread::hardware_concurrency();
  if (count == 0) return 8;
  return count > 32 ? 32 : count;
}

void ExitInstance() {
  TaskPool::GetInstance()->exit(true);
}

}  // namespace

TaskPool* TaskPool::GetInstance() {
  static TaskPool* pool = [] {
    auto* instance = new TaskPool(DefaultMaxThreads());
    std::atexit(ExitInstance);
    return instance;
  }();
  return pool;
}

TaskPool::TaskPool(size_t maxThreads, ThreadStarter starter)
    : queues_{moodycamel::ConcurrentQueue<std::shared_ptr<Task>>(1024),
              moodycamel::ConcurrentQueue<std::shared_ptr<Task>>(1024),
              moodycamel::ConcurrentQueue<std::shared_ptr<Task>>(1024)},
      maxThreads_(maxThreads),
      starter_(std::move(starter)) {
  lowPriorityLimit_ = std::lround(static_cast<double>(maxThreads_) * 0.7);
  if (lowPriorityLimit_ == 0) lowPriorityLimit_ = 1;
  if (starter_ == nullptr) {
    starter_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

TaskPool::~TaskPool() {
  exit(true);
}

int64_t TaskPool::threadCount() {
  std::lock_guard lock(mutex_);
  return threadCount_;
}

bool TaskPool::pushTask(std::shared_ptr<Task> task, int priority) {
  int64_t current = state_.load(std::memory_order_acquire);
  do {
    if (current < 0) return false;
  } while (!state_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel));
  bool queued = true;
  if ((state_.load(std::memory_order_acquire) & kStarted) == 0) {
    std::lock_guard lock(mutex_);
    if ((state_.load(std::memory_order_acquire) & kStarted) == 0) {
      if (startThread()) {
        state_.fetch_or(kStarted, std::memory_order_acq_rel);
      } else {
        queued = false;
      }
    }
  }
  if (queued) {
    queued = queues_[priority].enqueue(std::move(task));
    if (queued) taskSemaphore_.signal();
  }
  const int64_t after = state_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (after < 0 && (after & (kStarted - 1)) == 0) pushersDone_.signal();
  return queued;
}

bool TaskPool::startThread() {
  std::thread thread;
  try {
    thread = starter_([this] { workerLoop(); });
  } catch (const std::system_error&) {
    // The system refused a thread: the pool goes on with the threads it has.
    return false;
  }
  auto* object = new (std::nothrow) std::thread(std::move(thread));
  if (object == nullptr) {
    thread.detach();
  } else if (!threads_.enqueue(object)) {
    object->detach();
    delete object;
  }
  ++threadCount_;
  return true;
}

void TaskPool::workerLoop() {
  while (auto task = nextTask()) {
    task->execute();
    onTaskFinished();
  }
}

std::shared_ptr<Task> TaskPool::nextTask() {
  while (true) {
    taskSemaphore_.wait();
    std::unique_lock lock(mutex_);
    if (status_ == kExiting || (status_ == kRunning && threadCount_ > static_cast<int64_t>(maxThreads_))) {
      --threadCount_;
      if (threadCount_ == 0) stopped_.notify_all();
      return nullptr;
    }
    if (auto task = popTask()) {
      ++activeTasks_;
      if (status_ == kRunning && threadCount_ == activeTasks_ &&
          threadCount_ < static_cast<int64_t>(maxThreads_)) {
        startThread();
      }
      return task;
    }
    if (status_ == kDraining) {
      --threadCount_;
      if (threadCount_ == 0) stopped_.notify_all();
      return nullptr;
    }
  }
}

std::shared_ptr<Task> TaskPool::popTask() {
  std::shared_ptr<Task> task;
  if (queues_[0].try_dequeue(task) || queues_[1].try_dequeue(task)) return task;
  const bool lowAllowed = status_ == kDraining || activeTasks_ < lowPriorityLimit_;
  if (lowAllowed && queues_[2].try_dequeue(task)) return task;
  lowPrioritySkipped_ = !lowAllowed;
  return nullptr;
}

void TaskPool::onTaskFinished() {
  std::lock_guard lock(mutex_);
  --activeTasks_;
  if (status_ == kDraining) {
    taskSemaphore_.signal();
  } else if (lowPrioritySkipped_ && activeTasks_ < lowPriorityLimit_) {
    taskSemaphore_.signal(static_cast<int>(threadCount_));
  }
}

void TaskPool::exit(bool abandonQueued) {
  std::lock_guard exitLock(exitMutex_);
  const int64_t before = state_.fetch_or(kClosed, std::memory_order_acq_rel);
  if ((before & (kStarted - 1)) != 0) pushersDone_.wait();
  {
    std::lock_guard lock(mutex_);
    if (status_ == kStopped) return;
    status_ = abandonQueued ? kExiting : kDraining;
    taskSemaphore_.signal(static_cast<int>(threadCount_));
  }
  bool allStopped = false;
  {
    std::unique_lock lock(mutex_);
    allStopped = stopped_.wait_for(lock, std::chrono::seconds(3), [this] { return threadCount_ == 0; });
    if (!allStopped) {
      PrintError("TaskPool::exit() %lld worker threads did not stop within 3 seconds; left running.",
                 static_cast<long long>(threadCount_));
    }
  }
  std::thread* thread = nullptr;
  while (threads_.try_dequeue(thread)) {
    if (allStopped && thread->joinable() && thread->get_id() != std::this_thread::get_id()) {
      thread->join();
    } else if (thread->joinable()) {
      thread->detach();
    }
    delete thread;
  }
  std::lock_guard lock(mutex_);
  if (abandonQueued) {
    std::shared_ptr<Task> task;
    for (auto& queue : queues_) {
      while (queue.try_dequeue(task)) task = nullptr;
    }
  }
  while (taskSemaphore_.tryWait()) {
  }
  lowPrioritySkipped_ = false;
  status_ = kStopped;
}

}  // namespace vexa
