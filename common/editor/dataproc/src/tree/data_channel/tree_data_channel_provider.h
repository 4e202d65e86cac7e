#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/tree/data_channel/tree_data_channel_delegate.h"
#include "dataproc/src/tree/tree.h"
#include "vexa/src/core/matrix.h"

namespace dataproc {

// The source side of a data channel: per node, what it relates to, what travels as its
// children, its absolute transform and a snapshot of its data.
class TreeDataChannelProvider : public std::enable_shared_from_this<TreeDataChannelProvider> {
 public:
  TreeDataChannelProvider(std::shared_ptr<ITree> tree, std::vector<DelegatePtr> delegates)
      : tree_(std::move(tree)), delegates_(std::move(delegates)) {}
  virtual ~TreeDataChannelProvider() = default;

  virtual const std::string& sourceDocumentKey() const { return documentKey_; }
  virtual entity::NodeIdSet collectRelationIds(const entity::NodeIdPtr& id);
  virtual entity::NodeIdSet collectChildIds(const entity::NodeIdPtr& id);
  virtual vexa::Matrix absoluteTransform(const entity::NodeIdPtr& id);
  // The data a copy of the node is made from; never null. A plain id the tree does not know gives
  // its stored set (the id alone when nothing is stored), a nested one an empty set. An instance
  // gives only the fields it does not take from its main component (plus its mode map); a nested
  // instance inside another instance its merged top-level fields.
  virtual SnapshotPtr snapshot(const entity::NodeIdPtr& id);

  void setDocumentKey(std::string key) { documentKey_ = std::move(key); }
  const std::shared_ptr<ITree>& tree() const { return tree_; }
  const std::vector<DelegatePtr>& delegates() const { return delegates_; }

 private:
  // The set the tree stores for the id (its data cache, then the open transaction's changes), or,
  // when that has no type and the node exists, the node's own fields and type.
  SnapshotPtr storedSnapshot(const entity::NodeIdPtr& id, const NodePtr& node);
  SnapshotPtr instanceSnapshot(const NodePtr& node);

  std::shared_ptr<ITree> tree_;
  std::vector<DelegatePtr> delegates_;
  std::string documentKey_;
};

}  // namespace dataproc
