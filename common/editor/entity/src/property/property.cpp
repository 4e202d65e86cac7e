#include "entity/src/property/property.h"

#include <sstream>
#include <stdexcept>

#include "absl/log/log.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/field_index.h"

namespace entity {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kGuidPathField = 82;
constexpr uint32_t kNameField = 5;

// Copies the fields of `wanted` that `source` finds into `into`, skipping those it holds.
void fillFrom(const SharedPropertyGetter& source, const ProKeyBitSet& wanted, SharedProperty& into) {
  wanted.forEach([&](uint32_t field) {
    uint32_t value;
    if (!into.hasField(field) && source.getInto(field, value)) into.set(field, value);
  });
}

}  // namespace

const NodeIdPtr& SharedPropertyGetter::nodeId() const {
  static const NodeIdPtr kNone;
  return kNone;
}

std::shared_ptr<const SharedPropertyGetter> SharedPropertyGetter::getterFor(uint32_t) const {
  return nullptr;
}

std::shared_ptr<SharedProperty> SharedPropertyGetter::ownProperty() const {
  return std::make_shared<SharedProperty>();
}

std::shared_ptr<SharedProperty> SharedPropertyGetter::clone() const {
  return extract(keys(true));
}

std::shared_ptr<SharedProperty> SharedPropertyGetter::extract(const ProKeyBitSet& wanted) const {
  auto out = std::make_shared<SharedProperty>();
  fillFrom(*this, wanted, *out);
  return out;
}

std::string SharedPropertyGetter::toDebugString() const {
  std::ostringstream os;
  os << static_cast<const void*>(this) << "\n    keys:";
  keys(false).forEach([&](uint32_t field) { os << FieldIndex(int32_t(field)) << ' '; });
  return os.str();
}

SharedProperty::~SharedProperty() {
  fieldGetters_.clear();
  fallback_.reset();
  keySetCache_.reset();
  nodeIdCache_.reset();
  reserved_.reset();
}

bool SharedProperty::getOwn(uint32_t field, uint32_t& out) const {
  std::optional<uint32_t> v = fieldValue(field);
  if (!v) return false;
  out = *v;
  return true;
}

bool SharedProperty::getInto(uint32_t field, uint32_t& out) const {
  if (getOwn(field, out)) return true;
  if (!fieldGetters_.empty()) {
    auto it = fieldGetters_.find(field);
    if (it != fieldGetters_.end()) return it->second && it->second->getInto(field, out);
  }
  return fallback_ && fallback_->getInto(field, out);
}

uint32_t SharedProperty::get(uint32_t field) const {
  uint32_t value = 0;
  return getInto(field, value) ? value : 0;
}

bool SharedProperty::has(uint32_t field, bool deep) const {
  if (hasField(field)) return true;
  if (!deep) return false;
  if (!fieldGetters_.empty()) {
    auto it = fieldGetters_.find(field);
    if (it != fieldGetters_.end()) return it->second && it->second->has(field, true);
  }
  return fallback_ && fallback_->has(field, true);
}

ProKeyBitSet SharedProperty::keys(bool deep) const {
  if (deep && keySetCache_) return *keySetCache_;
  ProKeyBitSet own;
  for (const Pair& p : fields()) own.add(p.field);
  if (!deep) return own;
  if (fallback_) {
    ProKeyBitSet answeredAlone;
    for (const auto& [field, getter] : fieldGetters_) {
      answeredAlone.add(field);
      if (getter && getter->has(field, true)) own.add(field);
    }
    fallback_->keys(true).forEach([&](uint32_t field) {
      if (!fieldGetters_.count(field)) own.add(field);
    });
  }
  keySetCache_ = std::make_unique<ProKeyBitSet>(own);
  return own;
}

const NodeIdPtr& SharedProperty::nodeId() const {
  if (!nodeIdCache_) {
    nodeIdCache_ = makeNodeId(*this);
    if (!nodeIdCache_) LOG(INFO) << "create node id failed";
  }
  return nodeIdCache_;
}

std::shared_ptr<const SharedPropertyGetter> SharedProperty::getterFor(uint32_t field) const {
  auto it = fieldGetters_.find(field);
  return it != fieldGetters_.end() ? it->second : fallback_;
}

std::shared_ptr<SharedProperty> SharedProperty::ownProperty() const {
  auto out = std::make_shared<SharedProperty>();
  for (const Pair& p : fields()) out->storeFieldValue(p.field, p.value);
  return out;
}

std::shared_ptr<SharedProperty> SharedProperty::clone() const {
  std::shared_ptr<SharedProperty> out = ownProperty();
  if (fallback_ || !fieldGetters_.empty()) fillFrom(*this, keys(true), *out);
  out->dropKeyCache();
  return out;
}

void SharedProperty::setFallback(std::shared_ptr<const SharedPropertyGetter> getter) {
  fallback_ = std::move(getter);
  dropKeyCache();
}

void SharedProperty::setGetterFor(const ProKeyBitSet& fields,
                                  const std::shared_ptr<const SharedPropertyGetter>& getter) {
  fields.forEach([&](uint32_t field) { fieldGetters_[field] = getter; });
  dropKeyCache();
}

void SharedProperty::clearGetters() {
  fieldGetters_.clear();
  dropKeyCache();
}

void SharedProperty::merge(const std::shared_ptr<const SharedPropertyGetter>& source, bool deep) {
  if (!source) return;
  source->keys(deep).forEach([&](uint32_t field) {
    uint32_t value;
    // Through the store's set, so a pending cell of the field cannot later overwrite the value.
    if (source->getInto(field, value)) NodeChange::set(field, value);
  });
  if (source->has(kGuidField, deep) || source->has(kGuidPathField, deep)) nodeIdCache_.reset();
  dropKeyCache();
}

void SharedProperty::assign(const std::shared_ptr<const SharedPropertyGetter>& source) {
  if (source.get() == static_cast<const SharedPropertyGetter*>(this)) return;
  NodeChange::clear();
  merge(source, false);
}

void SharedProperty::set(uint32_t field, uint32_t value) {
  if (field == kGuidField || field == kGuidPathField) nodeIdCache_.reset();
  NodeChange::set(field, value);
  dropKeyCache();
}

void SharedProperty::erase(uint32_t field) {
  if (field == kGuidField || field == kGuidPathField) nodeIdCache_.reset();
  NodeChange::erase(field);
  dropKeyCache();
}

void SharedProperty::clear() {
  NodeChange::clear();
  dropKeyCache();
}

void SharedProperty::setGuid(const NodeIdPtr& id) {
  if (!id) throw std::runtime_error("id can't be null");
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  auto guid = std::make_shared<Schema::GUID>(id->guid());
  set(kGuidField, pools ? pools->internGuid(kGuidField, guid) : kNoId);
  if (id->parent()) {
    uint32_t pathId = kNoId;
    if (pools) {
      std::vector<std::shared_ptr<Schema::GUID>> links;
      for (const Schema::GUID& g : guidPathOfParents(id)) links.push_back(std::make_shared<Schema::GUID>(g));
      auto path = std::make_shared<Schema::GUIDPath>();
      path->set_nodeIds(links);
      pathId = pools->intern(kGuidPathField, path);
    }
    set(kGuidPathField, pathId);
  } else {
    erase(kGuidPathField);
  }
  nodeIdCache_ = id;
}

bool SharedProperty::isEmpty() const {
  return fields().empty() && !fallback_ && fieldGetters_.empty();
}

std::set<std::string> SharedProperty::keyNames(bool deep) const {
  std::set<std::string> names;
  keys(deep).forEach([&](uint32_t field) { names.insert(FieldIndex(int32_t(field))); });
  return names;
}

NodeIdPtr makeNodeId(const SharedPropertyGetter& getter) {
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  auto guidOf = [&]() -> const Schema::GUID* {
    uint32_t id;
    if (!pools || !getter.getInto(kGuidField, id)) return nullptr;
    auto pool = pools->typedPoolForField<Schema::GUID>(kGuidField);
    return pool ? pool->get(id) : nullptr;
  };
  uint32_t pathId;
  if (pools && getter.getInto(kGuidPathField, pathId)) {
    auto pathPool = pools->typedPoolForField<Schema::GUIDPath>(kGuidPathField);
    const Schema::GUIDPath* path = pathPool ? pathPool->get(pathId) : nullptr;
    if (path) {
      const Schema::GUID* own = guidOf();
      if (!own) return nullptr;
      std::vector<Schema::GUID> chain{*own};
      if (const auto* links = path->nodeIds()) {
        for (const auto& link : *links) {
          if (!link) return nullptr;
          chain.push_back(*link);
        }
      }
      return makeNodeIdHandle(NodeIdRegistry::instance().internPath(chain, nullptr));
    }
  }
  const Schema::GUID* own = guidOf();
  return own ? makeNodeIdHandle(NodeIdRegistry::instance().intern(*own, nullptr)) : nullptr;
}

void set_node_name(SharedProperty& property, std::string name) {
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  uint32_t id = pools ? pools->intern(kNameField, std::make_shared<std::string>(std::move(name))) : kNoId;
  property.set(kNameField, id);
}

bool isKeySetEmpty(const SharedPropertyGetter& getter) {
  return getter.keys(true).empty();
}

}  // namespace entity
