#pragma once

#include <memory>

#include "dataproc/src/tree/tree.h"

namespace foundation {

// True when `a` comes before `b` in document order (pre-order: an ancestor before its
// descendants, siblings by their place among the parent's children). False for the same node
// and for empty nodes, so it is a strict order usable by a sort.
bool compareTreeOrder(const dataproc::NodePtr& a, const dataproc::NodePtr& b, dataproc::ITree& tree);

}  // namespace foundation
