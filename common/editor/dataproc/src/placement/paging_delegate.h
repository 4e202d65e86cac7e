#pragma once

#include <memory>

#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// Queries that decide which nodes page in and out together with a component or instance.
class PagingDelegate {
 public:
  // Adds the ids of the node's ancestors below its page (the page itself is not added).
  static void collectAncestorsToPage(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                     entity::NodeIdSet& ids);
  // Adds the node's id and the ids of its subtree, breadth first; an instance's children are not
  // entered, and a child whose id is already in the set is not visited.
  static void collectSubtreeIds(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                entity::NodeIdSet& ids);
  // Whether an ancestor is a component, a component set or an internal-only page.
  static bool isInsideSkeleton(const std::shared_ptr<NodeTree>& tree, const NodePtr& node);
};

}  // namespace dataproc
