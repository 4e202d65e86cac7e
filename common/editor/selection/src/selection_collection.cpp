#include "selection/src/selection_collection.h"

namespace selection {

std::shared_ptr<SelectionAccessor> SelectionCollection::nodeAccessorFor(const NodePtr& node) const {
  if (!node || !node->nodeId()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accessors_.find(node->nodeId());
  return found == accessors_.end() ? nullptr : found->second;
}

void SelectionCollection::setAccessor(const NodePtr& node, std::shared_ptr<SelectionAccessor> accessor) {
  if (!node || !node->nodeId()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (accessor) {
    accessors_[node->nodeId()] = std::move(accessor);
  } else {
    accessors_.erase(node->nodeId());
  }
}

std::shared_ptr<SelectionAccessor> SelectionCollection::accessorFor(const NodePtr& node) {
  if (!node || !node->nodeId()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = accessors_[node->nodeId()];
  if (!slot) slot = std::make_shared<SelectionAccessor>();
  return slot;
}

}  // namespace selection
