#include "foundation/src/utils/base_node_util.h"

namespace foundation {

entity::NodeIdSet collectNodeIds(const dataproc::NodeList& nodes) {
  entity::NodeIdSet ids;
  for (const dataproc::NodePtr& node : nodes) {
    if (node && node->nodeId()) ids.insert(node->nodeId());
  }
  return ids;
}

bool hasAncestorWithSameId(const dataproc::NodePtr& ancestor, const dataproc::NodePtr& node,
                           dataproc::ITree& tree) {
  if (!ancestor || !node || !ancestor->nodeId()) return false;
  bool found = false;
  tree.walkAncestors(
      node,
      [&](const dataproc::NodePtr& up) {
        found = up && dataproc::sameId(up->nodeId(), ancestor->nodeId());
        return !found;
      },
      false);
  return found;
}

}  // namespace foundation
