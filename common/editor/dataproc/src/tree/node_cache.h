#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "dataproc/src/tree/thread_contract.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// The live nodes of one tree by id, over 16 shards. With a capacity set it keeps a recency order
// and evicts the least recently used nodes the owner allows; evicted nodes stay reachable through
// weak entries while held elsewhere and are rebuilt through the loader otherwise.
class NodeCache {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;
  using Loader = std::function<NodePtr(const entity::NodeIdPtr&)>;
  using EvictionFilter = std::function<bool(const entity::NodeIdPtr&)>;
  using NodeSet = std::set<NodePtr>;
  static constexpr size_t kShardCount = 16;

  NodeCache() = default;
  NodeCache(const NodeCache&) = delete;
  NodeCache& operator=(const NodeCache&) = delete;

  void save(const NodePtr& node);
  NodePtr get(const entity::NodeIdPtr& id);
  void erase(const entity::NodeIdPtr& id);
  void clear();
  void clearEntries();
  entity::NodeIdMap<NodePtr> collectAll() const;
  uint64_t size() const;
  uint64_t retainedCount() const;
  void forEachNestedNode(const std::function<void(const NodePtr&)>& fn) const;
  NodeSet instances() const;
  NodeSet components() { return kindNodes(&Shard::components); }
  NodeSet designSystems() { return kindNodes(&Shard::designSystems); }
  NodeSet styles() { return kindNodes(&Shard::styles); }
  NodeSet variables() { return kindNodes(&Shard::variables); }
  NodeSet variableSets() { return kindNodes(&Shard::variableSets); }
  NodeSet pages() { return kindNodes(&Shard::pages); }

  void setCapacity(uint64_t capacity);
  uint64_t capacity() const { return capacity_; }
  uint64_t evict(uint64_t maxCount);
  void setLoader(Loader loader);
  void setEvictionFilter(EvictionFilter filter);

  ThreadContract& owner() { return owner_; }
  // The last touch's sequence number of an id, 0 when none (tests and diagnostics).
  uint64_t sequenceOf(const entity::NodeIdPtr& id) const;
  bool nothingEvictable() const { return nothingEvictable_.load(); }

 private:
  struct Shard {
    mutable std::mutex mutex;
    entity::NodeIdMap<NodePtr> nodes;
    entity::NodeIdMap<std::weak_ptr<entity::BaseNodeMixin>> weakNodes;
    std::list<entity::NodeIdPtr> recency;
    entity::NodeIdMap<std::list<entity::NodeIdPtr>::iterator> recencyIndex;
    entity::NodeIdMap<uint64_t> sequence;
    entity::NodeIdSet pages, components, designSystems, styles, variables, variableSets;
  };
  // Locks a mutex only while the process asks structures to lock.
  class MaybeLock {
   public:
    explicit MaybeLock(std::mutex& m) : mutex_(ThreadContract::lockingRequired() ? &m : nullptr) {
      if (mutex_) mutex_->lock();
    }
    ~MaybeLock() {
      if (mutex_) mutex_->unlock();
    }
    void unlock() {
      if (mutex_) mutex_->unlock();
    }
    void lock() {
      if (mutex_) mutex_->lock();
    }

   private:
    std::mutex* mutex_;
  };

  static size_t shardIndex(const entity::NodeIdPtr& id);
  Shard& shardOf(const entity::NodeIdPtr& id) { return shards_[shardIndex(id)]; }
  void saveLocked(Shard& shard, const entity::NodeIdPtr& id, const NodePtr& node);
  // The kind sets a node belongs to (by type, and the styles).
  static std::vector<entity::NodeIdSet*> kindSetsOf(Shard& shard, const NodePtr& node);
  void unindex(Shard& shard, const entity::NodeIdPtr& id, const NodePtr& stored);
  // Empties every shard; the recency list and sequence numbers stay when asked.
  void clearShards(bool keepRecency);
  void touch(Shard& shard, const entity::NodeIdPtr& id);
  void forgetRecency(Shard& shard, const entity::NodeIdPtr& id);
  bool revive(Shard& shard, const entity::NodeIdPtr& id, NodePtr& out);
  bool isPinned(const Shard& shard, const entity::NodeIdPtr& id) const;
  bool mayEvict(const Shard& shard, const entity::NodeIdPtr& id) const;
  NodeSet kindNodes(entity::NodeIdSet Shard::*set);

  std::array<Shard, kShardCount> shards_;
  std::atomic<uint64_t> capacity_{0};
  std::atomic<uint64_t> sequenceCounter_{0};
  std::atomic<bool> nothingEvictable_{false};
  mutable std::mutex configMutex_;
  Loader loader_;
  EvictionFilter filter_;
  ThreadContract owner_;
};

}  // namespace dataproc
