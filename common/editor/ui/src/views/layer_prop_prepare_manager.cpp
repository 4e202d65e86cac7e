#include "ui/src/views/layer_prop_prepare_manager.h"

#include <utility>

#include "foundation/src/thread_pool.h"
#include "ui/src/views/node_view.h"

namespace ui {

LayerPropPrepareManager& LayerPropPrepareManager::instance() {
  static LayerPropPrepareManager manager;
  return manager;
}

bool LayerPropPrepareManager::runsOffMain() const {
  std::lock_guard lock(mutex_);
  return runsOffMain_ ? *runsOffMain_ : foundation::IsMultiThreaded();
}

void LayerPropPrepareManager::setRunsOffMain(bool on) {
  std::lock_guard lock(mutex_);
  runsOffMain_ = on;
}

void LayerPropPrepareManager::submit(const PreparationRequest& request) {
  std::lock_guard lock(mutex_);
  for (PreparationRequest& p : pending_) {
    if (p.key == request.key) {
      p.reasons |= request.reasons;
      p.reveal = p.reveal || request.reveal;
      return;
    }
  }
  pending_.push_back(request);
}

bool LayerPropPrepareManager::addReasons(const void* view, uint32_t reasons, bool reveal) {
  std::lock_guard lock(mutex_);
  for (PreparationRequest& p : pending_) {
    if (p.key != view) continue;
    p.reasons |= reasons;
    if (reveal) p.reveal = true;
    return true;
  }
  return false;
}

std::vector<PreparationRequest> LayerPropPrepareManager::takePending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, {});
}

size_t LayerPropPrepareManager::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

uint64_t LayerPropPrepareManager::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void LayerPropPrepareManager::advanceGeneration() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

void LayerPropPrepareManager::deliver(const std::vector<PreparedResult>& results) {
  for (const PreparedResult& result : results) {
    auto view = std::dynamic_pointer_cast<NodeView>(result.view.lock());
    if (view) view->applyPreparedResult(result);
  }
}

}  // namespace ui
