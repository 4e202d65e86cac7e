#include "dataproc/src/mutable/move_nodes_task.h"

#include "absl/log/log.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"
#include "geometry/src/calculate.h"
#include "schema_gen/schema.h"

namespace dataproc {

void MoveNodesTask::keepCanvasPlaces(ITree& view, const NodePtr& parent) {
  std::shared_ptr<ITree> shared = tree();
  vexa::Matrix parentAbsolute = NodeBounding(parent, shared).absoluteTransform();
  NodeChanges changes;
  auto pools = entity::obtainGlobalEntityPools();
  for (const NodePtr& node : nodes_) {
    NodePtr current = view.getParent(node);
    if (current == parent) continue;
    vexa::Matrix m = geometry::relativeMatrix(NodeBounding(node, shared).absoluteTransform(), parentAbsolute);
    std::shared_ptr<Schema::Matrix> matrix = to_schema_matrix(m);
    auto change = std::make_shared<entity::SharedProperty>();
    change->set(12, pools->intern<Schema::Matrix>(12, matrix));
    changes.emplace_back(node, change);
  }
  if (!changes.empty()) editor_->applyChanges(changes, true, kPatchTypeEdit);
}

void MoveNodesTask::perform() {
  std::shared_ptr<ITree> view = tree();
  if (!view || !editor_) return;
  for (const NodePtr& node : nodes_) {
    if (!nodeAllows(node, kAllowMove)) return;
  }
  NodePtr parent = target_;
  // Climb to the first ancestor that accepts children. A climb that ends at a node without a
  // parent that still refuses children stops the move: there is no parent to move into.
  while (parent && !nodeAllows(parent, kAllowChildren)) {
    NodePtr up = view->getParent(parent);
    if (!up) {
      LOG(WARNING) << "[MoveNodesTask] perform: no ancestor accepts children, abort move";
      return;
    }
    parent = up;
  }
  if (!parent) return;
  if (nodes_.empty()) return;
  // Drop the nodes the parent lies inside.
  entity::NodeIdSet chain;
  view->walkAncestors(
      parent,
      [&](const NodePtr& n) {
        chain.insert(n->nodeId());
        return true;
      },
      true);
  size_t before = nodes_.size();
  std::erase_if(nodes_, [&](const NodePtr& n) { return !n || chain.count(n->nodeId()); });
  if (nodes_.size() != before) {
    LOG(WARNING) << "[MoveNodesTask] perform: filtered " << before - nodes_.size()
                 << " node(s) that would cause tree cycle";
  }
  if (nodes_.empty()) return;
  if (nodeTypeOf(parent) != kDocumentNodeType) {
    for (const NodePtr& node : nodes_) {
      NodePtr old = view->getParent(node);
      oldParents_.insert(old);
      movedFrom_[node] = old;
    }
    if (keepAbsolutePosition_) keepCanvasPlaces(*view, parent);
  }
  editor_->moveNodes(parent, nodes_, index_);
  if (nodeTypeOf(target_) == kDocumentNodeType) return;
  for (const NodePtr& old : oldParents_) {
    if (!old || movedFrom_.count(old)) continue;
    uint32_t type = nodeTypeOf(old);
    bool collapsible =
        type == kGroupNodeType || type == kBooleanOperationNodeType || (type == 4 && nodeFlag(*old, 107));
    if (collapsible && view->getChildren(old).empty()) {
      RemoveNodesTask remove(editor_, NodeList{old}, false);
      remove.perform();
    }
  }
}

}  // namespace dataproc
