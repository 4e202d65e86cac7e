#pragma once

#include <functional>
#include <memory>

#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/node_id.h"

namespace foundation {

// The farthest container ancestor of `node` that `accept` accepts, walking up from the parent
// (from the node itself when `includeSelf`), stopping at a cycle; empty when there is none.
dataproc::NodePtr findFarthestAncestor(dataproc::ITree& tree, const dataproc::NodePtr& node, bool includeSelf,
                                       const std::function<bool(const dataproc::NodePtr&)>& accept);
// True when an ancestor of `node` (from its parent up; the node itself is never compared) has the
// same interned id as `ancestor`. False at the top or at a cycle.
bool hasAncestorWithSameId(const dataproc::NodePtr& ancestor, const dataproc::NodePtr& node,
                           dataproc::ITree& tree);
// The ids of the nodes; nodes without an id are left out.
entity::NodeIdSet collectNodeIds(const std::vector<dataproc::NodePtr>& nodes);

}  // namespace foundation
