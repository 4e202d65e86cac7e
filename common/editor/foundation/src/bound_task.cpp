#include <utility>

#include "dataproc/src/tree/tree_rw_lock.h"
#include "foundation/src/bound_task_p.h"

namespace foundation {
namespace detail {

uint8_t& currentTaskChannel() {
  thread_local uint8_t channel = 0;
  return channel;
}

const void*& owningPool() {
  thread_local const void* pool = nullptr;
  return pool;
}

}  // namespace detail

namespace {

// Caller, Read, UI and AuxQueue tasks read the document tree.
bool runsUnderTreeReadLock(uint8_t channel) {
  return channel == 0 || channel == 2 || channel == 5 || channel == 6;
}

}  // namespace

BoundTask::BoundTask(uint8_t channel, TaskFunction task) : channel_(channel), task_(std::move(task)) {
  const TaskHooks* hooks = CurrentTaskHooks();
  if (hooks && hooks->capture) hooks->capture(&context_);
}

void BoundTask::run() {
  struct Restore {
    uint8_t saved;
    const TaskHooks* hooks;
    bool entered;
    ~Restore() {
      if (entered && hooks->leave) hooks->leave();
      detail::currentTaskChannel() = saved;
    }
  };
  uint8_t& current = detail::currentTaskChannel();
  Restore restore{current, CurrentTaskHooks(), false};
  current = channel_;
  if (restore.hooks && restore.hooks->enter) {
    restore.hooks->enter(&context_);
    restore.entered = true;
  }
  if (runsUnderTreeReadLock(channel_)) {
    dataproc::TreeReadLock lock;
    task_();
  } else {
    task_();
  }
}

}  // namespace foundation
