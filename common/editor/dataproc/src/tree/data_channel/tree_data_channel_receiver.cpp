#include "dataproc/src/tree/data_channel/tree_data_channel_receiver.h"

#include "absl/log/log.h"
#include "dataproc/src/channels/data_channel.h"
#include "dataproc/src/tree/editor.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/nodes/node_reads.h"

namespace dataproc {

namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kOverrideKeyField = 163;
constexpr uint32_t kInstanceType = 16;
constexpr int kAncestorLimit = 64;

entity::NodeIdPtr plainIdOf(const Schema::GUID& guid) {
  return entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(guid, nullptr));
}

// The copy of a GUID through the id map; null when it was not transferred.
const entity::NodeIdPtr* mapped(const entity::NodeIdMap<entity::NodeIdPtr>& idMap, const Schema::GUID& guid) {
  auto it = idMap.find(plainIdOf(guid));
  return it == idMap.end() || !it->second ? nullptr : &it->second;
}

NodePtr makeNodeFor(const SnapshotPtr& property) {
  NodePtr node = entity::make_scene_node(property);
  return node ? node : std::make_shared<entity::BaseNodeMixin>(property);
}

bool hasOwnOverrideKey(const entity::NodeIdPtr& id, const entity::NodeIdMap<SnapshotPtr>& received,
                       const std::shared_ptr<ITree>& tree) {
  if (auto it = received.find(id); it != received.end() && it->second)
    return it->second->has(kOverrideKeyField, false);
  NodePtr node = tree ? tree->getNodeImpl(id) : nullptr;
  auto own = node ? node->ownProperty() : nullptr;
  return own && own->has(kOverrideKeyField, false);
}

void remapGuidPath(Schema::NodeChange& change, const entity::NodeIdMap<entity::NodeIdPtr>& idMap,
                   const entity::NodeIdMap<SnapshotPtr>& received, const std::shared_ptr<ITree>& tree,
                   const entity::NodeIdPtr& componentId) {
  auto path = change.guidPath();
  const auto* guids = path ? path->nodeIds() : nullptr;
  if (!guids) return;
  std::vector<std::shared_ptr<Schema::GUID>> out;
  bool replaced = false;
  for (const auto& guid : *guids) {
    const entity::NodeIdPtr* to = guid ? mapped(idMap, *guid) : nullptr;
    if (!to || hasOwnOverrideKey(*to, received, tree) || isOutsideComponent(tree, *to, componentId)) {
      out.push_back(guid);
      continue;
    }
    out.push_back(std::make_shared<Schema::GUID>((*to)->guid()));
    replaced = true;
  }
  if (!replaced) return;
  auto rewritten = std::make_shared<Schema::GUIDPath>();
  rewritten->set_nodeIds(out);
  change.set_guidPath(rewritten);
}

std::shared_ptr<Schema::ComponentData> remapComponentData(const Schema::ComponentData& data,
                                                          const entity::NodeIdMap<entity::NodeIdPtr>& idMap,
                                                          const entity::NodeIdMap<SnapshotPtr>& received,
                                                          const std::shared_ptr<ITree>& tree,
                                                          bool transferred,
                                                          const entity::NodeIdPtr& componentId) {
  auto out = std::make_shared<Schema::ComponentData>();
  if (auto id = data.componentId()) {
    const entity::NodeIdPtr* to = mapped(idMap, *id);
    out->set_componentId(to ? std::make_shared<Schema::GUID>((*to)->guid()) : id);
  }
  if (const auto* overrides = data.overrides()) {
    std::vector<std::shared_ptr<Schema::NodeChange>> list;
    list.reserve(overrides->size());
    for (const auto& entry : *overrides) {
      if (!entry) {
        list.push_back(entry);
        continue;
      }
      auto change = std::make_shared<Schema::NodeChange>(*entry);
      if (transferred) remapGuidPath(*change, idMap, received, tree, componentId);
      if (auto symbol = change->overriddenSymbolID()) {
        if (const entity::NodeIdPtr* to = mapped(idMap, *symbol))
          change->set_overriddenSymbolID(std::make_shared<Schema::GUID>((*to)->guid()));
      }
      list.push_back(std::move(change));
    }
    out->set_overrides(list);
  }
  if (const float* scale = data.scaleFactor()) out->set_scaleFactor(*scale);
  return out;
}

}  // namespace

std::shared_ptr<ITree> TreeDataChannelReceiver::liveTree() const {
  NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
  return editor ? editor->treeView() : tree_;
}

void TreeDataChannelReceiver::setNodes(const entity::NodeIdMap<SnapshotPtr>& snapshots) {
  snapshots_ = snapshots;
  if (context_) context_->prepare(snapshots);
}

void TreeDataChannelReceiver::enqueuePending(const entity::NodeIdPtr& id, TransferContext& transfer) {
  if (!transfer.idMap.count(id)) transfer.pending.insert(id);
}

entity::NodeIdMap<entity::NodeIdPtr> TreeDataChannelReceiver::receive(
    const std::vector<entity::NodeIdPtr>& ids, const NodePtr& target) {
  ReceiverPtr self = shared_from_this();
  receivedIds_.clear();
  NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
  std::shared_ptr<ITree> live = liveTree();
  entity::NodeIdMap<entity::NodeIdPtr> out;
  TransferContext transfer;
  for (const entity::NodeIdPtr& id : ids) {
    NodePtr reference = target ? target : live->parentNodeOf(id);
    entity::NodeIdPtr referenceId = reference ? reference->nodeId() : nullptr;
    if (!reference) {
      // A copy needs a place: without a parent the node (and what it brings) is left out and the
      // transfer goes on.
      LOG(ERROR) << "received node has no parent to go under: " << idText(id);
      continue;
    }
    ReceiveResult result;
    receiveNode(result, directCopy_, id, referenceId, transfer);
    if (!directCopy_ && (result.kind == ReceiveKind::kSkip || result.kind == ReceiveKind::kMapOnly))
      LOG(ERROR) << "direct copied node is not support abandon";
    if (!result.newProperty) continue;
    out[id] = result.newProperty->nodeId();
    receivedIds_[id] = result.newProperty->nodeId();
    if (editor) editor->insertNodes(reference, {makeNodeFor(result.newProperty)}, size_t(-1));
  }
  NodePtr internalPage = live->getInternalOnlyPage();
  entity::NodeIdPtr fallback = internalPage ? internalPage->nodeId() : nullptr;
  while (!transfer.pending.empty()) {
    entity::NodeIdSet batch;
    batch.swap(transfer.pending);
    for (const entity::NodeIdPtr& id : batch) {
      entity::NodeIdPtr referenceId = fallback;
      if (auto it = transfer.pendingParents.find(id); it != transfer.pendingParents.end() && it->second)
        referenceId = it->second;
      ReceiveResult result;
      receiveNode(result, true, id, referenceId, transfer);
    }
  }
  std::vector<NodePtr> created;
  for (const auto& [newId, property] : transfer.received) {
    uint32_t before = entity::kNoId;
    property->getInto(kComponentDataField, before);
    rewriteReferences(*property, transfer.idMap, transfer.received, live);
    for (const DelegatePtr& delegate : delegates_) delegate->postProcess(property, transfer);
    NodePtr existing = live->getNodeImpl(newId);
    if (!existing) {
      created.push_back(makeNodeFor(property));
      continue;
    }
    // A top-level copy is in the tree already: its rewritten references go in as a change.
    uint32_t after = entity::kNoId;
    if (editor && property->getInto(kComponentDataField, after) && after != before) {
      auto change = std::make_shared<entity::SharedProperty>();
      change->set(kComponentDataField, after);
      editor->applyChanges({{existing, change}});
    }
  }
  if (editor) {
    // Top-level copies were inserted already; their references are rewritten in place.
    if (!created.empty()) editor->insertNodes(created);
    for (const auto& [id, parentIndex] : transfer.moves) {
      NodePtr node = live->getNodeImpl(id);
      if (!node || !parentIndex || !parentIndex->guid()) continue;
      editor->setParentIndexes({{id, {*parentIndex->guid(), parentIndex->position()}}});
    }
  }
  return out;
}

void TreeDataChannelReceiver::receiveNode(ReceiveResult& result, bool flag, const entity::NodeIdPtr& id,
                                          const entity::NodeIdPtr& referenceId, TransferContext& transfer) {
  ReceiverPtr self = shared_from_this();
  if (transfer.idMap.count(id)) {
    result = ReceiveResult();
    result.id = id;
    return;
  }
  copyNode(result, flag, id, referenceId, transfer);
  for (const entity::NodeIdPtr& next : result.enqueue) enqueuePending(next, transfer);
  const SnapshotPtr& property = result.newProperty;
  entity::NodeIdPtr newId = property ? property->nodeId() : nullptr;
  switch (result.kind) {
    case ReceiveKind::kSkip:
      if (result.substituteId) transfer.idMap[id] = result.substituteId;
      return;
    case ReceiveKind::kCreateUnmapped:
      if (property) transfer.received.emplace(newId, property);
      return;
    default:
      break;
  }
  if (property) {
    auto it = transfer.idMap.find(id);
    if (it == transfer.idMap.end() || !(newId && newId->parent())) transfer.idMap[id] = newId;
    if (!flag) property->erase(kOverrideKeyField);
  }
  if (result.kind == ReceiveKind::kCreate && property) transfer.received.emplace(newId, property);
  if (result.kind == ReceiveKind::kReuse) {
    NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
    NodePtr existing = property ? liveTree()->getNodeImpl(newId) : nullptr;
    uint32_t word = 0;
    if (editor && existing && property->getInto(12, word)) {
      auto change = std::make_shared<entity::SharedProperty>();
      change->set(12, word);
      editor->applyChanges({{existing, change}}, true);
    }
    return;
  }
  if (!property) return;
  bool children = false;
  bool relations = false;
  for (const DelegatePtr& delegate : delegates_) {
    children = delegate->shouldReceiveChildren(property, self) || children;
    relations = delegate->shouldReceiveRelations(property, self) || relations;
  }
  if (children) {
    if (auto it = childIds_.find(id); it != childIds_.end()) {
      entity::NodeIdSet childIds = it->second;
      for (const entity::NodeIdPtr& child : childIds) {
        ReceiveResult childResult;
        receiveNode(childResult, flag, child, newId, transfer);
      }
    }
  }
  if (relations) {
    if (auto it = relationIds_.find(id); it != relationIds_.end()) {
      for (const entity::NodeIdPtr& related : it->second) enqueuePending(related, transfer);
    }
  }
}

void TreeDataChannelReceiver::copyNode(ReceiveResult& result, bool flag, const entity::NodeIdPtr& id,
                                       const entity::NodeIdPtr& referenceId, TransferContext& transfer) {
  ReceiverPtr self = shared_from_this();
  result = ReceiveResult();
  auto it = snapshots_.find(id);
  if (it == snapshots_.end() || !it->second) {
    // Every collected id has a snapshot; one without is left out and the transfer goes on.
    LOG(ERROR) << "received id has no snapshot: " << idText(id);
    return;
  }
  const SnapshotPtr& snapshot = it->second;
  if (!snapshot->has(kTypeField, true) || !snapshot->nodeId()) return;
  DelegatePtr handler;
  for (const DelegatePtr& delegate : delegates_) {
    if (delegate->accept(snapshot, self)) {
      handler = delegate;
      break;
    }
  }
  if (!handler) return;
  for (const DelegatePtr& delegate : delegates_) delegate->willCopy(flag, snapshot, self);
  handler->copy(result, flag, snapshot, referenceId, self, context_, transfer);
  for (const DelegatePtr& delegate : delegates_) delegate->didCopy(flag, result.newProperty, self);
}

bool isComponentTransferred(const std::shared_ptr<const Schema::ComponentData>& data,
                            const entity::NodeIdMap<entity::NodeIdPtr>& idMap) {
  if (!data || !data->componentId()) return true;
  return idMap.count(plainIdOf(*data->componentId())) != 0;
}

bool isOutsideComponent(const std::shared_ptr<ITree>& tree, const entity::NodeIdPtr& id,
                        const entity::NodeIdPtr& componentId) {
  if (!tree || !id || !componentId || !tree->getNodeImpl(id)) return false;
  entity::NodeIdPtr current = id;
  for (int i = 0; i < kAncestorLimit && current; ++i) {
    if (sameId(current, componentId)) return false;
    current = tree->parentIdOf(current);
  }
  return true;
}

void rewriteReferences(entity::SharedProperty& property, const entity::NodeIdMap<entity::NodeIdPtr>& idMap,
                       const entity::NodeIdMap<SnapshotPtr>& received, const std::shared_ptr<ITree>& tree) {
  uint32_t type = 0;
  if (!property.getInto(kTypeField, type) || type != kInstanceType) return;
  uint32_t word = 0;
  auto pools = entity::obtainGlobalEntityPools();
  if (!property.getInto(kComponentDataField, word)) return;
  auto data = entity::resolve<Schema::ComponentData>(*pools, kComponentDataField, word);
  if (!data) return;
  bool transferred = isComponentTransferred(data, idMap);
  entity::NodeIdPtr componentId = data->componentId() ? plainIdOf(*data->componentId()) : nullptr;
  auto rewritten = remapComponentData(*data, idMap, received, tree, transferred, componentId);
  property.set(kComponentDataField, pools->intern(kComponentDataField, rewritten));
}

}  // namespace dataproc
