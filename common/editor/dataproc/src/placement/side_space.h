#pragma once

#include <memory>

#include "dataproc/src/tree/tree.h"
#include "vexa/src/core/rect.h"

namespace dataproc {

// Where a rectangle of the given size fits on the page without overlapping its top-level content:
// beside the reference node (or the page's whole content) in direction 1 above, 2 below, 3 left or
// 4 right, stepping further out until the place is free. Any other direction gives the origin.
// A page without content gives the empty rectangle.
vexa::Rect find_node_side_space(const std::shared_ptr<ITree>& tree, const NodePtr& page, float width,
                                float height, int gap, int direction, const NodePtr& reference = nullptr);

}  // namespace dataproc
