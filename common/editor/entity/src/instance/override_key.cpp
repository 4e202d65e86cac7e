#include "entity/src/instance/override_key.h"

#include "entity/src/property/schema_values.h"

namespace entity {

NodeIdPtr findOverrideKeyId(const std::shared_ptr<BaseNodeMixin>& node) {
  NodeIdPtr result;
  if (!node) return result;
  for (PropertyReaderPtr source : {PropertyReaderPtr(node->committedProperty()), node->layoutView()}) {
    if (readOverrideKeyId(result, source)) return result;
  }
  readOverrideKeyId(result, node->propertyView());
  return result;
}

NodeIdPtr resolveOverrideKeyId(const std::shared_ptr<BaseNodeMixin>& node) {
  if (!node) return nullptr;
  if (NodeIdPtr key = findOverrideKeyId(node)) return key;
  const std::shared_ptr<PropertyReader>& own = node->committedProperty();
  return own ? own->nodeId() : nullptr;
}

}  // namespace entity
