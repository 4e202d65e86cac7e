#include "dataproc/src/tree/data_channel/tree_data_channel_provider.h"

#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_geometry.h"
#include "entity/src/instance/top_instance_property.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {

namespace {

constexpr uint32_t kParentIndexField = 3;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kInstanceType = 16;
constexpr uint32_t kModeBySetMapField = 218;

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

SnapshotPtr TreeDataChannelProvider::storedSnapshot(const entity::NodeIdPtr& id, const NodePtr& node) {
  auto stored = std::make_shared<entity::SharedProperty>();
  if (!id) return stored;
  stored->setGuid(id);
  std::shared_ptr<DataCache> cache = tree_ ? tree_->dataCache() : nullptr;
  if (auto committed = cache ? cache->get(id) : nullptr) stored->merge(committed, false);
  NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
  if (auto delta = editor && editor->shadowTree() ? editor->shadowTree()->getDelta(id) : nullptr)
    stored->merge(delta, false);
  if (stored->has(kTypeField, false) || !node) return stored;
  auto snapshot = std::make_shared<entity::SharedProperty>();
  snapshot->setGuid(id);
  if (auto own = node->ownProperty()) snapshot->merge(own, false);
  if (!snapshot->has(kTypeField, false)) snapshot->set(kTypeField, nodeTypeOf(node));
  return snapshot;
}

SnapshotPtr TreeDataChannelProvider::instanceSnapshot(const NodePtr& node) {
  auto snapshot = std::make_shared<entity::SharedProperty>();
  const entity::NodeIdPtr& id = node->nodeId();
  if (id) {
    snapshot->setGuid(id);
    snapshot->set(kTypeField, nodeTypeOf(node));
  }
  entity::ProKeyBitSet mask = node->calculationExcludedKeys();
  // The instance's own name travels with it: without it a pasted instance came back nameless.
  mask.add(kNameField);
  if (id && !id->parent()) mask |= node->instanceOwnKeys();
  mask.add(kModeBySetMapField);
  SnapshotPtr stored = storedSnapshot(id, node);
  for (const auto& [field, word] : stored->fields()) {
    if (field < 1 || field > 427 || !mask.test(field)) continue;
    snapshot->set(field, word);
  }
  return snapshot;
}

SnapshotPtr TreeDataChannelProvider::snapshot(const entity::NodeIdPtr& id) {
  NodePtr node = tree_ && id ? tree_->getNodeImpl(id) : nullptr;
  if (!id || !id->parent()) {
    if (node && nodeTypeOf(node) == kInstanceType) return instanceSnapshot(node);
    return storedSnapshot(id, node);
  }
  if (!node) return std::make_shared<entity::SharedProperty>();
  if (nodeTypeOf(node) != kInstanceType) {
    entity::PropertyReaderPtr view = node->propertyView();
    auto snapshot = view ? view->clone() : std::make_shared<entity::SharedProperty>();
    return snapshot;
  }
  SnapshotPtr snapshot = instanceSnapshot(node);
  if (!node->nodeId() || !node->nodeId()->parent()) return snapshot;
  auto merged = instance::makeTopInstanceProperty(node);
  if (!merged) return snapshot;
  merged->setGuid(node->nodeId());
  uint32_t word = 0;
  if (snapshot->getInto(kParentIndexField, word)) {
    merged->set(kParentIndexField, word);
  } else if (auto pools = entity::globalEntityPools(); pools && node->parentIndex()) {
    merged->set(kParentIndexField,
                pools->internParentIndex(kParentIndexField,
                                         std::make_shared<Schema::ParentIndex>(*node->parentIndex())));
  }
  return merged;
}

}  // namespace dataproc
