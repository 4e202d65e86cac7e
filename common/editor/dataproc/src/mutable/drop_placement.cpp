#include "dataproc/src/mutable/drop_placement.h"

#include <vector>

#include "dataproc/src/mutable/move_nodes_task.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_position.h"

namespace dataproc {

namespace {

constexpr size_t kAppend = size_t(-1);

}  // namespace

std::shared_ptr<ITree> DropPlacement::tree() const {
  return editor_ ? editor_->treeView() : nullptr;
}

void DropPlacement::move(const NodeList& nodes, size_t index) {
  MoveNodesTask task(editor_, target_, nodes, index);
  task.perform();
}

void DropPlacement::restoreRememberedPositions() {
  auto positions = remembered_.find(target_);
  if (positions == remembered_.end() || !tree()) return;
  for (const NodePtr& node : dragged_) {
    auto remembered = positions->second.find(node);
    if (remembered == positions->second.end()) continue;
    NodeList children = tree()->getChildren(target_).toVector();
    size_t index = children.size();
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i] && remembered->second.digits() < positionKeyOf(*children[i]).digits()) {
        index = i;
        break;
      }
    }
    move({node}, index);
  }
}

void DropPlacement::placeByOriginalParents() {
  std::shared_ptr<ITree> view = tree();
  if (!view || !target_) return;
  std::unordered_map<NodePtr, NodeList> groups;
  std::vector<NodePtr> order;
  for (const NodePtr& node : dragged_) {
    NodePtr parent = view->getParent(node);
    auto [it, fresh] = groups.try_emplace(parent);
    if (fresh) order.push_back(parent);
    it->second.push_back(node);
  }
  for (const NodePtr& parent : order) {
    const NodeList& nodes = groups[parent];
    if (!parent || !is_container_type(Schema::NodeType(nodeTypeOf(parent)))) {
      move(nodes, kAppend);
      continue;
    }
    // Climb from the parent to the target or a page, remembering the branch below.
    NodePtr branch = parent;
    NodePtr found;
    view->walkAncestors(
        parent,
        [&](const NodePtr& ancestor) {
          if (sameId(ancestor->nodeId(), target_->nodeId()) || nodeTypeOf(ancestor) == kPageNodeType) {
            found = ancestor;
            return false;
          }
          branch = ancestor;
          return true;
        },
        false);
    if (!found) continue;
    NodeList children = view->getChildren(target_).toVector();
    if (sameId(found->nodeId(), target_->nodeId())) {
      size_t index = 0;
      for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] && sameId(children[i]->nodeId(), branch->nodeId())) index = i + 1;
      }
      move(nodes, index);
    } else {
      move(nodes, children.size() + 1);
    }
  }
}

}  // namespace dataproc
