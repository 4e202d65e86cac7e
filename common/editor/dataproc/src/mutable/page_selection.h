#pragma once

#include <memory>
#include <mutex>

#include "entity/src/utils/node_id.h"

namespace selection {

// The selected node ids of each page.
class PageSelectionStore {
 public:
  void setSelection(const entity::NodeIdPtr& page, const entity::NodeIdSet& ids);
  entity::NodeIdSet selection(const entity::NodeIdPtr& page) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  entity::NodeIdMap<entity::NodeIdSet> byPage_;
};

}  // namespace selection
