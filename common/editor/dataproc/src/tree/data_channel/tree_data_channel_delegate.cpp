#include "dataproc/src/tree/data_channel/tree_data_channel_delegate.h"

#include <cctype>
#include <limits>

#include "absl/log/log.h"
#include "dataproc/src/channels/data_channel.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/node_position.h"
#include "dataproc/src/utils/collab_util.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/utils/node_id_convert.h"

namespace dataproc {

namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kIsStateGroupField = 107;
constexpr uint32_t kSourceLibraryIdField = 386;
constexpr uint32_t kAssetKeyField = 387;
constexpr uint32_t kInstanceType = 16;
constexpr uint32_t kComponentType = 15;
constexpr uint32_t kFrameType = 4;
constexpr uint32_t kKeyframeTrackType = 49;
constexpr uint32_t kKeyframeType = 50;

uint32_t typeOf(const SnapshotPtr& property) {
  uint32_t type = 0;
  return property && property->getInto(kTypeField, type) ? type : 0;
}

bool hasGuid(const SnapshotPtr& snapshot) {
  return snapshot && snapshot->nodeId();
}

bool guidLess(const Schema::GUID& a, const Schema::GUID& b) {
  if (a.sessionNumber() != b.sessionNumber()) return a.sessionNumber() < b.sessionNumber();
  return a.localNumber() < b.localNumber();
}

void setText(entity::SharedProperty& property, uint32_t field, const std::string& text) {
  auto pools = entity::obtainGlobalEntityPools();
  property.set(field, pools->internAny(field, std::any(std::make_shared<std::string>(text))));
}

}  // namespace

std::optional<uint64_t> documentKeyNumber(const std::string& key) {
  size_t i = 0;
  while (i < key.size() && std::isspace(static_cast<unsigned char>(key[i]))) ++i;
  if (i == key.size() || !std::isdigit(static_cast<unsigned char>(key[i]))) return std::nullopt;
  uint64_t value = 0;
  for (; i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])); ++i) {
    uint64_t digit = uint64_t(key[i] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void rememberAsset(TransferContext& transfer, const AssetKey& key, const entity::NodeIdPtr& id) {
  if ((key.first.empty() && key.second.empty()) || !id) return;
  auto it = transfer.keyMap.find(key);
  if (it == transfer.keyMap.end()) {
    transfer.keyMap.emplace(key, id);
    return;
  }
  if (it->second && guidLess(it->second->guid(), id->guid())) it->second = id;
}

void TreeDataChannelDelegate::copy(ReceiveResult& result, bool, const SnapshotPtr& snapshot,
                                   const entity::NodeIdPtr& referenceId, const ReceiverPtr&,
                                   const std::shared_ptr<DataChannelIdContext>& context, TransferContext&) {
  result = ReceiveResult();
  result.id = snapshot->nodeId();
  entity::NodeIdPtr newId = context ? context->mapNodeId(result.id, false) : result.id;
  if (!newId) return;
  auto property = snapshot->clone();
  property->setGuid(newId);
  if (referenceId) {
    NodePosition position;
    std::string key =
        readNodePosition(*snapshot, position) ? position.key.digits() : entity::Decimal().digits();
    setParentIndex(*property, referenceId->guid(), key);
  }
  result.newProperty = std::move(property);
  result.kind = ReceiveKind::kCreate;
}

entity::NodeIdSet ChildrenDataChannelDelegate::getChildIds(const entity::NodeIdPtr& id,
                                                           const ProviderPtr& provider) const {
  entity::NodeIdSet out;
  NodePtr node = provider->tree()->getNodeImpl(id);
  if (!node || nodeTypeOf(node) == kInstanceType) return out;
  for (const entity::NodeIdPtr& child : provider->tree()->childIdsOf(id)) {
    if (child) out.insert(child);
  }
  return out;
}

bool ChildrenDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  uint32_t type = typeOf(snapshot);
  return type != kInstanceType && is_container_type(Schema::NodeType(type));
}

bool ChildrenDataChannelDelegate::shouldReceiveChildren(const SnapshotPtr& property,
                                                        const ReceiverPtr&) const {
  uint32_t type = typeOf(property);
  return type != 0 && type != kInstanceType;
}

bool NodeDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  return snapshot != nullptr;
}

entity::NodeIdSet InstanceDataChannelDelegate::getRelationIds(const entity::NodeIdPtr& id,
                                                              const ProviderPtr& provider) const {
  entity::NodeIdSet out;
  NodePtr node = provider->tree()->getNodeImpl(id);
  if (nodeTypeOf(node) != kInstanceType) return out;
  auto view = node->property();
  uint32_t word = 0;
  if (!view || !view->getInto(kComponentDataField, word)) return out;
  auto data =
      entity::resolve<Schema::ComponentData>(*entity::obtainGlobalEntityPools(), kComponentDataField, word);
  if (auto componentId = data ? data->componentId() : nullptr)
    out.insert(entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*componentId, nullptr)));
  return out;
}

bool InstanceDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  return typeOf(snapshot) == kInstanceType;
}

bool InstanceDataChannelDelegate::shouldReceiveRelations(const SnapshotPtr& property,
                                                         const ReceiverPtr&) const {
  return typeOf(property) == kInstanceType;
}

bool ComponentDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  return typeOf(snapshot) == kComponentType;
}

void ComponentDataChannelDelegate::copy(ReceiveResult& result, bool flag, const SnapshotPtr& snapshot,
                                        const entity::NodeIdPtr& referenceId, const ReceiverPtr& receiver,
                                        const std::shared_ptr<DataChannelIdContext>& context,
                                        TransferContext& transfer) {
  entity::NodeIdPtr id = snapshot->nodeId();
  // Reached only through an instance (a later pass) and still in the document: the copies keep
  // using it.
  if (form_ == Form::kLocal && flag && !transfer.pendingParents.count(id) && receiver &&
      receiver->liveTree()->getNodeImpl(id)) {
    result = ReceiveResult();
    result.id = id;
    result.substituteId = id;
    return;
  }
  TreeDataChannelDelegate::copy(result, flag, snapshot, referenceId, receiver, context, transfer);
  if (form_ != Form::kLibrary || result.kind != ReceiveKind::kCreate || !result.newProperty ||
      typeOf(result.newProperty) != kComponentType || !receiver || receiver->sourceDocumentKey().empty())
    return;
  const std::string& documentKey = receiver->sourceDocumentKey();
  entity::SharedProperty& property = *result.newProperty;
  if (!property.has(kAssetKeyField, false) && result.id)
    setText(property, kAssetKeyField, documentKey + "-" + guids_to_string(*result.id));
  if (!property.has(kSourceLibraryIdField, false)) {
    if (auto number = documentKeyNumber(documentKey)) {
      auto pools = entity::obtainGlobalEntityPools();
      property.set(kSourceLibraryIdField, pools->internAny(kSourceLibraryIdField, std::any(*number)));
    } else {
      LOG(WARNING) << "source document key is not a 64-bit decimal number, library id left unset: "
                   << documentKey;
    }
  }
  std::string assetKey = entity::getAssetKey(result.newProperty);
  std::string version = entity::getNodeVersion(result.newProperty);
  if (assetKey.empty() || version.empty()) return;
  AssetKey key{assetKey, version};
  entity::NodeIdPtr found;
  if (auto it = transfer.keyMap.find(key); it != transfer.keyMap.end()) found = it->second;
  if (!found) {
    Schema::AssetRef ref;
    ref.set_assetKey(assetKey);
    ref.set_version(version);
    found = receiver->tree()->resolveAssetRef(ref);
  }
  if (found) {
    ReceiveResult substitute;
    substitute.id = result.id;
    substitute.substituteId = found;
    result = std::move(substitute);
    return;
  }
  rememberAsset(transfer, key, result.newProperty->nodeId());
}

bool ComponentSetDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  uint32_t flag = 0;
  return typeOf(snapshot) == kFrameType && snapshot->getInto(kIsStateGroupField, flag) && flag != 0;
}

bool TypedDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  if (!snapshot) return false;
  if (field_ != 0) return snapshot->has(field_, true);
  uint32_t type = typeOf(snapshot);
  return type != 0 && (type == typeA_ || type == typeB_);
}

bool KeyframeDataChannelDelegate::accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const {
  uint32_t type = typeOf(snapshot);
  return type == kKeyframeTrackType || type == kKeyframeType;
}

bool KeyframeDataChannelDelegate::shouldReceiveChildren(const SnapshotPtr& property,
                                                        const ReceiverPtr&) const {
  return typeOf(property) == kKeyframeTrackType;
}

void KeyframeDataChannelDelegate::copy(ReceiveResult& result, bool flag, const SnapshotPtr& snapshot,
                                       const entity::NodeIdPtr& referenceId, const ReceiverPtr& receiver,
                                       const std::shared_ptr<DataChannelIdContext>& context,
                                       TransferContext& transfer) {
  if (!cross_ || typeOf(snapshot) != kKeyframeTrackType || !hasGuid(snapshot)) {
    TreeDataChannelDelegate::copy(result, flag, snapshot, referenceId, receiver, context, transfer);
    return;
  }
  AssetKey key{"motion-track:" + guidText(snapshot->nodeId()->guid()), "0"};
  if (auto it = transfer.keyMap.find(key); it != transfer.keyMap.end() && it->second) {
    result = ReceiveResult();
    result.id = snapshot->nodeId();
    result.substituteId = it->second;
    return;
  }
  TreeDataChannelDelegate::copy(result, flag, snapshot, referenceId, receiver, context, transfer);
  if (result.kind == ReceiveKind::kCreate && result.newProperty)
    rememberAsset(transfer, key, result.newProperty->nodeId());
}

}  // namespace dataproc
