#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dataproc/src/tree/patch.h"

namespace dataproc {

class ITree;

// Watches a tree's transactions. The patch-returning stages may answer a further patch, which the
// editor processes at once so it reaches the same commit; an empty answer adds nothing.
class TreeObserver {
 public:
  using TreePtr = std::shared_ptr<ITree>;

  virtual ~TreeObserver() = default;
  virtual PatchPtr onTreeWillPatch(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreePatchStaged(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeWillCommit(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual void onTreeNotify(const TreePtr&, const PatchPtr&, DirtyCache&) {}
  virtual PatchPtr onTreePatchResolve(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreePatchDirty(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreePatchFinalize(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreePatchPartial(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual uint8_t priority() const { return 0; }
  virtual std::string name() const { return std::string(); }
  virtual void onDisplayOnlyCommit() {}
  // Committed changes, after the stores were written.
  virtual void onInsert(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>&) {}
  virtual void onUpdate(PatchType, const entity::NodeIdMap<NodeChangeDetail>&) {}
  virtual void onRemove(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>&) {}
  virtual void onChildrenChanged(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>&) {}
};
using TreeObserverPtr = std::shared_ptr<TreeObserver>;

}  // namespace dataproc
