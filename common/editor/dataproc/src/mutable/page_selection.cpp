#include "dataproc/src/mutable/page_selection.h"

namespace selection {

void PageSelectionStore::setSelection(const entity::NodeIdPtr& page, const entity::NodeIdSet& ids) {
  if (!page) return;
  std::lock_guard lock(mutex_);
  byPage_[page] = ids;
}

entity::NodeIdSet PageSelectionStore::selection(const entity::NodeIdPtr& page) const {
  std::lock_guard lock(mutex_);
  auto it = byPage_.find(page);
  return it == byPage_.end() ? entity::NodeIdSet() : it->second;
}

void PageSelectionStore::clear() {
  std::lock_guard lock(mutex_);
  byPage_.clear();
}

}  // namespace selection
