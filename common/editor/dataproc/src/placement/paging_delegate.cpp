#include "dataproc/src/placement/paging_delegate.h"

#include <deque>

namespace dataproc {

namespace {

constexpr uint32_t kFrameType = 4;
constexpr uint32_t kComponentType = 15;
constexpr uint32_t kInstanceType = 16;
constexpr uint32_t kIsStateGroupField = 107;

}  // namespace

void PagingDelegate::collectResidentNodes(const std::shared_ptr<NodeTree>&, entity::NodeIdSet&,
                                          entity::NodeIdSet&) {}
void PagingDelegate::collectDependencies(const std::shared_ptr<NodeTree>&, entity::NodeIdSet&) {}
void PagingDelegate::collectPageNodes(const std::shared_ptr<NodeTree>&,
                                      const std::shared_ptr<const entity::NodeId>&, entity::NodeIdSet&) {}
void PagingDelegate::collectLayoutClosure(const std::shared_ptr<NodeTree>&, entity::NodeIdSet&) {}

void PagingDelegate::collectAncestorsToPage(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                            entity::NodeIdSet& ids) {
  if (!tree || !node) return;
  tree->walkAncestors(
      node,
      [&](const NodePtr& ancestor) {
        if (nodeTypeOf(ancestor) == kPageNodeType) return false;
        ids.insert(ancestor->nodeId());
        return true;
      },
      false);
}

void PagingDelegate::collectSubtreeIds(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                       entity::NodeIdSet& ids) {
  if (!tree || !node) return;
  ids.insert(node->nodeId());
  std::deque<NodePtr> queue{node};
  while (!queue.empty()) {
    NodePtr current = std::move(queue.front());
    queue.pop_front();
    if (nodeTypeOf(current) == kInstanceType) continue;
    ChildList children = tree->getChildren(current);
    for (uint64_t i = 0; i < children.size(); ++i) {
      NodePtr child = children.at(i);
      if (!child) continue;
      if (!ids.insert(child->nodeId()).second) continue;
      queue.push_back(std::move(child));
    }
  }
}

bool PagingDelegate::isInsideSkeleton(const std::shared_ptr<NodeTree>& tree, const NodePtr& node) {
  if (!tree || !node) return false;
  bool inside = false;
  tree->walkAncestors(
      node,
      [&](const NodePtr& ancestor) {
        uint32_t type = nodeTypeOf(ancestor);
        inside = type == kComponentType || (type == kFrameType && nodeFlag(*ancestor, kIsStateGroupField)) ||
                 (type == kPageNodeType && nodeFlag(*ancestor, kInternalOnlyField));
        return !inside;
      },
      false);
  return inside;
}

}  // namespace dataproc
