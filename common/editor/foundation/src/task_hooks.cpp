#include "foundation/src/task_hooks.h"

#include <atomic>

namespace foundation {
namespace {
std::atomic<const TaskHooks*> gHooks{nullptr};
}  // namespace

void InstallTaskHooks(TaskCaptureHook capture, TaskEnterHook enter, TaskLeaveHook leave) {
  auto* hooks = new TaskHooks{capture, enter, leave};
  const TaskHooks* expected = nullptr;
  if (!gHooks.compare_exchange_strong(expected, hooks, std::memory_order_acq_rel)) {
    delete hooks;
  }
}

const TaskHooks* CurrentTaskHooks() {
  return gHooks.load(std::memory_order_acquire);
}

}  // namespace foundation
