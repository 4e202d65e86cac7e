#include "entity/src/property/property_chain_keeper.h"

#include <sstream>

#include "entity/src/property/field_index.h"
#include "entity/src/utils/node_id_convert.h"
#include "entity/src/utils/property.h"

namespace entity {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kGuidPathField = 82;
constexpr uint32_t kOverrideLevelField = 383;

const ProKeyBitSet& levelCopyExcluded() {
  static const ProKeyBitSet keys{kGuidField, kTypeField, kGuidPathField, kOverrideLevelField};
  return keys;
}
const ProKeyBitSet& levelEraseKept() {
  static const ProKeyBitSet keys{kGuidField, kGuidPathField, kOverrideLevelField};
  return keys;
}

}  // namespace

uint32_t PropertyChainKeeper::get(uint32_t field) const {
  uint32_t value = 0;
  return getInto(field, value) ? value : 0;
}

bool PropertyChainKeeper::getOwn(uint32_t field, uint32_t& out) const {
  for (const auto& [level, set] : levels_) {
    if (set && set->getOwn(field, out)) return true;
  }
  return false;
}

bool PropertyChainKeeper::getInto(uint32_t field, uint32_t& out) const {
  if (getOwn(field, out)) return true;
  if (!sources_.empty()) {
    auto it = sources_.find(field);
    if (it != sources_.end()) return it->second && it->second->getInto(field, out);
  }
  return fallback_ && fallback_->getInto(field, out);
}

bool PropertyChainKeeper::has(uint32_t field, bool deep) const {
  for (const auto& [level, set] : levels_) {
    if (set && set->has(field, false)) return true;
  }
  if (!deep) return false;
  if (!sources_.empty()) {
    auto it = sources_.find(field);
    if (it != sources_.end()) return it->second && it->second->has(field, true);
  }
  return fallback_ && fallback_->has(field, true);
}

ProKeyBitSet PropertyChainKeeper::keys(bool deep) const {
  auto base = levels_.find(0);
  if (base == levels_.end() || !base->second) return {};
  if (deep && cachedKeys_) return *cachedKeys_;
  ProKeyBitSet keys;
  for (const auto& [level, set] : levels_) {
    if (set) keys |= set->keys(false);
  }
  if (!deep) return keys;
  if (fallback_) {
    fallback_->keys(true).forEach([&](uint32_t field) {
      if (!sources_.count(field)) keys.add(field);
    });
  }
  for (const auto& [field, source] : sources_) {
    if (source && source->has(field, true)) keys.add(field);
  }
  cachedKeys_ = std::make_unique<ProKeyBitSet>(keys);
  return keys;
}

const NodeIdPtr& PropertyChainKeeper::nodeId() const {
  static const NodeIdPtr kNone;
  return kNone;
}

std::shared_ptr<const SharedPropertyGetter> PropertyChainKeeper::getterFor(uint32_t field) const {
  auto it = sources_.find(field);
  return it != sources_.end() ? it->second : fallback_;
}

std::string PropertyChainKeeper::toDebugString() const {
  std::ostringstream os;
  os << "PropertyChainKeeper::description begin << ";
  for (const auto& [level, set] : levels_) {
    os << "\nlevel " << int(level) << ':';
    if (set) set->keys(false).forEach([&](uint32_t field) { os << ' ' << FieldIndex(int32_t(field)); });
  }
  os << " << ";
  return os.str();
}

std::vector<std::shared_ptr<SharedProperty>> PropertyChainKeeper::levels() const {
  std::vector<std::shared_ptr<SharedProperty>> out;
  out.reserve(levels_.size());
  for (const auto& [level, set] : levels_) out.push_back(set);
  return out;
}

std::shared_ptr<PropertyChainKeeper> PropertyChainKeeper::cloneChain() const {
  auto copy = std::make_shared<PropertyChainKeeper>(id_);
  copy->fallback_ = fallback_;
  copy->sources_ = sources_;
  for (const auto& [level, set] : levels_) copy->levels_[level] = set ? set->clone() : nullptr;
  return copy;
}

void PropertyChainKeeper::putLevel(const SharedPropertyGetter& layer, uint8_t level) {
  std::shared_ptr<SharedProperty>& slot = levels_[level];
  if (!slot) {
    slot = std::make_shared<SharedProperty>();
    if (level != 0) slot->set(kOverrideLevelField, level);
  }
  copy_own_fields_except(layer, *slot, levelCopyExcluded());
  ProKeyBitSet erased = layer.keys(false);
  for (auto it = levels_.upper_bound(level); it != levels_.end(); ++it) {
    if (!it->second) continue;
    erased.forEach([&](uint32_t field) {
      if (!levelEraseKept().test(field)) it->second->erase(field);
    });
  }
}

void PropertyChainKeeper::setLevel(const std::shared_ptr<const SharedPropertyGetter>& layer, uint8_t level) {
  if (layer) putLevel(*layer, level);
  dropCachedKeys();
}

void PropertyChainKeeper::mergeLevels(const std::shared_ptr<const PropertyChainKeeper>& other,
                                      uint8_t offset) {
  if (!other) return;
  // A copy of the other's levels: merging a keeper into itself must not see its own writes.
  const std::vector<std::pair<uint8_t, std::shared_ptr<SharedProperty>>> levels(other->levels_.begin(),
                                                                                other->levels_.end());
  for (const auto& [level, set] : levels) {
    if (set) putLevel(*set, uint8_t(level + offset));
    dropCachedKeys();
  }
}

template <class Fn>
void PropertyChainKeeper::forLevelsFrom(uint32_t from, Fn&& fn) {
  for (auto it = levels_.lower_bound(uint8_t(from)); it != levels_.end(); ++it) {
    if (it->second) fn(*it->second);
  }
}

void PropertyChainKeeper::eraseFields(const ProKeyBitSet& mask, uint32_t from) {
  forLevelsFrom(from, [&](SharedProperty& set) { mask.forEach([&](uint32_t field) { set.erase(field); }); });
  dropCachedKeys();
}

void PropertyChainKeeper::retainFields(const ProKeyBitSet& mask, uint32_t from) {
  forLevelsFrom(from, [&](SharedProperty& set) {
    set.keys(false).forEach([&](uint32_t field) {
      if (!mask.test(field)) set.erase(field);
    });
  });
  dropCachedKeys();
}

void PropertyChainKeeper::dropLevelsFrom(uint32_t from) {
  for (auto it = levels_.lower_bound(uint8_t(from)); it != levels_.end();) {
    if (it->first == 0) {
      if (it->second) it->second->clear();
      ++it;
    } else {
      it = levels_.erase(it);
    }
  }
  dropCachedKeys();
}

std::shared_ptr<SharedProperty>& PropertyChainKeeper::baseLevel() {
  std::shared_ptr<SharedProperty>& slot = levels_[0];
  if (!slot) slot = std::make_shared<SharedProperty>();
  return slot;
}

void PropertyChainKeeper::setFallback(std::shared_ptr<const SharedPropertyGetter> fallback) {
  fallback_ = std::move(fallback);
  dropCachedKeys();
}

void PropertyChainKeeper::setFieldSource(uint32_t field, std::shared_ptr<const SharedPropertyGetter> source) {
  sources_[field] = std::move(source);
  dropCachedKeys();
}

void copy_own_fields_except(const SharedPropertyGetter& source, SharedProperty& destination,
                            const ProKeyBitSet& mask) {
  source.keys(false).forEach([&](uint32_t field) {
    uint32_t value;
    if (!mask.test(field) && source.getOwn(field, value)) destination.set(field, value);
  });
}

bool hasNoOwnFields(const SharedPropertyGetter& getter) {
  return getter.keys(false).empty();
}

std::vector<std::shared_ptr<PropertyMap>> flatten_chain_keepers(
    const NodeIdMap<std::shared_ptr<PropertyChainKeeper>>& keepers) {
  std::vector<std::shared_ptr<PropertyMap>> out;
  for (const auto& [id, keeper] : keepers) {
    if (!keeper || !keeper->keeperId()) continue;
    std::shared_ptr<Schema::GUIDPath> path = node_id_to_guid_path(*keeper->keeperId());
    for (const std::shared_ptr<SharedProperty>& level : keeper->levels()) {
      auto map = std::make_shared<PropertyMap>();
      copy_fields(level, map, false);
      if (path) setFieldAny(*map, kGuidPathField, path);
      out.push_back(std::move(map));
    }
  }
  return out;
}

}  // namespace entity
