#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/tree.h"

namespace dataproc {

// Permission flags of a node: 1 may receive children, 2 may be deleted, 4 may be moved.
inline constexpr uint32_t kAllowChildren = 1;
inline constexpr uint32_t kAllowDelete = 2;
inline constexpr uint32_t kAllowMove = 4;
bool nodeAllows(const NodePtr& node, uint32_t flag);

// A small edit built with its inputs, performed once into the open transaction; the caller
// commits the editor afterwards.
class Task {
 public:
  explicit Task(const std::shared_ptr<NodeTree>& tree) : editor_(tree ? tree->editorShared() : nullptr) {}
  explicit Task(std::shared_ptr<NodeTreeEditor> editor) : editor_(std::move(editor)) {}
  virtual ~Task() = default;
  virtual void perform() = 0;
  const std::shared_ptr<NodeTreeEditor>& editor() const { return editor_; }

 protected:
  // The tree as the open transaction sees it.
  std::shared_ptr<ITree> tree() const { return editor_ ? editor_->treeView() : nullptr; }

  std::shared_ptr<NodeTreeEditor> editor_;
};

using NodeChanges = std::vector<std::pair<NodePtr, std::shared_ptr<entity::SharedProperty>>>;

// Applies (node, change) pairs as one update of the transaction (edit origin).
class SetPropertiesTask : public Task {
 public:
  SetPropertiesTask(const std::shared_ptr<NodeTree>& tree, NodeChanges changes, bool flag)
      : Task(tree), changes_(std::move(changes)), flag_(flag) {}
  SetPropertiesTask(std::shared_ptr<NodeTreeEditor> editor, NodeChanges changes, bool flag)
      : Task(std::move(editor)), changes_(std::move(changes)), flag_(flag) {}
  void perform() override;

 private:
  NodeChanges changes_;
  bool flag_;
};

// Inserts nodes under a target from a position on (past the end, or -1, appends).
class InsertNodesTask : public Task {
 public:
  InsertNodesTask(const std::shared_ptr<NodeTree>& tree, NodePtr target, NodeList nodes, int64_t position)
      : Task(tree), target_(std::move(target)), nodes_(std::move(nodes)), position_(position) {}
  InsertNodesTask(std::shared_ptr<NodeTreeEditor> editor, NodePtr target, NodeList nodes, int64_t position)
      : Task(std::move(editor)), target_(std::move(target)), nodes_(std::move(nodes)), position_(position) {}
  void perform() override;

 private:
  NodePtr target_;
  NodeList nodes_;
  int64_t position_;
};

// Sorts what a removal does to each node: components and component sets to the internal-only
// page (when the predicate agrees), deletable nodes deleted (their children visited when
// `descend`), the rest hidden.
void calculateNodesToRemoveOrMove(ITree& tree, bool descend, const NodeList& nodes,
                                  const std::function<bool(const NodePtr&)>& predicate, NodeList& toDelete,
                                  NodeList& toMove, NodeList& toHide);

class RemoveNodesTask : public Task {
 public:
  RemoveNodesTask(const std::shared_ptr<NodeTree>& tree, NodeList nodes, bool descend = true)
      : Task(tree), nodes_(std::move(nodes)), descend_(descend) {}
  RemoveNodesTask(std::shared_ptr<NodeTreeEditor> editor, NodeList nodes, bool descend = true)
      : Task(std::move(editor)), nodes_(std::move(nodes)), descend_(descend) {}
  void perform() override;
  virtual bool shouldMoveToInternalPage(const NodePtr& node, ITree& tree);
  // Removes one node with a plain task (no descent).
  virtual void removeNode(const NodePtr& node);
  // Deletes groups, boolean operations and component sets the removal left without children.
  virtual void removeEmptiedParents();
  NodeList removedNodes() const { return removed_; }

 private:
  void remove();

  NodeList nodes_;
  NodeList removed_;
  std::set<NodePtr> remainingParents_;
  bool descend_;
};

// Applies the pending pairs its users appended, when there are any.
class NodesChangeTask : public Task {
 public:
  NodesChangeTask(const std::shared_ptr<NodeTree>& tree, NodeList nodes)
      : Task(tree), nodes_(std::move(nodes)) {}
  void perform() override;
  NodeChanges& pending() { return pending_; }

 private:
  NodeList nodes_;
  NodeChanges pending_;
};

// Carries a node and its changes to an owner that does the work itself.
class NodeFieldsTask : public Task {
 public:
  NodeFieldsTask(const std::shared_ptr<NodeTree>& tree, NodePtr node, NodeChanges changes)
      : Task(tree), node_(std::move(node)), changes_(std::move(changes)) {}
  void perform() override {}

 private:
  NodePtr node_;
  NodeChanges changes_;
};

// Carries the editor to operations that take a task as their editing context.
class EditorContextTask : public Task {
 public:
  using Task::Task;
  void perform() override {}
};

}  // namespace dataproc
