#include "ui/src/views/render_task_controller.h"

namespace ui {

RenderTaskController& RenderTaskController::instance() {
  static RenderTaskController controller;
  return controller;
}

bool RenderTaskController::isTracked(const entity::NodeIdPtr& id) const {
  std::lock_guard lock(mutex_);
  return id && tracked_.contains(id);
}

bool RenderTaskController::isTrackedInMode(const entity::NodeIdPtr& id) const {
  std::lock_guard lock(mutex_);
  return mode_ == 1 && id && tracked_.contains(id);
}

void RenderTaskController::track(const entity::NodeIdPtr& id) {
  std::lock_guard lock(mutex_);
  if (id) tracked_.insert(id);
}

void RenderTaskController::clearTracked() {
  std::lock_guard lock(mutex_);
  tracked_.clear();
}

void RenderTaskController::setMode(int32_t mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void RenderTaskController::queueView(const std::shared_ptr<render::View>& view, int32_t reason) {
  if (!view) return;
  std::lock_guard lock(mutex_);
  queued_.emplace_back(view, reason);
}

std::vector<std::pair<std::weak_ptr<render::View>, int32_t>> RenderTaskController::takeQueued() {
  std::lock_guard lock(mutex_);
  return std::exchange(queued_, {});
}

bool RenderTaskController::hasPendingWork() const {
  std::lock_guard lock(mutex_);
  return !queued_.empty();
}

}  // namespace ui
