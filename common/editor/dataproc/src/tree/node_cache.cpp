#include "dataproc/src/tree/node_cache.h"

#include <algorithm>
#include <vector>

#include "dataproc/src/node_kinds.h"
#include "entity/src/nodes/property_view.h"

namespace dataproc {
namespace {

constexpr uint32_t kDocumentType = 1;
constexpr uint32_t kPageType = 2;
constexpr uint32_t kComponentType = 15;
constexpr uint32_t kInstanceType = 16;
constexpr uint32_t kVariableType = 28;
constexpr uint32_t kVariableSetType = 31;
constexpr uint32_t kDesignSystemType = 48;

uint32_t typeOf(const NodeCache::NodePtr& node) {
  return node ? uint32_t(node->nodeType()) : 0;
}

}  // namespace

size_t NodeCache::shardIndex(const entity::NodeIdPtr& id) {
  return id && id->record() ? size_t(id->record()->hash & 15u) : 0;
}

std::vector<entity::NodeIdSet*> NodeCache::kindSetsOf(Shard& shard, const NodePtr& node) {
  std::vector<entity::NodeIdSet*> sets;
  switch (typeOf(node)) {
    case kPageType:
      sets.push_back(&shard.pages);
      break;
    case kComponentType:
      sets.push_back(&shard.components);
      break;
    case kDesignSystemType:
      sets.push_back(&shard.designSystems);
      break;
    case kVariableType:
      sets.push_back(&shard.variables);
      break;
    case kVariableSetType:
      sets.push_back(&shard.variableSets);
      break;
    default:
      break;
  }
  if (is_style_node(node)) sets.push_back(&shard.styles);
  return sets;
}

void NodeCache::unindex(Shard& shard, const entity::NodeIdPtr& id, const NodePtr& stored) {
  for (entity::NodeIdSet* set : kindSetsOf(shard, stored)) set->erase(id);
}

void NodeCache::touch(Shard& shard, const entity::NodeIdPtr& id) {
  if (capacity_.load() == 0 || !id) return;
  shard.sequence[id] = ++sequenceCounter_;
  nothingEvictable_ = false;
  auto it = shard.recencyIndex.find(id);
  if (it != shard.recencyIndex.end()) {
    if (it->second != shard.recency.begin())
      shard.recency.splice(shard.recency.begin(), shard.recency, it->second);
  } else {
    shard.recency.push_front(id);
    shard.recencyIndex.emplace(id, shard.recency.begin());
  }
}

void NodeCache::forgetRecency(Shard& shard, const entity::NodeIdPtr& id) {
  auto it = shard.recencyIndex.find(id);
  if (it == shard.recencyIndex.end()) return;
  shard.recency.erase(it->second);
  shard.recencyIndex.erase(it);
  shard.sequence.erase(id);
}

void NodeCache::saveLocked(Shard& shard, const entity::NodeIdPtr& id, const NodePtr& node) {
  auto existing = shard.nodes.find(id);
  if (existing != shard.nodes.end() && existing->second && typeOf(existing->second) != typeOf(node)) {
    unindex(shard, id, existing->second);
  }
  shard.nodes[id] = node;
  shard.weakNodes[id] = node;
  touch(shard, id);
  for (entity::NodeIdSet* set : kindSetsOf(shard, node)) set->insert(id);
}

void NodeCache::save(const NodePtr& node) {
  owner_.check("NodeCache::save");
  entity::NodeIdPtr id = node ? node->nodeId() : nullptr;
  Shard& shard = shardOf(id);
  MaybeLock lock(shard.mutex);
  saveLocked(shard, id, node);
}

bool NodeCache::revive(Shard& shard, const entity::NodeIdPtr& id, NodePtr& out) {
  auto weak = shard.weakNodes.find(id);
  if (weak == shard.weakNodes.end()) return false;
  NodePtr alive = weak->second.lock();
  if (!alive) return false;
  shard.nodes[id] = alive;
  touch(shard, id);
  out = std::move(alive);
  return true;
}

NodeCache::NodePtr NodeCache::get(const entity::NodeIdPtr& id) {
  if (!id) return nullptr;
  Shard& shard = shardOf(id);
  MaybeLock lock(shard.mutex);
  auto it = shard.nodes.find(id);
  if (it != shard.nodes.end()) {
    touch(shard, id);
    return it->second;
  }
  NodePtr node;
  if (revive(shard, id, node)) return node;
  Loader loader;
  {
    MaybeLock config(configMutex_);
    loader = loader_;
  }
  if (!loader) return nullptr;
  lock.unlock();
  NodePtr loaded = loader(id);
  lock.lock();
  it = shard.nodes.find(id);
  if (it != shard.nodes.end()) return it->second;
  if (revive(shard, id, node)) return node;
  if (!loaded) return nullptr;
  saveLocked(shard, id, loaded);
  return loaded;
}

void NodeCache::erase(const entity::NodeIdPtr& id) {
  if (!id) return;
  Shard& shard = shardOf(id);
  MaybeLock lock(shard.mutex);
  auto it = shard.nodes.find(id);
  if (it == shard.nodes.end()) return;
  unindex(shard, id, it->second);
  shard.nodes.erase(it);
  forgetRecency(shard, id);
  forget_thread_node_state(id);
  shard.weakNodes.erase(id);
}

void NodeCache::clearShards(bool keepRecency) {
  for (Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    shard.nodes.clear();
    shard.recencyIndex.clear();
    shard.weakNodes.clear();
    for (entity::NodeIdSet* set : {&shard.pages, &shard.components, &shard.designSystems, &shard.styles,
                                   &shard.variables, &shard.variableSets}) {
      set->clear();
    }
    if (!keepRecency) {
      shard.recency.clear();
      shard.sequence.clear();
    }
  }
}

void NodeCache::clear() {
  clearShards(false);
  nothingEvictable_ = false;
  clear_thread_node_state();
}

void NodeCache::clearEntries() {
  clearShards(true);
}

entity::NodeIdMap<NodeCache::NodePtr> NodeCache::collectAll() const {
  entity::NodeIdMap<NodePtr> out;
  for (const Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    out.insert(shard.nodes.begin(), shard.nodes.end());
  }
  return out;
}

uint64_t NodeCache::size() const {
  uint64_t total = 0;
  for (const Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    total += shard.nodes.size();
  }
  return total;
}

bool NodeCache::isPinned(const Shard& shard, const entity::NodeIdPtr& id) const {
  if (!id) return true;
  if (shard.pages.count(id) || shard.components.count(id) || shard.designSystems.count(id) ||
      shard.styles.count(id) || shard.variables.count(id) || shard.variableSets.count(id)) {
    return true;
  }
  auto it = shard.nodes.find(id);
  return it != shard.nodes.end() && typeOf(it->second) == kDocumentType;
}

bool NodeCache::mayEvict(const Shard& shard, const entity::NodeIdPtr& id) const {
  if (!id || isPinned(shard, id)) return false;
  auto it = shard.nodes.find(id);
  if (it == shard.nodes.end() || !it->second) return false;
  EvictionFilter filter;
  {
    MaybeLock config(configMutex_);
    filter = filter_;
  }
  return !filter || filter(id);
}

uint64_t NodeCache::retainedCount() const {
  EvictionFilter filter;
  {
    MaybeLock config(configMutex_);
    filter = filter_;
  }
  uint64_t count = 1;
  for (const Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    count += shard.pages.size() + shard.components.size() + shard.designSystems.size() + shard.styles.size() +
             shard.variables.size() + shard.variableSets.size();
    if (!filter) continue;
    for (const auto& [id, node] : shard.nodes) {
      if (id && node && !isPinned(shard, id) && !filter(id)) ++count;
    }
  }
  return count;
}

void NodeCache::forEachNestedNode(const std::function<void(const NodePtr&)>& fn) const {
  if (!fn) return;
  std::vector<NodePtr> nested;
  for (const Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    for (const auto& [id, node] : shard.nodes) {
      if (id && id->parent() != nullptr) nested.push_back(node);
    }
  }
  for (const NodePtr& node : nested) fn(node);
}

NodeCache::NodeSet NodeCache::instances() const {
  NodeSet out;
  for (const Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    for (const auto& [id, node] : shard.nodes) {
      if (node && typeOf(node) == kInstanceType) out.insert(node);
    }
  }
  return out;
}

NodeCache::NodeSet NodeCache::kindNodes(entity::NodeIdSet Shard::*set) {
  std::vector<entity::NodeIdPtr> ids;
  for (Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    ids.insert(ids.end(), (shard.*set).begin(), (shard.*set).end());
  }
  NodeSet out;
  for (const entity::NodeIdPtr& id : ids) {
    if (NodePtr node = get(id)) out.insert(std::move(node));
  }
  return out;
}

void NodeCache::setCapacity(uint64_t capacity) {
  uint64_t old = capacity_.exchange(capacity);
  nothingEvictable_ = false;
  if (old != 0 || capacity == 0) return;
  for (Shard& shard : shards_) {
    MaybeLock lock(shard.mutex);
    shard.recency.clear();
    shard.recencyIndex.clear();
    shard.sequence.clear();
    for (const auto& [id, node] : shard.nodes) {
      shard.recency.push_back(id);
      shard.recencyIndex.emplace(id, std::prev(shard.recency.end()));
    }
    for (const entity::NodeIdPtr& id : shard.recency) shard.sequence[id] = ++sequenceCounter_;
  }
}

uint64_t NodeCache::evict(uint64_t maxCount) {
  uint64_t capacity = capacity_.load();
  if (capacity == 0 || maxCount == 0 || nothingEvictable_.load()) return 0;
  uint64_t total = size();
  if (total <= capacity) return 0;
  uint64_t toEvict = std::min(total - capacity, maxCount);
  uint64_t scanLimit = 4 * toEvict;

  struct Candidate {
    uint64_t sequence;
    size_t shard;
    entity::NodeIdPtr id;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(size_t(std::min(64 * toEvict, total)));
  uint64_t listLength = 0;
  bool sawEverything = true;
  for (size_t s = 0; s < kShardCount; ++s) {
    Shard& shard = shards_[s];
    MaybeLock lock(shard.mutex);
    listLength += shard.recency.size();
    if (shard.recency.size() > scanLimit) sawEverything = false;
    uint64_t seen = 0;
    for (auto it = shard.recency.rbegin(); it != shard.recency.rend() && seen < scanLimit; ++it, ++seen) {
      auto seq = shard.sequence.find(*it);
      candidates.push_back(Candidate{seq == shard.sequence.end() ? 0 : seq->second, s, *it});
    }
  }
  size_t keep = size_t(std::min<uint64_t>(candidates.size(), scanLimit));
  std::partial_sort(candidates.begin(), candidates.begin() + int64_t(keep), candidates.end(),
                    [](const Candidate& a, const Candidate& b) { return a.sequence < b.sequence; });

  uint64_t dropped = 0;
  uint64_t examined = 0;
  for (size_t i = 0; i < keep && dropped < toEvict; ++i) {
    const Candidate& candidate = candidates[i];
    Shard& shard = shards_[candidate.shard];
    MaybeLock lock(shard.mutex);
    ++examined;
    if (mayEvict(shard, candidate.id)) {
      shard.nodes.erase(candidate.id);
      forgetRecency(shard, candidate.id);
      forget_thread_node_state(candidate.id);
      ++dropped;
    } else if (shard.nodes.count(candidate.id)) {
      touch(shard, candidate.id);
    } else {
      forgetRecency(shard, candidate.id);
    }
  }
  if (dropped == 0 && sawEverything && listLength != 0 && examined >= listLength) nothingEvictable_ = true;
  return dropped;
}

void NodeCache::setLoader(Loader loader) {
  MaybeLock config(configMutex_);
  loader_ = std::move(loader);
}

void NodeCache::setEvictionFilter(EvictionFilter filter) {
  MaybeLock config(configMutex_);
  filter_ = std::move(filter);
}

uint64_t NodeCache::sequenceOf(const entity::NodeIdPtr& id) const {
  const Shard& shard = shards_[shardIndex(id)];
  MaybeLock lock(shard.mutex);
  auto it = shard.sequence.find(id);
  return it == shard.sequence.end() ? 0 : it->second;
}

}  // namespace dataproc
