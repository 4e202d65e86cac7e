#include "entity/src/utils/node_id.h"

#include "absl/container/inlined_vector.h"

namespace entity {

uint64_t chainedGuidHash(const Schema::GUID& guid, const NodeIdRecord* parent) {
  uint64_t h = parent ? parent->hash : 0;
  uint64_t a = uint32_t(guid.sessionNumber() + 0x9E3779B9u);
  h ^= (h << 6) + (h >> 2) + a;
  uint64_t b = uint32_t(guid.localNumber() + 0x9E3779B9u);
  h ^= (h << 6) + b + (h >> 2);
  return h;
}

NodeIdRegistry& NodeIdRegistry::instance() {
  static NodeIdRegistry registry;
  return registry;
}

NodeIdRegistry::~NodeIdRegistry() {
  for (const Slot& s : slots_) delete s.record;
}

const NodeIdRecord* NodeIdRegistry::intern(const Schema::GUID& guid, const NodeIdRecord* parent) {
  std::lock_guard lock(mutex_);
  return internUnlocked(guid, parent);
}

const NodeIdRecord* NodeIdRegistry::internPath(const Schema::GUID* guids, size_t count,
                                               const NodeIdRecord* parent) {
  std::lock_guard lock(mutex_);
  const NodeIdRecord* record = parent;
  for (size_t i = count; i-- > 0;) record = internUnlocked(guids[i], record);
  return record;
}

const NodeIdRecord* NodeIdRegistry::internUnlocked(const Schema::GUID& guid, const NodeIdRecord* parent) {
  const uint64_t hash = chainedGuidHash(guid, parent);
  Slot key{guid.sessionNumber(), guid.localNumber(), parent, hash, nullptr};
  auto it = slots_.find(key);
  if (it != slots_.end()) return it->record;
  const NodeIdRecord* unparented = parent ? internUnlocked(guid, nullptr) : nullptr;
  auto* record = new NodeIdRecord{guid, parent, hash, nullptr, nullptr};
  record->unparented = unparented ? unparented : record;
  record->root = parent ? parent->root : record;
  key.record = record;
  slots_.insert(key);
  return record;
}

const NodeIdRecord* NodeIdRegistry::withoutRoot(const NodeIdRecord* record) {
  if (!record || !record->parent) return nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = withoutRoot_.find(record);
    if (it != withoutRoot_.end()) return it->second;
  }
  // Records never change, so the chain is read without the lock.
  absl::InlinedVector<const NodeIdRecord*, 8> chain;
  for (const NodeIdRecord* r = record; r; r = r->parent) chain.push_back(r);
  const NodeIdRecord* result = nullptr;
  for (size_t i = chain.size() - 1; i-- > 0;) result = intern(chain[i]->guid, result);
  std::lock_guard lock(mutex_);
  return withoutRoot_.emplace(record, result).first->second;
}

NodeIdPtr node_id_from_guid_path(const std::vector<std::shared_ptr<Schema::GUID>>& guids) {
  if (guids.empty()) return nullptr;
  std::vector<Schema::GUID> list;
  list.reserve(guids.size());
  for (const auto& g : guids) {
    if (!g) return nullptr;
    list.push_back(*g);
  }
  return makeNodeIdHandle(NodeIdRegistry::instance().internPath(list, nullptr));
}

std::vector<Schema::GUID> guidPathOfParents(const NodeIdPtr& id) {
  std::vector<Schema::GUID> out;
  if (!id) return out;
  for (const NodeIdRecord* r = id->parent(); r; r = r->parent) out.push_back(r->guid);
  return out;
}

}  // namespace entity
