#include "foundation/src/utils/node_ancestry.h"

#include "dataproc/src/node_types.h"

namespace foundation {

dataproc::NodePtr findFarthestAncestor(dataproc::ITree& tree, const dataproc::NodePtr& node, bool includeSelf,
                                       const std::function<bool(const dataproc::NodePtr&)>& accept) {
  dataproc::NodePtr farthest;
  if (!node) return farthest;
  tree.walkAncestors(
      node,
      [&](const dataproc::NodePtr& candidate) {
        if (candidate && dataproc::is_container_type(candidate->nodeType()) &&
            (!accept || accept(candidate))) {
          farthest = candidate;
        }
        return true;
      },
      includeSelf);
  return farthest;
}

bool hasAncestorWithSameId(const dataproc::NodePtr& ancestor, const dataproc::NodePtr& node,
                           dataproc::ITree& tree) {
  if (!ancestor || !node || !ancestor->nodeId()) return false;
  const entity::NodeIdEqual same;
  bool found = false;
  tree.walkAncestors(
      node,
      [&](const dataproc::NodePtr& candidate) {
        if (candidate && same(candidate->nodeId(), ancestor->nodeId())) {
          found = true;
          return false;
        }
        return true;
      },
      false);
  return found;
}

entity::NodeIdSet collectNodeIds(const std::vector<dataproc::NodePtr>& nodes) {
  entity::NodeIdSet ids;
  for (const auto& node : nodes) {
    if (node && node->nodeId()) ids.insert(node->nodeId());
  }
  return ids;
}

}  // namespace foundation
