#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/tree/data_channel/tree_data_channel_delegate.h"
#include "dataproc/src/tree/tree.h"
#include "vexa/src/core/matrix.h"

namespace dataproc {

// The target side of a data channel: turns the collected snapshots into nodes of the target
// tree, maps every received id to its copy, rewrites the references of the copies and hands
// them to the tree's editor.
class TreeDataChannelReceiver : public std::enable_shared_from_this<TreeDataChannelReceiver> {
 public:
  TreeDataChannelReceiver(std::shared_ptr<ITree> tree, std::shared_ptr<DataChannelIdContext> context,
                          std::vector<DelegatePtr> delegates)
      : tree_(std::move(tree)), context_(std::move(context)), delegates_(std::move(delegates)) {}
  virtual ~TreeDataChannelReceiver() = default;

  virtual void setNodes(const entity::NodeIdMap<SnapshotPtr>& snapshots);
  virtual void setRelationIds(const entity::NodeIdMap<entity::NodeIdSet>& ids) { relationIds_ = ids; }
  virtual void setChildIds(const entity::NodeIdMap<entity::NodeIdSet>& ids) { childIds_ = ids; }
  virtual void setTransforms(const entity::NodeIdMap<vexa::Matrix>& transforms) { transforms_ = transforms; }
  // Receives the top-level ids under `target` (or, without one, beside the nodes they name) and
  // answers each received top-level id's copy.
  virtual entity::NodeIdMap<entity::NodeIdPtr> receive(const std::vector<entity::NodeIdPtr>& ids,
                                                       const NodePtr& target);

  const entity::NodeIdMap<entity::NodeIdPtr>& receivedIds() const { return receivedIds_; }
  const std::string& sourceDocumentKey() const { return sourceDocumentKey_; }
  void setSourceDocumentKey(std::string key) { sourceDocumentKey_ = std::move(key); }
  bool directCopy() const { return directCopy_; }
  void setDirectCopy(bool on) { directCopy_ = on; }
  const std::shared_ptr<ITree>& tree() const { return tree_; }
  // The tree as the open transaction sees it (the tree itself without an editor).
  std::shared_ptr<ITree> liveTree() const;
  const std::shared_ptr<DataChannelIdContext>& idContext() const { return context_; }
  const entity::NodeIdMap<vexa::Matrix>& transforms() const { return transforms_; }

 private:
  void receiveNode(ReceiveResult& result, bool flag, const entity::NodeIdPtr& id,
                   const entity::NodeIdPtr& referenceId, TransferContext& transfer);
  void copyNode(ReceiveResult& result, bool flag, const entity::NodeIdPtr& id,
                const entity::NodeIdPtr& referenceId, TransferContext& transfer);
  static void enqueuePending(const entity::NodeIdPtr& id, TransferContext& transfer);

  entity::NodeIdMap<entity::NodeIdPtr> receivedIds_;
  std::string sourceDocumentKey_;
  std::shared_ptr<ITree> tree_;
  std::shared_ptr<DataChannelIdContext> context_;
  std::vector<DelegatePtr> delegates_;
  entity::NodeIdMap<SnapshotPtr> snapshots_;
  entity::NodeIdMap<entity::NodeIdSet> relationIds_;
  entity::NodeIdMap<entity::NodeIdSet> childIds_;
  entity::NodeIdMap<vexa::Matrix> transforms_;
  bool directCopy_ = false;
};

// Rewrites the references a received property holds to transferred nodes (the component of an
// instance and the paths and symbols of its overrides) through the old-to-new id map.
void rewriteReferences(entity::SharedProperty& property, const entity::NodeIdMap<entity::NodeIdPtr>& idMap,
                       const entity::NodeIdMap<SnapshotPtr>& received, const std::shared_ptr<ITree>& tree);
bool isComponentTransferred(const std::shared_ptr<const Schema::ComponentData>& data,
                            const entity::NodeIdMap<entity::NodeIdPtr>& idMap);
// Whether the node lies outside the component: none of it and its first 63 ancestors is it.
bool isOutsideComponent(const std::shared_ptr<ITree>& tree, const entity::NodeIdPtr& id,
                        const entity::NodeIdPtr& componentId);

}  // namespace dataproc
