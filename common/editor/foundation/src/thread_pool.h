#pragma once

#include <cstdint>
#include <functional>

namespace foundation {

using TaskFunction = std::function<void()>;

// Where a routed task goes. Every channel but Compute runs the task on the calling thread;
// Caller, Read, UI and AuxQueue (and nothing else) run it under a tree read lock. Values above
// MainThread behave like Caller, without the lock.
enum class TaskChannel : uint8_t {
  Caller = 0,
  MainQueue = 1,
  Read = 2,
  MainQueueAsync = 3,
  Compute = 4,
  UI = 5,
  AuxQueue = 6,
  MainThread = 7,
};

// Identity of an executing thread: ComputeWorker on a compute pool worker, None elsewhere.
enum class ThreadChannel : uint8_t {
  None = 0,
  MainQueue = 1,
  ReadWorker = 2,
  ComputeWorker = 3,
  UIQueue = 4,
  AuxQueue = 5,
  MainThreadPosted = 6,
};

// Switches enter routing; the first call with true records the calling thread as the main thread
// and installs the tree's post-to-main forwarder.
void SetEnterRouting(bool on);
bool IsEnterRoutingOn();
bool OnMainThread();
// Always false: the engine has no mode that hands tasks to serial queue threads.
bool IsMultiThreaded();

ThreadChannel CurrentThreadChannel();
// The channel of the task the calling thread is running (Caller outside tasks).
TaskChannel CurrentTaskChannel();

// Every routing call takes the task by value and does nothing for an empty task, except
// RunOnChannel, which throws std::bad_function_call. Priority matters to the compute pool only.
void Enter(TaskChannel channel, TaskFunction task, int8_t priority);
void Post(TaskChannel channel, TaskFunction task);
void RunOnChannel(ThreadChannel channel, TaskFunction task);
// Runs the task at once on the calling thread, tagged MainThread.
void PostToMain(TaskFunction task);
// Always false: the main thread never parks.
bool TryPostToParkedMain(TaskFunction task);
// Nothing is ever left queued for the main thread, so this returns at once.
void DrainMainThreadTasks();
// For Compute: the compute pool's idle wait (true when no pool exists); true at once otherwise.
bool WaitIdle(TaskChannel channel, int64_t timeoutMs);

// Stored by the render view tree on first use; Enter(UI) refuses to run while it answers true.
void SetViewStructureLockQuery(bool (*query)());

// The process-wide record of the worker pools, created on first use and destroyed at exit
// (which waits for the compute pool's queued work, see WorkerPool).
class TaskManager {
 public:
  static void submit(TaskChannel channel, TaskFunction task, int8_t priority);

  // Hardware threads minus one, at least one.
  static int64_t computeWorkerCount();

  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

 private:
  friend void Enter(TaskChannel channel, TaskFunction task, int8_t priority);
  friend void Post(TaskChannel channel, TaskFunction task);

  TaskManager();
  ~TaskManager();
  static TaskManager& instance();
  // Wraps the task and runs it on the calling thread, creating the manager first when needed.
  static void runHereWithManager(uint8_t channel, TaskFunction task);
  struct Impl;
  Impl* impl_;
};

}  // namespace foundation
