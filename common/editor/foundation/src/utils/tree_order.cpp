#include "foundation/src/utils/tree_order.h"

#include <algorithm>
#include <vector>

namespace foundation {

namespace {

// The child indices from the root down to the node; the walk stops at a repeated node.
std::vector<uint64_t> pathOf(const dataproc::NodePtr& node, dataproc::ITree& tree) {
  std::vector<uint64_t> path;
  std::vector<const entity::BaseNodeMixin*> seen;
  dataproc::NodePtr current = node;
  while (current) {
    if (std::find(seen.begin(), seen.end(), current.get()) != seen.end()) break;
    seen.push_back(current.get());
    dataproc::NodePtr parent = tree.getParent(current);
    if (!parent) break;
    path.push_back(tree.indexInParent(parent, current));
    current = parent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

bool compareTreeOrder(const dataproc::NodePtr& a, const dataproc::NodePtr& b, dataproc::ITree& tree) {
  if (!a || !b || a == b) return false;
  const auto pa = pathOf(a, tree);
  const auto pb = pathOf(b, tree);
  return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

}  // namespace foundation
