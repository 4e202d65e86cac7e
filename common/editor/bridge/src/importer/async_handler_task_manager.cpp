#include "bridge/src/importer/async_handler_task_manager.h"

#include <utility>

#include "foundation/src/thread_pool.h"
#include "interaction/src/event_center.h"

namespace importer {

std::shared_ptr<AsyncHandlerTaskManager> AsyncHandlerTaskManager::instance() {
  static const std::shared_ptr<AsyncHandlerTaskManager> manager = std::make_shared<AsyncHandlerTaskManager>();
  return manager;
}

void AsyncHandlerTaskManager::init(const std::shared_ptr<interaction::EventCenter>& events) {
  if (!events) return;
  std::weak_ptr<AsyncHandlerTaskManager> weak = weak_from_this();
  events->subscribe("PreBuildAndPaintEvent", [weak](std::shared_ptr<interaction::Event>, uint64_t) {
    if (std::shared_ptr<AsyncHandlerTaskManager> manager = weak.lock()) manager->tick();
    return interaction::EventDispatchBehavior::Continue;
  });
}

void AsyncHandlerTaskManager::submit(std::shared_ptr<AsyncHandlerTask> task) {
  if (task) queue_.push_back(std::move(task));
}

void AsyncHandlerTaskManager::tick() {
  for (std::shared_ptr<AsyncHandlerTask>& slot : slots_) {
    if (slot) {
      const int32_t status = slot->status();
      if (status < vexa::Task::kFinished) continue;
      // A task that ended any other way is dropped without its completion.
      std::shared_ptr<AsyncHandlerTask> done = std::move(slot);
      slot.reset();
      if (status == vexa::Task::kFinished) done->complete();
    }
    // A completion may have filled this slot through submit + a nested tick; only refill an
    // empty one.
    if (!slot && !queue_.empty()) {
      slot = std::move(queue_.front());
      queue_.pop_front();
      std::shared_ptr<AsyncHandlerTask> job = slot;
      foundation::TaskManager::submit(
          foundation::TaskChannel::Compute, [job] { job->execute(); }, 0);
    }
  }
}

size_t AsyncHandlerTaskManager::runningCount() const {
  size_t count = 0;
  for (const auto& slot : slots_) count += slot ? 1 : 0;
  return count;
}

}  // namespace importer
