#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/id_refs.h"

namespace entity {

// The style-id fields: 19, 20, 83, 84 and 85.
const ProKeyBitSet& styleFieldKeys();

// The countable style references of a node: fill, stroke and effect, the text reference and the
// references nested in its text or vector data, and with `withInstanceOverrides` those of an
// instance's override keepers.
IdRefSet collectNodeStyleRefs(const std::shared_ptr<BaseNodeMixin>& node, bool withInstanceOverrides);
// Fields 19, 20, 84 and 83 of the getter and the changes nested in its text, vector and component
// data.
IdRefSet collectGetterStyleRefs(const std::shared_ptr<const SharedPropertyGetter>& getter);
// The references of the changes and of the changes nested in them.
IdRefSet collectChangeStyleRefs(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
bool hasChangeStyleRefs(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
bool hasComponentDataStyleRefs(const std::shared_ptr<const Schema::ComponentData>& data);
bool hasStyleRefs(const std::shared_ptr<const SharedPropertyGetter>& getter);
// For field 83 or 19: a countable reference in that field of a change nested in the getter's own
// text or vector data.
bool hasNestedStyleRef(const std::shared_ptr<const SharedPropertyGetter>& getter, uint32_t field);
// True when the changed fields touch a style reference (a style field, or text, vector or
// component data).
bool touchesStyleRefs(const ProKeyBitSet& keys);
bool keySetsIntersect(const ProKeyBitSet& a, const ProKeyBitSet& b);
// False only for an asset reference with both strings present and non-empty.
bool isAssetRefIncomplete(const std::shared_ptr<const Schema::AssetRef>& ref);

}  // namespace entity
