#include "dataproc/src/channels/data_channel.h"

#include "entity/src/utils/node_id_convert.h"

namespace dataproc {

namespace {

constexpr uint32_t kStyleTypeField = 76;
constexpr uint32_t kVariableType = 28;
constexpr uint32_t kVariableSetType = 31;

bool chained(const entity::NodeIdPtr& id) {
  return id && id->parent() != nullptr;
}

}  // namespace

entity::NodeIdPtr KeepIdContext::mapNodeId(const entity::NodeIdPtr& id, bool forceNew) {
  if (forceNew || chained(id)) return entity::generate_node_id(*guids_);
  return id;
}

void FreshIdContext::prepare(const entity::NodeIdMap<SnapshotPtr>& snapshots) {
  incoming_.clear();
  for (const auto& [id, snapshot] : snapshots) {
    if (id && !chained(id)) incoming_.insert(id);
  }
}

bool FreshIdContext::collides(const entity::NodeIdPtr& id) const {
  if (!id || issued_.count(id) || incoming_.count(id)) return true;
  return target_ && target_->getNodeImpl(id) != nullptr;
}

entity::NodeIdPtr FreshIdContext::mapNodeId(const entity::NodeIdPtr&, bool) {
  // The GUID counter only rises, so a free id always comes; the first attempts are the usual
  // case and the loop only continues past a collision.
  for (;;) {
    entity::NodeIdPtr id = entity::generate_node_id(*guids_);
    if (collides(id)) continue;
    issued_.insert(id);
    return id;
  }
}

std::vector<DelegatePtr> make_channel_delegates(DataChannelKind kind) {
  if (kind > 3) return {};
  bool cross = kind == 1 || kind == 3;
  using Form = ComponentDataChannelDelegate::Form;
  std::vector<DelegatePtr> roster;
  roster.push_back(std::make_shared<InstanceDataChannelDelegate>());
  roster.push_back(std::make_shared<ComponentDataChannelDelegate>(kind == 1 ? Form::kLibrary
                                                                  : cross   ? Form::kCross
                                                                            : Form::kLocal));
  roster.push_back(std::make_shared<ComponentSetDataChannelDelegate>());
  roster.push_back(std::make_shared<ChildrenDataChannelDelegate>());
  roster.push_back(std::make_shared<TypedDataChannelDelegate>(kStyleTypeField, 0, 0));
  roster.push_back(std::make_shared<TypedDataChannelDelegate>(0, kVariableType, kVariableSetType));
  if (kind == 3) roster.push_back(std::make_shared<KeyframeDataChannelDelegate>(true));
  roster.push_back(std::make_shared<NodeDataChannelDelegate>());
  if (kind == 0 || kind == 2) roster.push_back(std::make_shared<KeyframeDataChannelDelegate>(false));
  return roster;
}

std::shared_ptr<DataChannel> build_channel_data(const std::shared_ptr<ITree>& source,
                                                const std::shared_ptr<ITree>& target,
                                                const std::shared_ptr<GUIDGenerator>& guids,
                                                const DataChannelKind& kind) {
  if (kind > 3) return nullptr;
  std::shared_ptr<DataChannelIdContext> context;
  if (kind == 0) {
    context = std::make_shared<KeepIdContext>(guids);
  } else {
    context = std::make_shared<FreshIdContext>(guids, target);
  }
  auto channel = std::make_shared<DataChannel>();
  channel->provider = std::make_shared<TreeDataChannelProvider>(source, make_channel_delegates(kind));
  channel->receiver =
      std::make_shared<TreeDataChannelReceiver>(target, context, make_channel_delegates(kind));
  if (kind == 0 || kind == 1) channel->receiver->setDirectCopy(true);
  return channel;
}

entity::NodeIdMap<entity::NodeIdPtr> collect_channel_nodes(const std::shared_ptr<DataChannel>& channel,
                                                           const std::vector<entity::NodeIdPtr>& ids,
                                                           const NodePtr& parent) {
  if (!channel || !channel->provider || !channel->receiver) return {};
  TreeDataChannelProvider& provider = *channel->provider;
  std::vector<entity::NodeIdPtr> work(ids.begin(), ids.end());
  entity::NodeIdSet visited;
  entity::NodeIdMap<entity::NodeIdSet> childIds;
  entity::NodeIdMap<entity::NodeIdSet> relationIds;
  entity::NodeIdMap<vexa::Matrix> transforms;
  entity::NodeIdMap<SnapshotPtr> properties;
  while (!work.empty()) {
    entity::NodeIdPtr id = std::move(work.back());
    work.pop_back();
    visited.insert(id);
    entity::NodeIdSet& children = childIds[id] = provider.collectChildIds(id);
    entity::NodeIdSet& relations = relationIds[id] = provider.collectRelationIds(id);
    transforms[id] = provider.absoluteTransform(id);
    if (SnapshotPtr snapshot = provider.nodeProperties(id)) properties[id] = std::move(snapshot);
    entity::NodeIdSet queued;
    for (const entity::NodeIdSet* set : {&children, &relations}) {
      for (const entity::NodeIdPtr& next : *set) {
        if (!visited.count(next) && queued.insert(next).second) work.push_back(next);
      }
    }
  }
  TreeDataChannelReceiver& receiver = *channel->receiver;
  receiver.setSourceDocumentKey(provider.documentKey());
  receiver.setNodes(properties);
  receiver.setChildIds(childIds);
  receiver.setRelationIds(relationIds);
  receiver.setTransforms(transforms);
  return receiver.receive(ids, parent);
}

}  // namespace dataproc
