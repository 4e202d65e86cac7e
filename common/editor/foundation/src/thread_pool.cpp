#include "foundation/src/thread_pool.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "foundation/src/bound_task_p.h"
#include "foundation/src/worker_pool.h"

namespace foundation {
namespace {

// Log locations kept stable across versions: support tooling matches on them.
constexpr int kEnterRoutingLogLine = 890;
constexpr int kTreeLockFatalLine = 910;
constexpr int kViewLockFatalLine = 913;
constexpr int kPoolCreatedLogLine = 1261;

std::atomic<bool> gEnterRouting{false};

// The main thread is recorded once and never changes afterwards.
std::once_flag gMainThreadOnce;
std::atomic<bool> gMainThreadRecorded{false};
std::thread::id gMainThreadId;

std::atomic<bool (*)()> gViewStructureQuery{nullptr};

// Unguarded copy of the compute pool reference for CurrentThreadChannel.
std::atomic<WorkerPool*> gComputePool{nullptr};

constexpr uint8_t raw(TaskChannel channel) {
  return static_cast<uint8_t>(channel);
}

void runHere(uint8_t channel, TaskFunction task) {
  BoundTask bound(channel, std::move(task));
  bound.run();
}

// Hands every task the document tree must run on the main thread to PostToMain.
void InstallPostToMain() {
  dataproc::set_post_to_main_hook([](dataproc::MainTask task) { PostToMain(std::move(task)); });
}

}  // namespace

struct TaskManager::Impl {
  std::mutex mutex;
  int64_t readWorkers = 0;
  int64_t computeWorkers = TaskManager::computeWorkerCount();
  std::unique_ptr<WorkerPool> readPool;
  std::unique_ptr<WorkerPool> computePool;
};

TaskManager::TaskManager() : impl_(new Impl) {}

TaskManager::~TaskManager() {
  std::unique_ptr<WorkerPool> compute;
  {
    std::lock_guard lock(impl_->mutex);
    compute = std::move(impl_->computePool);
  }
  gComputePool.store(nullptr, std::memory_order_release);
  compute.reset();  // waits for queued work, bounded (see WorkerPool)
  delete impl_;
}

TaskManager& TaskManager::instance() {
  static TaskManager manager;  // thread-safe creation; destroyed at process exit
  return manager;
}

void TaskManager::runHereWithManager(uint8_t channel, TaskFunction task) {
  BoundTask bound(channel, std::move(task));
  instance();
  bound.run();
}

int64_t TaskManager::computeWorkerCount() {
  int64_t hardware = static_cast<int64_t>(std::thread::hardware_concurrency());
  return hardware <= 1 ? 1 : hardware - 1;
}

void TaskManager::submit(TaskChannel channel, TaskFunction task, int8_t priority) {
  if (!task) return;
  if (channel == TaskChannel::MainThread) {
    PostToMain(std::move(task));
    return;
  }
  auto bound = std::make_unique<BoundTask>(raw(channel), std::move(task));
  if (channel == TaskChannel::Caller) {
    bound->run();
    return;
  }
  TaskManager& manager = instance();
  if (channel == TaskChannel::Compute) {
    WorkerPool* pool = nullptr;
    bool created = false;
    int64_t workers = 0;
    {
      std::lock_guard lock(manager.impl_->mutex);
      if (!manager.impl_->computePool) {
        workers = manager.impl_->computeWorkers;
        manager.impl_->computePool = std::make_unique<WorkerPool>(workers);
        gComputePool.store(manager.impl_->computePool.get(), std::memory_order_release);
        created = true;
      }
      pool = manager.impl_->computePool.get();
    }
    if (created) {
      LOG(INFO).AtLocation(__FILE__, kPoolCreatedLogLine) << "TaskManager: created "
                                                          << "compute"
                                                          << " pool workers=" << workers;
    }
    // A pool never waits on itself: work submitted from one of its workers runs right here.
    if (pool->isCurrentThreadWorker()) {
      bound->run();
    } else {
      pool->push(std::move(bound), priority);
    }
    return;
  }
  // The read pool is configured with no workers, so it is never created and Read tasks run here
  // like every other channel.
  bound->run();
}

void SetEnterRouting(bool on) {
  gEnterRouting.store(on, std::memory_order_release);
  if (on) {
    std::call_once(gMainThreadOnce, [] {
      gMainThreadId = std::this_thread::get_id();
      gMainThreadRecorded.store(true, std::memory_order_release);
    });
    InstallPostToMain();
  }
  LOG(INFO).AtLocation(__FILE__, kEnterRoutingLogLine) << "TaskManager: EnterRouting " << (on ? "on" : "off");
}

bool IsEnterRoutingOn() {
  return gEnterRouting.load(std::memory_order_acquire);
}

bool OnMainThread() {
  return gMainThreadRecorded.load(std::memory_order_acquire) && gMainThreadId == std::this_thread::get_id();
}

bool IsMultiThreaded() {
  return false;
}

ThreadChannel CurrentThreadChannel() {
  const WorkerPool* compute = gComputePool.load(std::memory_order_acquire);
  if (compute && detail::owningPool() == compute) return ThreadChannel::ComputeWorker;
  return ThreadChannel::None;
}

TaskChannel CurrentTaskChannel() {
  return static_cast<TaskChannel>(detail::currentTaskChannel());
}

void Enter(TaskChannel channel, TaskFunction task, int8_t priority) {
  if (!task) return;
  if (channel == TaskChannel::UI) {
    if (dataproc::TreeLock::readDepth() != 0 || dataproc::TreeLock::writeDepth() != 0) {
      LOG(FATAL).AtLocation(__FILE__, kTreeLockFatalLine)
          << "Enter(UI) started while this thread holds the tree lock";
    }
    bool (*query)() = gViewStructureQuery.load(std::memory_order_acquire);
    if (query && query()) {
      LOG(FATAL).AtLocation(__FILE__, kViewLockFatalLine)
          << "Enter(UI) started while this thread holds the view structure lock";
    }
  }
  if (!IsEnterRoutingOn()) {
    runHere(raw(channel), std::move(task));
    return;
  }
  switch (channel) {
    case TaskChannel::MainThread:
      PostToMain(std::move(task));
      return;
    case TaskChannel::UI:
    case TaskChannel::AuxQueue:
      TaskManager::runHereWithManager(raw(channel), std::move(task));
      return;
    default:
      TaskManager::submit(channel, std::move(task), priority);
      return;
  }
}

void Post(TaskChannel channel, TaskFunction task) {
  if (!task) return;
  switch (channel) {
    case TaskChannel::MainQueue:
    case TaskChannel::MainQueueAsync:
    case TaskChannel::UI:
    case TaskChannel::AuxQueue:
      TaskManager::runHereWithManager(raw(channel), std::move(task));
      return;
    default:
      TaskManager::submit(channel, std::move(task), 0);
      return;
  }
}

void RunOnChannel(ThreadChannel channel, TaskFunction task) {
  if (!task) throw std::bad_function_call();
  // The task channel each thread identity tags its task with; identities past the table map to
  // Caller.
  constexpr TaskChannel kMapped[] = {TaskChannel::Caller,  TaskChannel::MainQueue, TaskChannel::Caller,
                                     TaskChannel::Compute, TaskChannel::UI,        TaskChannel::AuxQueue,
                                     TaskChannel::Caller};
  const auto index = static_cast<size_t>(channel);
  const TaskChannel mapped = index < std::size(kMapped) ? kMapped[index] : TaskChannel::Caller;
  runHere(raw(mapped), std::move(task));
}

void PostToMain(TaskFunction task) {
  if (!task) return;
  runHere(raw(TaskChannel::MainThread), std::move(task));
}

bool TryPostToParkedMain(TaskFunction) {
  return false;
}

void DrainMainThreadTasks() {}

bool WaitIdle(TaskChannel channel, int64_t timeoutMs) {
  if (channel != TaskChannel::Compute) return true;
  WorkerPool* pool = gComputePool.load(std::memory_order_acquire);
  if (!pool) return true;
  // The pool lives until the task manager is destroyed at exit.
  return pool->waitIdle(timeoutMs);
}

void SetViewStructureLockQuery(bool (*query)()) {
  gViewStructureQuery.store(query, std::memory_order_release);
}

}  // namespace foundation
