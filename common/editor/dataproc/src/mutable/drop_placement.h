#pragma once

#include <memory>
#include <unordered_map>

#include "dataproc/src/mutable/task.h"
#include "entity/src/position/decimal.h"

namespace dataproc {

// Places nodes dropped into a container that does not lay out its children: each goes back to
// its remembered place in the target, or beside the branch of the target it came from. Every
// move is a move-nodes task, run at once.
class DropPlacement {
 public:
  // Per container, the position key each dragged node had in it.
  using RememberedPositions = std::unordered_map<NodePtr, std::unordered_map<NodePtr, entity::Decimal>>;

  DropPlacement(std::shared_ptr<NodeTreeEditor> editor, NodePtr target, NodeList dragged,
                RememberedPositions remembered)
      : editor_(std::move(editor)),
        target_(std::move(target)),
        dragged_(std::move(dragged)),
        remembered_(std::move(remembered)) {}

  // Dragged nodes remembered in the target go before its first child with a greater key.
  void restoreRememberedPositions();
  // Every dragged node goes into the target just after the branch of it that it came from;
  // from another page after the last child; from a parent that holds no children, appended.
  void placeByOriginalParents();

 private:
  std::shared_ptr<ITree> tree() const;
  void move(const NodeList& nodes, size_t index);

  std::shared_ptr<NodeTreeEditor> editor_;
  NodePtr target_;
  NodeList dragged_;
  RememberedPositions remembered_;
};

}  // namespace dataproc
