#include "behavior/src/node_snapshot.h"

#include "entity/src/utils/property.h"

namespace behavior {

std::shared_ptr<Schema::NodeChange> snapshot_node_property(
    const std::shared_ptr<entity::BaseNodeMixin>& node) {
  if (!node) return nullptr;
  auto change = std::make_shared<Schema::NodeChange>();
  if (auto property = node->ownProperty()) {
    for (const auto& pair : property->fields()) {
      if (pair.field != 1) change->set(pair.field, pair.value);
    }
  }
  if (const auto& id = node->nodeId()) change->set_guid(std::make_shared<const Schema::GUID>(id->guid()));
  return change;
}

}  // namespace behavior
