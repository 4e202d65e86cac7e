#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"

namespace entity {

// The id that names an instance's inherit source among overrides: its field 163 (overrideKey) as a
// one-link id from its own set, its layout view or its property view, in that order; else the
// node's own id. Null for a null node.
NodeIdPtr resolveOverrideKeyId(const std::shared_ptr<BaseNodeMixin>& node);
// The node's field 163 as a one-link id, looked for in the same order; null when none has it.
NodeIdPtr findOverrideKeyId(const std::shared_ptr<BaseNodeMixin>& node);

}  // namespace entity
