#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "dataproc/src/mutable/task.h"

namespace dataproc {

// Gives nodes a new parent and consecutive positions from `index` on. Nodes that may not move
// stop the task; the parent climbs to the first ancestor that accepts children; nodes that would
// become their own ancestors are dropped; by default each node keeps its place on the canvas;
// groups the move leaves empty are deleted.
class MoveNodesTask : public Task {
 public:
  MoveNodesTask(const std::shared_ptr<NodeTree>& tree, NodePtr target, NodeList nodes, size_t index)
      : Task(tree), target_(std::move(target)), nodes_(std::move(nodes)), index_(index) {}
  MoveNodesTask(std::shared_ptr<NodeTreeEditor> editor, NodePtr target, NodeList nodes, size_t index)
      : Task(std::move(editor)), target_(std::move(target)), nodes_(std::move(nodes)), index_(index) {}
  void perform() override;
  void setKeepAbsolutePosition(bool keep) { keepAbsolutePosition_ = keep; }
  const NodeList& nodes() const { return nodes_; }

 private:
  void keepCanvasPlaces(ITree& view, const NodePtr& parent);

  NodePtr target_;
  NodeList nodes_;
  size_t index_;
  std::unordered_set<NodePtr> oldParents_;
  std::unordered_map<NodePtr, NodePtr> movedFrom_;
  bool keepAbsolutePosition_ = true;
};

}  // namespace dataproc
