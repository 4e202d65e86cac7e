#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/display/display_override_map.h"
#include "dataproc/src/tree/patch.h"
#include "dataproc/src/tree/shadow_tree.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/tree/tree_observer.h"
#include "dataproc/src/tree/tree_sink.h"

namespace dataproc {

class NodeTreeEditor;

// What an update of a node inside or at the top of an instance refreshes.
// Marks the instance that shows the node (the node itself, or for a sub-node the root instance the
// shadow tree holds) for a rebuild of its sub-node store.
void invalidateInstanceNode(ShadowTree* shadow, const NodePtr& node);
// Whether the property sets a field that the mask lacks (false for an empty property).
bool hasFieldOutside(const entity::PropertyReaderPtr& property, const entity::ProKeyBitSet& mask);
// The node's current values of the scaled fields the property sets and that the node's
// non-overridable fields lack.
std::shared_ptr<entity::SharedProperty> collectDerivedValues(const NodePtr& node,
                                                             const entity::PropertyReaderPtr& property);
// The first of the node's layers (override keeper, position source, inherit source, layout view,
// view key) that holds the field; empty when none does.
entity::PropertyReaderPtr fieldSourceOf(const NodePtr& node, uint32_t field);
// The scale of the property's componentData when it carries one, else the node's scale factor.
float componentScaleFactor(const NodePtr& node, const entity::PropertyReaderPtr& property);
bool sizeEquals(const entity::PropertyReaderPtr& property, float width, float height);
// Whether the property's size is the source's size times a component scale other than 1.
bool sizeMatchesScaled(const NodePtr& node, const NodePtr& sizeSource,
                       const entity::PropertyReaderPtr& property);
// Whether the property's size is the source's size, scaled or not.
bool sizeMatchesScaledOrSame(const NodePtr& node, const NodePtr& sizeSource,
                             const entity::PropertyReaderPtr& property);
// Writes the property's size scaled by the instance's scale into its own override level and into
// the property itself.
void refreshScaledSize(const std::shared_ptr<entity::SharedProperty>& property, const NodePtr& node);
// Writes the property's consumption map into the instance's own override level (or removes it
// there when the map is empty); true when it wrote or removed.
bool refreshConsumption(const NodePtr& node, const entity::PropertyReaderPtr& property);

// Change-record kinds of a commit's change set.
inline constexpr int32_t kChangeUpdated = 0;
inline constexpr int32_t kChangeRemoved = 1;
inline constexpr int32_t kChangeCreated = 2;

// A commit's undo step: the inverse patch on undo, the forward patch on redo. The change is
// already in the tree when the command is recorded, so its first apply only reports it. Its change
// sets list the created nodes, then the updated, then the removed.
class CommitCommand : public Command {
 public:
  CommitCommand(std::weak_ptr<NodeTreeEditor> editor, PatchPtr reverse, PatchPtr forward)
      : editor_(std::move(editor)), reverse_(std::move(reverse)), forward_(std::move(forward)) {}

  void apply(ChangeSetPtr& changes) override;
  void revert(ChangeSetPtr& changes) override;
  bool canAbsorb() const override { return true; }
  const PatchPtr& reverse() const { return reverse_; }
  const PatchPtr& forward() const { return forward_; }

  // Folds a property edit of a node this command updated into its redo values; false (and no
  // change) unless the command updates the node in every field the edit sets.
  bool coalesceEdit(const entity::NodeIdPtr& id, const entity::PropertyReaderPtr& source);
  // Whether a newer commit changes the same nodes' same fields, as plain updates, so it may merge
  // into this one.
  bool matchesPendingShape(const CommitCommand& next) const;

 private:
  static ChangeSetPtr describe(const Patch& patch);

  std::weak_ptr<NodeTreeEditor> editor_;
  PatchPtr reverse_;
  PatchPtr forward_;
  bool applied_ = false;
};

// The single writer of a document tree. Edits go into the open transaction (the shadow tree and
// the editor's patches); commit lets the observers add their consequences, absorbs the shadow
// tree under the tree write lock, notifies, and hands one undoable command to the commander.
class NodeTreeEditor : public std::enable_shared_from_this<NodeTreeEditor> {
 public:
  using PropertyPtr = std::shared_ptr<entity::SharedProperty>;
  using Changes = std::vector<std::pair<NodePtr, PropertyPtr>>;
  static constexpr int32_t kTreeSource = 16;

  explicit NodeTreeEditor(NodeTree* tree);
  // Makes the tree's editor.
  static std::shared_ptr<NodeTreeEditor> attachTo(NodeTree& tree);

  // Edit operations.
  void applyChanges(const Changes& changes, bool flag = false, PatchType patchType = kPatchTypeEdit);
  void insertNodes(const std::vector<NodePtr>& nodes);
  void insertNodes(const NodePtr& parent, const std::vector<NodePtr>& nodes, size_t index);
  void moveNodes(const NodePtr& parent, const std::vector<NodePtr>& nodes, size_t index);
  void setParentIndexes(
      const std::vector<std::pair<entity::NodeIdPtr, std::pair<Schema::GUID, std::string>>>& values);
  void removeNodes(const std::vector<NodePtr>& nodes);
  void registerNode(const NodePtr& node);

  // Commit kinds: 0 and 1 merge rapid edits of the same fields, 2 records without a new step,
  // 3 always a new step, 4 tagged.
  void commit(const std::shared_ptr<Commander>& commander, uint8_t kind = 0);
  // Runs a patch as its own transaction (used by undo and redo); answers its inverse and forward.
  std::pair<PatchPtr, PatchPtr> applyPatch(const Patch& patch);

  bool hasChanges() const;
  bool hasPendingDisplayChange() const {
    return direct_->type() == kPatchTypeDisplay || forward_->type() == kPatchTypeDisplay;
  }
  void addObserver(const TreeObserverPtr& observer);
  std::vector<TreeObserverPtr> observers() const;
  void setDisplayOverrides(std::shared_ptr<DisplayOverrideMap> map) { displayOverrides_ = std::move(map); }
  const std::shared_ptr<ShadowTree>& shadowTree() const { return shadow_; }
  // The tree as the open transaction sees it.
  std::shared_ptr<ITree> treeView() const { return shadow_; }
  NodePtr registeredNode(const entity::NodeIdPtr& id) const;
  // The first position key at `index` among the parent's live children and its right bound.
  std::pair<entity::Decimal, std::optional<entity::Decimal>> insertPosition(const NodePtr& parent,
                                                                            size_t index);
  // Forgets the open transaction.
  void reset();

 private:
  struct Move {
    entity::NodeIdPtr child;
    entity::NodeIdPtr oldParent;
    entity::NodeIdPtr newParent;
    bool explicitMove;
  };
  void publish(bool flag);
  void processPatch(const Patch& patch, DirtyCache& cache, bool refreshDerived);
  void processUpdate(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache,
                     bool refreshDerived, PatchType patchType, std::vector<Move>& moves, const Patch& patch);
  // The instance refinements of an update; true when they rewrote the change.
  bool refineInstanceUpdate(const entity::NodeIdPtr& id, const PatchItemPtr& item, const NodePtr& node,
                            const NodePtr& current, bool refreshDerived, PatchType patchType,
                            const Patch& patch);
  bool inBuildMode() const {
    return direct_->type() == kPatchTypeDisplay || forward_->type() == kPatchTypeDisplay;
  }
  void processInsert(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache);
  void processReplace(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache);
  void processRemove(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache);
  NodePtr lookupNode(const entity::NodeIdPtr& id);
  // Whether `parent` is `id` or lies below it once the patch being processed has moved its nodes.
  bool wouldBeOwnAncestor(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent);
  entity::NodeIdPtr parentIdFor(const NodePtr& node);
  using Stage = PatchPtr (TreeObserver::*)(const TreeObserver::TreePtr&, const PatchPtr&, DirtyCache&);
  void runStage(Stage stage, const PatchPtr& patch, DirtyCache& cache);
  void flushStaged();
  void promotePendingFields(DirtyCache& cache);
  void notifyTree();
  void endTransaction();
  void commitDisplayOnly();
  bool mergeable(const std::shared_ptr<Commander>& commander, const CommitCommand& next);
  void rememberMerge(const std::shared_ptr<Commander>& commander, const CommandPtr& command);
  void addPositionDetails(const NodePtr& parent, const std::vector<NodePtr>& nodes, size_t index,
                          bool insert);

  NodeTree* tree_;
  PatchPtr direct_ = Patch::make(kPatchTypeEdit);
  PatchPtr staged_ = Patch::make(kPatchTypeEdit);
  PatchPtr inverse_ = Patch::make(kPatchTypeHistory);
  PatchPtr forward_ = Patch::make(kPatchTypeHistory);
  DirtyCache working_;
  DirtyCache committed_;
  entity::NodeIdMap<NodePtr> registered_;
  std::shared_ptr<ShadowTree> shadow_;
  std::shared_ptr<TreeSink> sink_;
  std::shared_ptr<DisplayOverrideMap> displayOverrides_;
  std::vector<TreeObserverPtr> observers_;
  mutable std::shared_mutex observersLock_;
  struct MergeRecord {
    std::weak_ptr<Commander> commander;
    std::shared_ptr<Command> command;
    std::chrono::steady_clock::time_point time;
    uint64_t state = 0;
    const Command* latest = nullptr;
  };
  std::vector<MergeRecord> mergeRecords_;
  // The parents the patch being processed gives its nodes.
  entity::NodeIdMap<entity::NodeIdPtr> pendingParents_;
};

}  // namespace dataproc
