#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema.h"

namespace behavior {

// A node change holding every field of the node's own property set and its guid, detached from
// the node; null for no node.
std::shared_ptr<Schema::NodeChange> snapshot_node_property(
    const std::shared_ptr<entity::BaseNodeMixin>& node);

}  // namespace behavior
