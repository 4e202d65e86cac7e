#pragma once

#include <cstdint>
#include <memory>

#include "dataproc/src/mutable/task.h"

namespace dataproc {

// Moves nodes among their siblings without changing parents. Only the moved nodes get new
// position keys; every other child keeps its key.
class ReorderChildrenTask : public Task {
 public:
  // Where the listed children of each parent go.
  enum Kind : int32_t {
    kToEnd = 0,        // after every unlisted child
    kToStart = 1,      // before every unlisted child
    kStepForward = 2,  // one place towards the end
    kStepBack = 3,     // one place towards the start
  };

  ReorderChildrenTask(const std::shared_ptr<NodeTree>& tree, NodeList nodes, int32_t kind)
      : Task(tree), nodes_(std::move(nodes)), kind_(kind) {}
  ReorderChildrenTask(std::shared_ptr<NodeTreeEditor> editor, NodeList nodes, int32_t kind)
      : Task(std::move(editor)), nodes_(std::move(nodes)), kind_(kind) {}
  void perform() override;

 private:
  NodeList nodes_;
  int32_t kind_;
};

}  // namespace dataproc
