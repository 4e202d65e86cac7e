#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "entity/src/nodes/base_node.h"
#include "entity/src/position/decimal.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace dataproc {

inline constexpr uint32_t kParentIndexField = 3;

// A node's place under its parent, read from its field 3 through the published pools.
struct NodePosition {
  entity::NodeIdPtr parent;  // the parent's plain id; empty when the value has no GUID
  entity::Decimal key;       // the position digits; the default key without a value
};

// False when the getter has no resolvable field 3.
bool readNodePosition(const entity::SharedPropertyGetter& getter, NodePosition& out);
// The parent id a node names; empty without field 3.
entity::NodeIdPtr positionParentId(const entity::SharedPropertyGetter& getter);
entity::NodeIdPtr positionParentId(const entity::BaseNodeMixin& node);
// The node's position key; the default key without field 3.
entity::Decimal positionKeyOf(const entity::SharedPropertyGetter& getter);
entity::Decimal positionKeyOf(const entity::BaseNodeMixin& node);

// The pool word of a parent index (parent GUID, position digits); 0xFFFFFFFF without pools.
uint32_t internParentIndex(const Schema::GUID& parent, const std::string& position);
// Writes field 3 of a set.
void setParentIndex(entity::SharedProperty& property, const Schema::GUID& parent,
                    const std::string& position);

}  // namespace dataproc
