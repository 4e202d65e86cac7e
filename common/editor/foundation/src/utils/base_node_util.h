#pragma once

#include <vector>

#include "dataproc/src/tree/tree.h"

namespace foundation {

// The ids of the nodes (null entries skipped).
entity::NodeIdSet collectNodeIds(const dataproc::NodeList& nodes);
// True when an ancestor of `node` in the tree has the id of `ancestor`: `node` lies inside it.
bool hasAncestorWithSameId(const dataproc::NodePtr& ancestor, const dataproc::NodePtr& node,
                           dataproc::ITree& tree);

}  // namespace foundation
