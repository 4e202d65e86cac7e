#include "dataproc/src/display/display_override_map.h"

#include "dataproc/src/display/display_write_lock.h"

namespace dataproc {

void DisplayOverrideMap::replace(Values values) {
  DisplayWriteLock lock;
  values_ = std::move(values);
}

std::shared_ptr<entity::SharedProperty> DisplayOverrideMap::overrideFor(const entity::NodeIdPtr& id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : it->second;
}

}  // namespace dataproc
