#include "dataproc/src/mutable/task.h"

#include <limits>

#include "dataproc/src/node_types.h"

namespace dataproc {
namespace {

constexpr uint32_t kVisibleField = 6;
constexpr uint32_t kStateGroupField = 107;

bool isComponentSet(const NodePtr& node) {
  return nodeTypeOf(node) == 4 && nodeFlag(*node, kStateGroupField);
}

size_t insertIndex(int64_t position) {
  return position < 0 ? std::numeric_limits<size_t>::max() : size_t(position);
}

}  // namespace

bool nodeAllows(const NodePtr& node, uint32_t flag) {
  if (!node) return false;
  uint32_t type = nodeTypeOf(node);
  bool nested = isInstanceChildId(node->nodeId());
  switch (flag) {
    case kAllowChildren:
      return type == kDocumentNodeType || type == kPageNodeType || is_container_type(Schema::NodeType(type));
    case kAllowDelete:
      return !nested && type != kDocumentNodeType;
    case kAllowMove:
      return !nested && type != kDocumentNodeType && type != kPageNodeType;
    default:
      return false;
  }
}

void SetPropertiesTask::perform() {
  if (!editor_ || changes_.empty()) return;
  editor_->applyChanges(changes_, flag_, kPatchTypeEdit);
}

void InsertNodesTask::perform() {
  if (!editor_ || !nodeAllows(target_, kAllowChildren)) return;
  editor_->insertNodes(target_, nodes_, insertIndex(position_));
}

void calculateNodesToRemoveOrMove(ITree& tree, bool descend, const NodeList& nodes,
                                  const std::function<bool(const NodePtr&)>& predicate, NodeList& toDelete,
                                  NodeList& toMove, NodeList& toHide) {
  entity::NodeIdSet visited;
  for (const NodePtr& start : nodes) {
    tree.depthFirstTraversal(start, [&](const NodePtr& node) {
      if (!visited.insert(node->nodeId()).second) return false;
      if ((nodeTypeOf(node) == 15 || isComponentSet(node)) && predicate && predicate(node)) {
        toMove.push_back(node);
        return false;
      }
      if (nodeAllows(node, kAllowDelete)) {
        toDelete.push_back(node);
        return nodeTypeOf(node) != 16 && descend;
      }
      toHide.push_back(node);
      return false;
    });
  }
}

bool RemoveNodesTask::shouldMoveToInternalPage(const NodePtr&, ITree&) {
  return true;
}

void RemoveNodesTask::remove() {
  std::shared_ptr<ITree> view = tree();
  if (!view) return;
  for (const NodePtr& node : nodes_) {
    if (NodePtr parent = node ? view->getParent(node) : nullptr) remainingParents_.insert(parent);
  }
  NodeList toDelete, toMove, toHide;
  calculateNodesToRemoveOrMove(
      *view, descend_, nodes_, [&](const NodePtr& node) { return shouldMoveToInternalPage(node, *view); },
      toDelete, toMove, toHide);
  if (!toMove.empty()) {
    if (NodePtr internal = view->getInternalOnlyPage()) {
      editor_->moveNodes(internal, toMove, std::numeric_limits<size_t>::max());
    } else {
      toDelete.insert(toDelete.end(), toMove.begin(), toMove.end());
    }
  }
  if (!toHide.empty()) {
    NodeChanges hide;
    for (const NodePtr& node : toHide) {
      auto change = std::make_shared<entity::SharedProperty>();
      change->set(kVisibleField, 0);
      hide.emplace_back(node, change);
    }
    editor_->applyChanges(hide, true, kPatchTypeEdit);
  }
  if (!toDelete.empty()) {
    editor_->removeNodes(toDelete);
    removed_.insert(removed_.end(), toDelete.begin(), toDelete.end());
  }
}

void RemoveNodesTask::perform() {
  if (!editor_) return;
  remove();
  removeEmptiedParents();
}

void RemoveNodesTask::removeNode(const NodePtr& node) {
  RemoveNodesTask single(editor_, NodeList{node}, false);
  single.remove();
  single.removeEmptiedParents();
  NodeList gone = single.removedNodes();
  removed_.insert(removed_.end(), gone.begin(), gone.end());
}

void RemoveNodesTask::removeEmptiedParents() {
  std::shared_ptr<ITree> view = tree();
  if (!view) return;
  std::set<NodePtr> parents = std::move(remainingParents_);
  remainingParents_.clear();
  for (const NodePtr& parent : parents) {
    NodePtr live = view->getNodeImpl(parent->nodeId());
    if (!live) continue;
    uint32_t type = nodeTypeOf(live);
    bool collapsible = type == kGroupNodeType || type == kBooleanOperationNodeType || isComponentSet(live);
    if (collapsible && view->getChildren(live).empty()) {
      removeNode(live);
    } else {
      remainingParents_.insert(live);
    }
  }
}

void NodesChangeTask::perform() {
  if (pending_.empty() || !editor_) return;
  editor_->applyChanges(pending_, true, kPatchTypeEdit);
}

}  // namespace dataproc
