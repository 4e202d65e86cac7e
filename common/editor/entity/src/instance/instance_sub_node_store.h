#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "entity/src/nodes/instance_node.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/src/utils/node_id.h"

namespace entity {

// The derived values of one instance sub-node; its id is the sub-node's full id.
using DerivedProperty = SharedProperty;

// What an instance keeps for the sub-nodes it shows: per sub-node (named by its path inside the
// instance, keyed by its full id: the instance's GUID followed by the path) the override keeper
// built from the instance's componentData, the derived property built from its derivedSymbolData,
// and the materialized child with its sync token and claim. The indexes are rebuilt lazily, once,
// by the first thread that needs them after a change; the store's reader/writer lock is taken only
// when the document asks for locking.
class InstanceSubNodeStore {
 public:
  using Owner = InstanceNodeDelegate;
  using ChildBuilder = std::function<std::shared_ptr<BaseNodeMixin>(const NodeIdPtr& fullId)>;
  struct ChildAndToken {
    std::shared_ptr<BaseNodeMixin> child;
    const void* token = nullptr;
  };

  explicit InstanceSubNodeStore(Owner* owner);
  ~InstanceSubNodeStore();
  InstanceSubNodeStore(const InstanceSubNodeStore&) = delete;
  InstanceSubNodeStore& operator=(const InstanceSubNodeStore&) = delete;

  // The fields never taken from derived data, and those taken only when a variable drives them.
  static const ProKeyBitSet& neverDerivedKeys();
  static const ProKeyBitSet& variableBoundOnlyKeys();

  void markDirty();
  void forgetDerivedDataId();
  void requestRecalculation();
  bool recalculationRequested() const;
  // A copy of the keeper map; the keepers are shared.
  NodeIdMap<std::shared_ptr<PropertyChainKeeper>> keepers() const;
  // The instance's own entry (made when missing; null without a top path), after a rebuild when due.
  std::shared_ptr<PropertyChainKeeper> topKeeper();
  std::shared_ptr<PropertyChainKeeper> findTopKeeper() const;
  std::shared_ptr<DerivedProperty> topDerived();
  std::shared_ptr<DerivedProperty> findTopDerived() const;
  // A sub-node's entries, made when missing; never null.
  std::shared_ptr<PropertyChainKeeper> keeperFor(const NodeIdPtr& path);
  std::shared_ptr<DerivedProperty> derivedFor(const NodeIdPtr& path);
  // Re-indexes from the given getter at once; the dirty state is left alone.
  void rebuildFrom(const std::shared_ptr<const SharedPropertyGetter>& getter, bool withScale);
  // Empties the entries and children; ids, the override key and claims stay.
  void clear();
  // Takes cloned keepers and flattened derived properties of `source`; no children; clean.
  void copyFrom(const InstanceSubNodeStore& source);
  // The override key of the instance's inherit source: the path of the instance's own entry.
  NodeIdPtr overrideKeyId() const;
  void setOverrideKeyId(NodeIdPtr id);

  // Materialized children.
  std::shared_ptr<BaseNodeMixin> findChild(const NodeIdPtr& path) const;
  ChildAndToken findChildAndToken(const NodeIdPtr& path) const;
  const void* syncToken(const NodeIdPtr& path) const;
  void forgetSyncToken(const NodeIdPtr& path);
  void removeChild(const NodeIdPtr& path);
  // The stored child, else the builder's node (built with no lock held; the first stored wins). A
  // caller told `created` holds the sub-node's claim and ends it with publishSync.
  std::shared_ptr<BaseNodeMixin> childOrBuild(const NodeIdPtr& path, const ChildBuilder& builder,
                                              bool* created = nullptr);
  std::shared_ptr<BaseNodeMixin> replaceChild(const NodeIdPtr& path, const BaseNodeMixin* expected,
                                              std::shared_ptr<BaseNodeMixin> replacement,
                                              bool* replaced = nullptr);
  // True when the calling thread now holds the claim to bring the child up to `token`; waits while
  // another thread holds it. False when the child is already at `token` or the caller holds it.
  bool claimSync(const NodeIdPtr& path, const void* token);
  // Records `token` as the child's state, ends the claim and wakes the waiting claimers.
  void publishSync(const NodeIdPtr& path, const void* token);

 private:
  using RecordKey = const NodeIdRecord*;
  struct RecordHash {
    size_t operator()(RecordKey key) const { return size_t(reinterpret_cast<uintptr_t>(key)); }
  };
  template <class V>
  using RecordMap = std::unordered_map<RecordKey, V, RecordHash>;

  void ensureCurrent();
  NodeIdPtr fullIdCaching(const NodeIdPtr& path);
  NodeIdPtr fullIdReadOnly(const NodeIdPtr& path) const;
  NodeIdPtr fullIdWith(const std::shared_ptr<Schema::GUID>& guid, const NodeIdPtr& path) const;
  NodeIdPtr topPath() const;
  Schema::GUID instanceGuidOrZero() const;
  static std::shared_ptr<SharedProperty> componentSlice(
      const std::shared_ptr<const SharedPropertyGetter>& getter);
  void index(const SharedProperty& slice, bool withScale);
  void indexOverrides(const SharedProperty& slice);
  void indexDerivedData(const SharedProperty& slice);
  ProKeyBitSet boundFields(const NodeIdPtr& key) const;
  void applyScale(const SharedProperty* slice);
  std::shared_ptr<DerivedProperty> derivedAt(const NodeIdPtr& key);
  std::shared_ptr<BaseNodeMixin> findChildUnlocked(const NodeIdPtr& path);
  void removeChildUnlocked(const NodeIdPtr& path);
  static void detachChild(const std::shared_ptr<BaseNodeMixin>& child);
  void detachAllChildren();

  Owner* const owner_;
  mutable std::shared_mutex lock_;
  bool dirty_ = true;
  uint64_t generation_ = 0;
  bool rebuilding_ = false;
  int32_t rebuildThread_ = 0;
  std::mutex rebuildMutex_;
  std::condition_variable rebuildDone_;
  RecordMap<int32_t> syncClaims_;
  std::condition_variable_any syncClaimed_;
  std::shared_mutex syncClaimedMutex_;
  bool recalcRequested_ = false;
  NodeIdMap<std::shared_ptr<PropertyChainKeeper>> keepers_;
  NodeIdMap<std::shared_ptr<DerivedProperty>> derived_;
  NodeIdMap<std::shared_ptr<BaseNodeMixin>> children_;
  uint32_t derivedDataId_ = 0xFFFFFFFFu;
  std::shared_ptr<Schema::GUID> instanceGuid_;
  RecordMap<NodeIdPtr> fullIds_;
  NodeIdPtr overrideKeyId_;
  RecordMap<const void*> syncTokens_;
};

}  // namespace entity
