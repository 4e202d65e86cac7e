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

  virtual const std::string& documentKey() const { return documentKey_; }
  virtual entity::NodeIdSet collectRelationIds(const entity::NodeIdPtr& id);
  virtual entity::NodeIdSet collectChildIds(const entity::NodeIdPtr& id);
  virtual vexa::Matrix absoluteTransform(const entity::NodeIdPtr& id);
  // Never null: an unknown id gives a set carrying only the id.
  virtual SnapshotPtr nodeProperties(const entity::NodeIdPtr& id);

  void setDocumentKey(std::string key) { documentKey_ = std::move(key); }
  const std::shared_ptr<ITree>& tree() const { return tree_; }
  const std::vector<DelegatePtr>& delegates() const { return delegates_; }

 private:
  std::shared_ptr<ITree> tree_;
  std::vector<DelegatePtr> delegates_;
  std::string documentKey_;
};

}  // namespace dataproc
