#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/property.h"

namespace instance {

// The instance's fields as one flat set: its overrides applied over what it takes from its main
// component (every field its property view reads). Null for an empty node or one without a view.
std::shared_ptr<entity::SharedProperty> makeTopInstanceProperty(
    const std::shared_ptr<entity::BaseNodeMixin>& node);

}  // namespace instance
