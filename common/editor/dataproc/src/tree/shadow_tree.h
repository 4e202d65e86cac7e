#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dataproc/src/tree/tree.h"

namespace dataproc {

// Inside this scope the calling thread reads committed state only: live views answer with the
// committed tree and the shadow's accessors answer nothing.
class CommittedViewScope {
 public:
  CommittedViewScope();
  ~CommittedViewScope();
  CommittedViewScope(const CommittedViewScope&) = delete;
  CommittedViewScope& operator=(const CommittedViewScope&) = delete;
};
bool in_committed_view();

// The open transaction over the committed (forward) tree: new nodes, type replacements, field
// deltas, removals and moves. As a tree it answers with the forward tree changed by these records.
class ShadowTree : public ITree {
 public:
  using NodeFactory = std::function<NodePtr(const std::shared_ptr<entity::SharedProperty>&)>;

  ShadowTree(ITree* forward, NodeFactory factory);

  static bool canTouch(const entity::NodeIdPtr& id) { return id && !isInstanceChildId(id); }
  // The shadow node of an existing node, made on first touch.
  NodePtr touch(const entity::NodeIdPtr& id);
  // Records a node the forward tree lacks; `properties` must carry field 4.
  NodePtr insert(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& properties,
                 const NodePtr& node);
  // Records an existing node whose type changes.
  NodePtr replace(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& properties,
                  const NodePtr& node);
  void tombstone(const entity::NodeIdPtr& id);
  // Records a move under `parent` (null detaches). Refuses a parent that is the child itself or lies
  // below it in the live view: the subtree would drop out of the document.
  bool setParent(const entity::NodeIdPtr& child, const entity::NodeIdPtr& parent);
  void writeDelta(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& changes);
  void clear();

  bool isTombstoned(const entity::NodeIdPtr& id) const;
  std::shared_ptr<entity::SharedProperty> getDelta(const entity::NodeIdPtr& id) const;
  bool hasDeltaField(const entity::NodeIdPtr& id, uint32_t field) const;
  NodePtr getRegisteredNode(const entity::NodeIdPtr& id) const;
  // The node put in place of the id's node (inserted or replaced), the same as the registered one.
  NodePtr replacementNode(const entity::NodeIdPtr& id) const { return getRegisteredNode(id); }
  uint64_t revision() const { return revision_; }
  bool hasRecords() const {
    return !shadowNodes_.empty() || !deltas_.empty() || !tombstones_.empty() || !parentTable_.empty() ||
           !dirtyParents_.empty();
  }
  // Whether `ancestor` is `id` or lies on its live parent chain.
  bool isSelfOrAncestor(const entity::NodeIdPtr& ancestor, const entity::NodeIdPtr& id);

  // ITree.
  NodePtr pageOf(const entity::NodeIdPtr& id) override;
  ChildList childrenOf(const entity::NodeIdPtr& id) override;
  NodePtr parentNodeOf(const entity::NodeIdPtr& id) override;
  entity::NodeIdPtr parentIdOf(const entity::NodeIdPtr& id) override;
  NodePtr getNodeImpl(const entity::NodeIdPtr& id) override;
  NodeTreeEditor* editor() override { return forward_ ? forward_->editor() : nullptr; }
  uint64_t cachedNodeCount() const override { return forward_ ? forward_->cachedNodeCount() : 0; }
  entity::NodeIdPtr resolveAssetRef(const Schema::AssetRef& ref) override {
    return forward_ ? forward_->resolveAssetRef(ref) : nullptr;
  }
  NodePtr document() override { return forward_ ? forward_->document() : nullptr; }
  std::shared_ptr<NodeCache> nodeCache() const override { return forward_ ? forward_->nodeCache() : nullptr; }
  std::shared_ptr<DataCache> dataCache() const override { return forward_ ? forward_->dataCache() : nullptr; }
  void forEachShadowNode(const std::function<void(const NodePtr&)>& fn) override;
  void setParentOf(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parentId) override {
    if (forward_) forward_->setParentOf(id, parentId);
  }

  // The live order of a parent's children.
  const std::vector<entity::NodeIdPtr>& childIdsOf(const entity::NodeIdPtr& parent);

  // Read by the tree sink when the transaction is absorbed.
  const entity::NodeIdMap<NodePtr>& shadowNodes() const { return shadowNodes_; }
  const entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>>& deltas() const { return deltas_; }
  const entity::NodeIdSet& tombstones() const { return tombstones_; }
  const entity::NodeIdMap<entity::NodeIdPtr>& parentTable() const { return parentTable_; }
  const entity::NodeIdSet& dirtyParents() const { return dirtyParents_; }
  ITree* forward() const { return forward_; }

 private:
  void takeRevision();
  NodePtr makeShadowNode(const NodePtr& base, const std::shared_ptr<entity::SharedProperty>& delta);
  NodePtr registerNode(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& properties,
                       const NodePtr& node);
  void dirtyParent(const entity::NodeIdPtr& parent);
  // Drops the cached child order of every parent that lists the id or that `placed` names.
  void forgetOrderAround(const entity::NodeIdPtr& id, const entity::SharedPropertyGetter& placed);

  ITree* forward_;
  NodeFactory factory_;
  uint64_t revision_ = 0;
  entity::NodeIdMap<NodePtr> shadowNodes_;
  entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>> deltas_;
  entity::NodeIdMap<NodePtr> registered_;
  entity::NodeIdSet tombstones_;
  entity::NodeIdMap<entity::NodeIdPtr> parentTable_;
  entity::NodeIdMap<entity::NodeIdSet> addedChildren_;
  entity::NodeIdSet dirtyParents_;
  entity::NodeIdMap<std::vector<entity::NodeIdPtr>> childrenCache_;
};

}  // namespace dataproc
