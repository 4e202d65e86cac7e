#include "dataproc/src/tree/data_channel/tree_data_channel_provider.h"

#include "dataproc/src/tree/node_geometry.h"

namespace dataproc {

namespace {

entity::NodeIdSet collect(TreeDataChannelProvider& provider, const entity::NodeIdPtr& id, bool children) {
  ProviderPtr self = provider.shared_from_this();
  entity::NodeIdSet out;
  for (const DelegatePtr& delegate : provider.delegates()) {
    entity::NodeIdSet ids = children ? delegate->getChildIds(id, self) : delegate->getRelationIds(id, self);
    out.insert(ids.begin(), ids.end());
  }
  return out;
}

}  // namespace

entity::NodeIdSet TreeDataChannelProvider::collectRelationIds(const entity::NodeIdPtr& id) {
  return collect(*this, id, false);
}

entity::NodeIdSet TreeDataChannelProvider::collectChildIds(const entity::NodeIdPtr& id) {
  return collect(*this, id, true);
}

vexa::Matrix TreeDataChannelProvider::absoluteTransform(const entity::NodeIdPtr& id) {
  NodePtr node = tree_ ? tree_->getNodeImpl(id) : nullptr;
  if (!node) return vexa::Matrix();
  return NodeBounding(node, tree_).absoluteTransform();
}

SnapshotPtr TreeDataChannelProvider::nodeProperties(const entity::NodeIdPtr& id) {
  auto snapshot = std::make_shared<entity::SharedProperty>();
  NodePtr node = tree_ && id ? tree_->getNodeImpl(id) : nullptr;
  if (!node) {
    if (id) snapshot->setGuid(id);
    return snapshot;
  }
  if (auto own = node->ownProperty()) snapshot = own->clone();
  snapshot->setGuid(id);
  if (!snapshot->has(4, false)) snapshot->set(4, nodeTypeOf(node));
  return snapshot;
}

}  // namespace dataproc
