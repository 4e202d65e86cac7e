#pragma once

#include <memory>

#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// Display-only values by node, laid over the document by its display readers. Replaced whole by
// each display-only commit.
class DisplayOverrideMap {
 public:
  using Values = entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>>;

  void replace(Values values);
  std::shared_ptr<entity::SharedProperty> overrideFor(const entity::NodeIdPtr& id) const;
  size_t size() const { return values_.size(); }

 private:
  Values values_;
};

}  // namespace dataproc
