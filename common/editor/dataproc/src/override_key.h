#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"

namespace dataproc {

// The id under which the node's overrides are stored: the GUID of its overrideKey (163) as a
// top-level id when the node carries one (in its own override level, in the layout source of an
// inheriting node, or in its view), else the node's own id. A key whose pool word does not
// resolve counts as no key.
entity::NodeIdPtr get_override_key_id(const std::shared_ptr<entity::BaseNodeMixin>& node);

}  // namespace dataproc
