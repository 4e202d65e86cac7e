#include "entity/src/instance/instance_sub_node_store.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "entity/src/instance/variable_bindings.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/locking_required.h"
#include "entity/src/utils/property.h"

namespace entity {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kPhaseField = 2;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kGuidPathField = 82;
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kDerivedDataField = 126;
constexpr uint32_t kOverrideLevelField = 383;
constexpr uint32_t kInstanceType = 16;

int32_t threadId() {
  thread_local const int32_t id = int32_t(syscall(SYS_gettid));
  return id;
}

// The store's reader/writer lock, held only when the document asks for locking.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(std::shared_mutex& m) : lock_(m, std::defer_lock) {
    if (dataproc::lockingRequired()) lock_.lock();
  }
  std::unique_lock<std::shared_mutex>& lock() { return lock_; }

 private:
  std::unique_lock<std::shared_mutex> lock_;
};
class SharedHold {
 public:
  explicit SharedHold(std::shared_mutex& m) : lock_(m, std::defer_lock) {
    if (dataproc::lockingRequired()) lock_.lock();
  }

 private:
  std::shared_lock<std::shared_mutex> lock_;
};

Schema::GUID zeroGuid() {
  return makeGuid(0, 0);
}

}  // namespace

const ProKeyBitSet& InstanceSubNodeStore::neverDerivedKeys() {
  static const ProKeyBitSet keys{4,   5,   86, 163, 3,   1,   82,  128, 31,  125, 124,
                                 130, 126, 55, 145, 387, 386, 119, 80,  122, 398, 70};
  return keys;
}

const ProKeyBitSet& InstanceSubNodeStore::variableBoundOnlyKeys() {
  static const ProKeyBitSet keys{15, 89, 95, 96, 97, 98, 26, 32, 33,  34,  35, 45,
                                 46, 47, 60, 61, 67, 68, 59, 73, 236, 237, 24};
  return keys;
}

InstanceSubNodeStore::InstanceSubNodeStore(Owner* owner) : owner_(owner) {}

InstanceSubNodeStore::~InstanceSubNodeStore() {
  detachAllChildren();
}

void InstanceSubNodeStore::markDirty() {
  std::lock_guard hold(rebuildMutex_);
  dirty_ = true;
  ++generation_;
}

void InstanceSubNodeStore::forgetDerivedDataId() {
  ExclusiveHold hold(lock_);
  derivedDataId_ = kNoId;
}

void InstanceSubNodeStore::requestRecalculation() {
  ExclusiveHold hold(lock_);
  recalcRequested_ = true;
}

bool InstanceSubNodeStore::recalculationRequested() const {
  SharedHold hold(lock_);
  return recalcRequested_;
}

NodeIdMap<std::shared_ptr<PropertyChainKeeper>> InstanceSubNodeStore::keepers() const {
  SharedHold hold(lock_);
  return keepers_;
}

void InstanceSubNodeStore::ensureCurrent() {
  const int32_t self = threadId();
  uint64_t started;
  {
    std::unique_lock hold(rebuildMutex_);
    // A rebuild on this thread is in progress and the caller is inside it.
    if (rebuildThread_ == self) return;
    rebuildDone_.wait(hold, [&] { return !rebuilding_; });
    if (!dirty_ || !owner_) return;
    rebuilding_ = true;
    rebuildThread_ = self;
    started = generation_;
  }
  auto finish = [&](bool completed) {
    {
      std::lock_guard hold(rebuildMutex_);
      if (completed && generation_ == started) dirty_ = false;
      rebuilding_ = false;
      rebuildThread_ = 0;
    }
    rebuildDone_.notify_all();
  };
  try {
    std::shared_ptr<SharedProperty> slice = componentSlice(owner_->propertyHolder());
    const bool scaled = owner_->hasScale();
    {
      ExclusiveHold hold(lock_);
      if (slice) index(*slice, !scaled);
    }
  } catch (...) {
    finish(false);
    throw;
  }
  finish(true);
}

void InstanceSubNodeStore::index(const SharedProperty& slice, bool withScale) {
  recalcRequested_ = false;
  indexOverrides(slice);
  indexDerivedData(slice);
  if (withScale) applyScale(&slice);
}

std::shared_ptr<SharedProperty> InstanceSubNodeStore::componentSlice(
    const std::shared_ptr<const SharedPropertyGetter>& getter) {
  if (!getter) return nullptr;
  auto slice = std::make_shared<SharedProperty>();
  for (uint32_t field : {kComponentDataField, kDerivedDataField}) {
    uint32_t id;
    if (getter->getInto(field, id)) slice->set(field, id);
  }
  return slice;
}

Schema::GUID InstanceSubNodeStore::instanceGuidOrZero() const {
  std::shared_ptr<Schema::GUID> guid = owner_ ? owner_->headGuid() : nullptr;
  return guid ? *guid : zeroGuid();
}

void InstanceSubNodeStore::indexOverrides(const SharedProperty& slice) {
  if (!owner_) return;
  NodeIdPtr own = owner_->sourceNodeId();
  if (!own) return;
  if (own->record() && own->parent()) return;  // an instance inside another instance
  uint32_t id;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!slice.has(kComponentDataField, true) || !slice.getInto(kComponentDataField, id) || !pools) return;
  std::any value = pools->resolveAny(kComponentDataField, id);
  auto* data = std::any_cast<std::shared_ptr<const Schema::ComponentData>>(&value);
  if (!data || !*data) return;
  const auto* overrides = (*data)->overrides();
  if (!overrides) return;
  const Schema::GUID instance = instanceGuidOrZero();
  for (auto& [key, keeper] : keepers_) {
    if (keeper) keeper->dropLevelsFrom(0);
  }
  for (const std::shared_ptr<Schema::NodeChange>& change : *overrides) {
    std::shared_ptr<const Schema::GUIDPath> path = getPooledGuidPath(change);
    if (!path || !path->nodeIds()) continue;
    auto layer = std::make_shared<SharedProperty>();
    copy_shared_property_fields(change, layer);
    std::vector<std::shared_ptr<Schema::GUID>> guids{std::make_shared<Schema::GUID>(instance)};
    guids.insert(guids.end(), path->nodeIds()->begin(), path->nodeIds()->end());
    NodeIdPtr key = node_id_from_guid_path(guids);
    if (!key) continue;
    std::shared_ptr<PropertyChainKeeper>& keeper = keepers_[key];
    if (!keeper) keeper = std::make_shared<PropertyChainKeeper>(key);
    uint32_t level = 0;
    layer->getOwn(kOverrideLevelField, level);
    keeper->setLevel(layer, uint8_t(level));
  }
}

void InstanceSubNodeStore::indexDerivedData(const SharedProperty& slice) {
  if (!slice.has(kDerivedDataField, true)) return;
  const uint32_t arrayId = slice.get(kDerivedDataField);
  if (arrayId == derivedDataId_) return;
  derivedDataId_ = arrayId;
  const Schema::GUID instance = instanceGuidOrZero();
  for (auto& [key, derived] : derived_) {
    if (derived) derived->clear();
  }
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools || arrayId == kNoId) return;
  const ArrayPool::Entry* entry = pools->arrayPool().entry(arrayId);
  const auto& mapPool = pools->propertyMapPool();
  if (!entry || entry->count == 0 || !mapPool) return;
  const ProKeyBitSet& never = neverDerivedKeys();
  const ProKeyBitSet& boundOnly = variableBoundOnlyKeys();
  for (uint32_t i = 0; i < entry->count; ++i) {
    const PropertyMapEntries* map = mapPool->get(entry->words[i]);
    if (!map) continue;
    const std::pair<uint32_t, uint32_t>* pathEntry = nullptr;
    for (const auto& pair : *map) {
      if (pair.first == kGuidPathField) {
        pathEntry = &pair;
        break;
      }
    }
    if (!pathEntry) continue;
    std::any value = pools->resolveAny(kGuidPathField, pathEntry->second);
    auto* path = std::any_cast<std::shared_ptr<const Schema::GUIDPath>>(&value);
    if (!path || !*path || !(*path)->nodeIds()) continue;
    std::vector<std::shared_ptr<Schema::GUID>> guids{std::make_shared<Schema::GUID>(instance)};
    guids.insert(guids.end(), (*path)->nodeIds()->begin(), (*path)->nodeIds()->end());
    NodeIdPtr key = node_id_from_guid_path(guids);
    if (!key) continue;
    std::shared_ptr<DerivedProperty>& derived = derived_[key];
    if (!derived) derived = std::make_shared<DerivedProperty>();
    const ProKeyBitSet bound = boundFields(key);
    for (const auto& [field, word] : *map) {
      if (field == kGuidField || field == kPhaseField) continue;
      if (ProKeyBitSet::bitOf(field) >= 0) {
        if (never.test(field)) continue;
        if (boundOnly.test(field) && !bound.test(field)) continue;
      }
      derived->set(field, word);
    }
    derived->setGuid(key);
  }
}

ProKeyBitSet InstanceSubNodeStore::boundFields(const NodeIdPtr& key) const {
  auto it = keepers_.find(key);
  if (it == keepers_.end() || !it->second) return {};
  return motion::variable_bound_fields(variableConsumptionMapOf(it->second, false));
}

void InstanceSubNodeStore::applyScale(const SharedProperty* slice) {
  if (!owner_) return;
  if (!slice || !slice->has(kComponentDataField, true)) {
    owner_->setScale(1.0f);
    return;
  }
  uint32_t id;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!slice->getInto(kComponentDataField, id) || !pools) return;
  std::any value = pools->resolveAny(kComponentDataField, id);
  auto* data = std::any_cast<std::shared_ptr<const Schema::ComponentData>>(&value);
  if (data && *data && (*data)->scaleFactor()) owner_->setScale(*(*data)->scaleFactor());
}

NodeIdPtr InstanceSubNodeStore::fullIdWith(const std::shared_ptr<Schema::GUID>& guid,
                                           const NodeIdPtr& path) const {
  const NodeIdRecord* link = path ? path->record() : nullptr;
  const NodeIdRecord* next = link && !isNullGuid(link->guid) ? link : nullptr;
  const Schema::GUID head = guid ? *guid : zeroGuid();
  return makeNodeIdHandle(NodeIdRegistry::instance().intern(head, next));
}

NodeIdPtr InstanceSubNodeStore::fullIdCaching(const NodeIdPtr& path) {
  if (!instanceGuid_ && owner_) instanceGuid_ = owner_->headGuid();
  const NodeIdRecord* link = path ? path->record() : nullptr;
  if (!instanceGuid_) return fullIdWith(nullptr, path);
  if (link) {
    auto it = fullIds_.find(link);
    if (it != fullIds_.end()) return it->second;
  }
  NodeIdPtr id = fullIdWith(instanceGuid_, path);
  if (link) fullIds_.emplace(link, id);
  return id;
}

NodeIdPtr InstanceSubNodeStore::fullIdReadOnly(const NodeIdPtr& path) const {
  std::shared_ptr<Schema::GUID> guid = instanceGuid_;
  if (!guid && owner_) guid = owner_->headGuid();
  const NodeIdRecord* link = path ? path->record() : nullptr;
  if (guid && link) {
    auto it = fullIds_.find(link);
    if (it != fullIds_.end()) return it->second;
  }
  return fullIdWith(guid, path);
}

NodeIdPtr InstanceSubNodeStore::topPath() const {
  if (overrideKeyId_) return overrideKeyId_;
  if (!owner_) return nullptr;
  if (const auto* node = dynamic_cast<const BaseNodeMixin*>(owner_)) {
    if (node->inheritFrom()) return node->inheritFrom();
  }
  return owner_->sourceNodeId();
}

std::shared_ptr<PropertyChainKeeper> InstanceSubNodeStore::topKeeper() {
  ensureCurrent();
  ExclusiveHold hold(lock_);
  NodeIdPtr top = topPath();
  if (!top) return nullptr;
  NodeIdPtr key = fullIdCaching(top);
  std::shared_ptr<PropertyChainKeeper>& keeper = keepers_[key];
  if (!keeper) keeper = std::make_shared<PropertyChainKeeper>(key);
  uint32_t type;
  if (owner_ && !keeper->getOwn(kTypeField, type)) {
    std::shared_ptr<SharedProperty>& base = keeper->baseLevel();
    if (NodeIdPtr own = owner_->sourceNodeId()) base->setGuid(own);
    base->set(kTypeField, kInstanceType);
  }
  return keeper;
}

std::shared_ptr<PropertyChainKeeper> InstanceSubNodeStore::findTopKeeper() const {
  SharedHold hold(lock_);
  NodeIdPtr top = topPath();
  if (!top) return nullptr;
  auto it = keepers_.find(fullIdReadOnly(top));
  return it != keepers_.end() ? it->second : nullptr;
}

std::shared_ptr<DerivedProperty> InstanceSubNodeStore::derivedAt(const NodeIdPtr& key) {
  std::shared_ptr<DerivedProperty>& derived = derived_[key];
  if (!derived) {
    derived = std::make_shared<DerivedProperty>();
    if (key) derived->setGuid(key);
  }
  return derived;
}

std::shared_ptr<DerivedProperty> InstanceSubNodeStore::topDerived() {
  ensureCurrent();
  ExclusiveHold hold(lock_);
  NodeIdPtr top = topPath();
  if (!top) return nullptr;
  std::shared_ptr<DerivedProperty> derived = derivedAt(fullIdCaching(top));
  NodeIdPtr own = owner_ ? owner_->sourceNodeId() : nullptr;
  if (own) {
    const NodeIdPtr& current = derived->nodeId();
    if (!current || current->record() != own->record()) derived->setGuid(own);
  }
  return derived;
}

std::shared_ptr<DerivedProperty> InstanceSubNodeStore::findTopDerived() const {
  SharedHold hold(lock_);
  NodeIdPtr top = topPath();
  if (!top) return nullptr;
  auto it = derived_.find(fullIdReadOnly(top));
  return it != derived_.end() ? it->second : nullptr;
}

std::shared_ptr<PropertyChainKeeper> InstanceSubNodeStore::keeperFor(const NodeIdPtr& path) {
  ensureCurrent();
  ExclusiveHold hold(lock_);
  NodeIdPtr key = fullIdCaching(path);
  std::shared_ptr<PropertyChainKeeper>& keeper = keepers_[key];
  if (!keeper) keeper = std::make_shared<PropertyChainKeeper>(key);
  return keeper;
}

std::shared_ptr<DerivedProperty> InstanceSubNodeStore::derivedFor(const NodeIdPtr& path) {
  ensureCurrent();
  ExclusiveHold hold(lock_);
  return derivedAt(fullIdCaching(path));
}

void InstanceSubNodeStore::rebuildFrom(const std::shared_ptr<const SharedPropertyGetter>& getter,
                                       bool withScale) {
  std::shared_ptr<SharedProperty> slice = componentSlice(getter);
  ExclusiveHold hold(lock_);
  if (slice) index(*slice, withScale);
}

void InstanceSubNodeStore::clear() {
  ExclusiveHold hold(lock_);
  keepers_.clear();
  derived_.clear();
  detachAllChildren();
  derivedDataId_ = kNoId;
  recalcRequested_ = false;
  syncTokens_.clear();
}

void InstanceSubNodeStore::copyFrom(const InstanceSubNodeStore& source) {
  NodeIdMap<std::shared_ptr<PropertyChainKeeper>> keepers;
  NodeIdMap<std::shared_ptr<DerivedProperty>> derived;
  uint32_t derivedDataId;
  {
    SharedHold hold(source.lock_);
    for (const auto& [key, keeper] : source.keepers_) {
      if (keeper) keepers.emplace(key, keeper->cloneChain());
    }
    for (const auto& [key, value] : source.derived_) {
      if (value) derived.emplace(key, value->clone());
    }
    derivedDataId = source.derivedDataId_;
  }
  {
    ExclusiveHold hold(lock_);
    keepers_.swap(keepers);
    derived_.swap(derived);
    detachAllChildren();
    syncTokens_.clear();
    derivedDataId_ = derivedDataId;
    recalcRequested_ = false;
  }
  std::lock_guard hold(rebuildMutex_);
  dirty_ = false;
  ++generation_;
}

NodeIdPtr InstanceSubNodeStore::overrideKeyId() const {
  SharedHold hold(lock_);
  return overrideKeyId_;
}

void InstanceSubNodeStore::setOverrideKeyId(NodeIdPtr id) {
  ExclusiveHold hold(lock_);
  overrideKeyId_ = std::move(id);
}

void InstanceSubNodeStore::detachChild(const std::shared_ptr<BaseNodeMixin>& child) {
  if (!child || !child->committedProperty()) return;
  if (const NodeIdPtr& id = child->committedProperty()->nodeId()) dataproc::PropertyViewCache::invalidate(id);
}

void InstanceSubNodeStore::detachAllChildren() {
  for (const auto& [key, child] : children_) detachChild(child);
  children_.clear();
}

std::shared_ptr<BaseNodeMixin> InstanceSubNodeStore::findChild(const NodeIdPtr& path) const {
  SharedHold hold(lock_);
  auto it = children_.find(fullIdReadOnly(path));
  return it != children_.end() ? it->second : nullptr;
}

InstanceSubNodeStore::ChildAndToken InstanceSubNodeStore::findChildAndToken(const NodeIdPtr& path) const {
  SharedHold hold(lock_);
  ChildAndToken out;
  auto it = children_.find(fullIdReadOnly(path));
  if (it != children_.end()) out.child = it->second;
  if (const NodeIdRecord* link = path ? path->record() : nullptr) {
    auto token = syncTokens_.find(link);
    if (token != syncTokens_.end()) out.token = token->second;
  }
  return out;
}

const void* InstanceSubNodeStore::syncToken(const NodeIdPtr& path) const {
  SharedHold hold(lock_);
  const NodeIdRecord* link = path ? path->record() : nullptr;
  if (!link) return nullptr;
  auto it = syncTokens_.find(link);
  return it != syncTokens_.end() ? it->second : nullptr;
}

void InstanceSubNodeStore::forgetSyncToken(const NodeIdPtr& path) {
  ExclusiveHold hold(lock_);
  if (const NodeIdRecord* link = path ? path->record() : nullptr) syncTokens_.erase(link);
}

void InstanceSubNodeStore::removeChildUnlocked(const NodeIdPtr& path) {
  auto it = children_.find(fullIdCaching(path));
  if (it != children_.end()) {
    detachChild(it->second);
    children_.erase(it);
  }
  if (const NodeIdRecord* link = path ? path->record() : nullptr) syncTokens_.erase(link);
}

void InstanceSubNodeStore::removeChild(const NodeIdPtr& path) {
  ExclusiveHold hold(lock_);
  removeChildUnlocked(path);
}

std::shared_ptr<BaseNodeMixin> InstanceSubNodeStore::findChildUnlocked(const NodeIdPtr& path) {
  auto it = children_.find(fullIdCaching(path));
  return it != children_.end() ? it->second : nullptr;
}

std::shared_ptr<BaseNodeMixin> InstanceSubNodeStore::childOrBuild(const NodeIdPtr& path,
                                                                  const ChildBuilder& builder,
                                                                  bool* created) {
  if (created) *created = false;
  NodeIdPtr key;
  {
    SharedHold hold(lock_);
    key = fullIdReadOnly(path);
    auto it = children_.find(key);
    if (it != children_.end() && it->second) return it->second;
  }
  if (!builder) return nullptr;
  std::shared_ptr<BaseNodeMixin> built = builder(key);
  ExclusiveHold hold(lock_);
  std::shared_ptr<BaseNodeMixin>& slot = children_[key];
  if (slot) return slot;
  if (!built) {
    children_.erase(key);
    return nullptr;
  }
  slot = built;
  if (created) {
    *created = true;
    if (const NodeIdRecord* link = path ? path->record() : nullptr) syncClaims_[link] = threadId();
  }
  return built;
}

std::shared_ptr<BaseNodeMixin> InstanceSubNodeStore::replaceChild(const NodeIdPtr& path,
                                                                  const BaseNodeMixin* expected,
                                                                  std::shared_ptr<BaseNodeMixin> replacement,
                                                                  bool* replaced) {
  if (replaced) *replaced = false;
  ExclusiveHold hold(lock_);
  std::shared_ptr<BaseNodeMixin> current = findChildUnlocked(path);
  if (current && current.get() != expected) return current;
  removeChildUnlocked(path);
  if (!replacement) return nullptr;
  children_[fullIdCaching(path)] = replacement;
  if (replaced) *replaced = true;
  return replacement;
}

bool InstanceSubNodeStore::claimSync(const NodeIdPtr& path, const void* token) {
  ExclusiveHold hold(lock_);
  const NodeIdRecord* link = path ? path->record() : nullptr;
  if (!link) return false;
  const int32_t self = threadId();
  for (;;) {
    auto stored = syncTokens_.find(link);
    if ((stored != syncTokens_.end() ? stored->second : nullptr) == token) return false;
    auto claim = syncClaims_.find(link);
    if (claim == syncClaims_.end()) {
      syncClaims_.emplace(link, self);
      return true;
    }
    if (claim->second == self) return false;
    if (hold.lock().owns_lock()) {
      // The wait releases the store's lock only once it is registered: no publish is missed.
      syncClaimed_.wait(hold.lock());
    } else {
      std::unique_lock own(syncClaimedMutex_);
      syncClaimed_.wait(own);
    }
  }
}

void InstanceSubNodeStore::publishSync(const NodeIdPtr& path, const void* token) {
  {
    ExclusiveHold hold(lock_);
    if (const NodeIdRecord* link = path ? path->record() : nullptr) {
      syncTokens_[link] = token;
      syncClaims_.erase(link);
    }
  }
  std::lock_guard own(syncClaimedMutex_);
  syncClaimed_.notify_all();
}

}  // namespace entity
