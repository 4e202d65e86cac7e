#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace dataproc {

class TreeDataChannelProvider;
class TreeDataChannelReceiver;
class DataChannelIdContext;

// What the receiver does with one node's copy.
enum class ReceiveKind : int32_t {
  kSkip = 0,            // nothing made; a substitute id, when set, stands for the node
  kMapOnly = 1,         // the new id is mapped; no node is made
  kCreate = 2,          // mapped, and the new property becomes a node
  kReuse = 3,           // mapped to a node that exists; only its transform is updated
  kCreateUnmapped = 4,  // becomes a node without a map entry
};

struct ReceiveResult {
  entity::NodeIdPtr id;
  std::shared_ptr<entity::SharedProperty> newProperty;
  ReceiveKind kind = ReceiveKind::kSkip;
  entity::NodeIdPtr substituteId;
  entity::NodeIdSet enqueue;
};

// An asset reference as a map key: its key and version texts.
using AssetKey = std::pair<std::string, std::string>;
struct AssetKeyHash {
  size_t operator()(const AssetKey& k) const {
    return std::hash<std::string>()(k.first) * 31 + std::hash<std::string>()(k.second);
  }
};

// The state of one receive call, shared with the delegates.
struct TransferContext {
  entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>> received;
  entity::NodeIdSet pending;
  entity::NodeIdMap<std::shared_ptr<Schema::ParentIndex>> moves;
  entity::NodeIdMap<entity::NodeIdPtr> idMap;
  std::unordered_map<AssetKey, entity::NodeIdPtr, AssetKeyHash> keyMap;
  entity::NodeIdMap<entity::NodeIdPtr> pendingParents;
};

using ProviderPtr = std::shared_ptr<TreeDataChannelProvider>;
using ReceiverPtr = std::shared_ptr<TreeDataChannelReceiver>;
using SnapshotPtr = std::shared_ptr<entity::SharedProperty>;

// Decides, per node kind, what a node pulls into a transfer and how it is copied on arrival.
class TreeDataChannelDelegate {
 public:
  virtual ~TreeDataChannelDelegate() = default;
  virtual entity::NodeIdSet getRelationIds(const entity::NodeIdPtr&, const ProviderPtr&) const { return {}; }
  virtual entity::NodeIdSet getChildIds(const entity::NodeIdPtr&, const ProviderPtr&) const { return {}; }
  virtual bool accept(const SnapshotPtr&, const ReceiverPtr&) const { return false; }
  virtual bool shouldReceiveChildren(const SnapshotPtr&, const ReceiverPtr&) const { return false; }
  virtual bool shouldReceiveRelations(const SnapshotPtr&, const ReceiverPtr&) const { return false; }
  // The ordinary copy: the snapshot under a new id, placed under the reference node.
  virtual void copy(ReceiveResult& result, bool flag, const SnapshotPtr& snapshot,
                    const entity::NodeIdPtr& referenceId, const ReceiverPtr& receiver,
                    const std::shared_ptr<DataChannelIdContext>& context, TransferContext& transfer);
  virtual void willCopy(bool, const SnapshotPtr&, const ReceiverPtr&) {}
  virtual void didCopy(bool, const SnapshotPtr&, const ReceiverPtr&) {}
  virtual void postProcess(const SnapshotPtr&, TransferContext&) {}
};
using DataChannelDelegate = TreeDataChannelDelegate;
using DelegatePtr = std::shared_ptr<TreeDataChannelDelegate>;

// Enters (key, id) in the transfer's asset map; on a second id for one key the larger GUID wins.
void rememberAsset(TransferContext& transfer, const AssetKey& key, const entity::NodeIdPtr& id);
// The unsigned decimal number a document key begins with; nullopt when it does not begin with
// digits (after white space) or the number exceeds 64 bits.
std::optional<uint64_t> documentKeyNumber(const std::string& key);

// A container other than an instance brings its children.
class ChildrenDataChannelDelegate : public TreeDataChannelDelegate {
 public:
  entity::NodeIdSet getChildIds(const entity::NodeIdPtr& id, const ProviderPtr& provider) const override;
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
  bool shouldReceiveChildren(const SnapshotPtr& property, const ReceiverPtr&) const override;
};

// Handles every node with a snapshot.
class NodeDataChannelDelegate : public TreeDataChannelDelegate {
 public:
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
};

// An instance brings its main component; the received copy follows it.
class InstanceDataChannelDelegate : public TreeDataChannelDelegate {
 public:
  entity::NodeIdSet getRelationIds(const entity::NodeIdPtr& id, const ProviderPtr& provider) const override;
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
  bool shouldReceiveRelations(const SnapshotPtr& property, const ReceiverPtr&) const override;
};

// A component brings its children. Within one document a component reached only as the main
// component of a copied instance stays the one the copy uses; across documents it is copied.
// The library form names the copy after its source document and makes one copy per asset.
class ComponentDataChannelDelegate : public ChildrenDataChannelDelegate {
 public:
  enum class Form { kLocal, kCross, kLibrary };
  explicit ComponentDataChannelDelegate(Form form) : form_(form) {}
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
  void copy(ReceiveResult& result, bool flag, const SnapshotPtr& snapshot,
            const entity::NodeIdPtr& referenceId, const ReceiverPtr& receiver,
            const std::shared_ptr<DataChannelIdContext>& context, TransferContext& transfer) override;

 private:
  Form form_;
};

// A frame that is a variant set.
class ComponentSetDataChannelDelegate : public ChildrenDataChannelDelegate {
 public:
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
};

// Accepts the nodes of one kind and copies them the ordinary way (styles, variables).
class TypedDataChannelDelegate : public TreeDataChannelDelegate {
 public:
  // Nodes whose field is present (a type of 0), or whose type is one of the two given.
  TypedDataChannelDelegate(uint32_t field, uint32_t typeA, uint32_t typeB)
      : field_(field), typeA_(typeA), typeB_(typeB) {}
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;

 private:
  uint32_t field_;
  uint32_t typeA_;
  uint32_t typeB_;
};

// Keyframe tracks and keyframes: a track brings its keyframes; across documents one track per
// source GUID is made.
class KeyframeDataChannelDelegate : public TreeDataChannelDelegate {
 public:
  explicit KeyframeDataChannelDelegate(bool crossDocument) : cross_(crossDocument) {}
  bool accept(const SnapshotPtr& snapshot, const ReceiverPtr&) const override;
  bool shouldReceiveChildren(const SnapshotPtr& property, const ReceiverPtr&) const override;
  void copy(ReceiveResult& result, bool flag, const SnapshotPtr& snapshot,
            const entity::NodeIdPtr& referenceId, const ReceiverPtr& receiver,
            const std::shared_ptr<DataChannelIdContext>& context, TransferContext& transfer) override;

 private:
  bool cross_;
};

}  // namespace dataproc
