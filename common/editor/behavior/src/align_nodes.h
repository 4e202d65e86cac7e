#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/property.h"
#include "vexa/src/core/matrix.h"

namespace dataproc {
class NodeTree;
class Commander;
}  // namespace dataproc

namespace behavior {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// The alignment kinds of the page: edges (1 left, 3 right, 4 top, 6 bottom), centres (2 on the
// y axis, 5 on the x axis) and distributions (7 vertical, 8 horizontal).
enum AlignmentType : uint32_t {
  kAlignLeft = 1,
  kAlignVerticalCenters = 2,
  kAlignRight = 3,
  kAlignTop = 4,
  kAlignHorizontalCenters = 5,
  kAlignBottom = 6,
  kDistributeVertically = 7,
  kDistributeHorizontally = 8,
};

// The node's change that applies `translation` after its current transform (field 12). A NaN
// translation part becomes 0 and a NaN linear part the identity, with a log line.
std::pair<NodePtr, std::shared_ptr<entity::SharedProperty>> makeTranslateChange(
    const NodePtr& node, dataproc::NodeTree& tree, const vexa::Matrix& translation);

// Aligns or distributes the nodes in their parents' coordinates and commits. Distributions act on
// more than two nodes and, with `snap`, put them on whole units. Centre and edge alignments work
// per container parent when `perParent` is set, else on the whole list; a single node aligns on
// its parent. Throws std::invalid_argument("Invalid AlignmentType") for a type it does not know.
void alignNodesByType(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::vector<NodePtr>& nodes, uint32_t type, bool perParent, bool snap);
// One node: aligned alone when its parent is a container, else its children among themselves.
void alignWithinContainer(const std::shared_ptr<dataproc::NodeTree>& tree,
                          const std::shared_ptr<dataproc::Commander>& commander, const NodePtr& node,
                          uint32_t type, bool perParent, bool snap);

}  // namespace behavior
