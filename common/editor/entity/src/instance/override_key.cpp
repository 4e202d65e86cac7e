#include "entity/src/instance/override_key.h"

#include "entity/src/property/schema_values.h"

namespace entity {

NodeIdPtr resolveOverrideKeyId(const std::shared_ptr<BaseNodeMixin>& node) {
  if (!node) return nullptr;
  const std::shared_ptr<PropertyReader>& own = node->committedProperty();
  NodeIdPtr result = own ? own->nodeId() : nullptr;
  for (PropertyReaderPtr source : {PropertyReaderPtr(own), node->layoutView(), node->propertyView()}) {
    if (readOverrideKeyId(result, source)) break;
  }
  return result;
}

}  // namespace entity
