#pragma once

#include <cstdint>
#include <memory>

#include "entity/src/nodes/base_node.h"

namespace foundation {

// FRAME, COMPONENT, INSTANCE, SLIDE, SLIDE_GRID and SLIDE_ROW can hold an auto layout.
bool isAutoLayoutCapableType(uint32_t type);
// False for an empty node or a type that cannot hold an auto layout; otherwise whether the node's
// view has stackMode (58) with the value 1 or 2.
bool isAutoLayoutContainer(const std::shared_ptr<entity::BaseNodeMixin>& node);

}  // namespace foundation
