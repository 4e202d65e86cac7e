#pragma once

#include <memory>

#include "entity/src/nodes/node_reads.h"

namespace dataproc {

// The node's fill paints (field 21) and stroke paints (field 22); the shared empty list for a
// null node, a node that is not a scene node or one without paints.
const entity::PaintList& get_fill_paints(const std::shared_ptr<entity::BaseNodeMixin>& node);
const entity::PaintList& get_stroke_paints(const std::shared_ptr<entity::BaseNodeMixin>& node);

}  // namespace dataproc
