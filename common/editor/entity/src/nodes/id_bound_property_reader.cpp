#include "entity/src/nodes/id_bound_property_reader.h"

#include <vector>

#include "entity/src/pools/entity_pools.h"

namespace entity {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kGuidPathField = 82;

bool isIdField(uint32_t field) {
  return field == kGuidField || field == kGuidPathField;
}

}  // namespace

uint32_t IdBoundPropertyReader::get(uint32_t field) const {
  if (isIdField(field)) {
    std::shared_ptr<EntityPools> pools = globalEntityPools();
    if (!pools) return 0;
    if (!id_ || !id_->record()) return kNoId;
    if (field == kGuidField)
      return pools->internGuid(kGuidField, std::make_shared<Schema::GUID>(id_->guid()));
    std::vector<Schema::GUID> chain = guidPathOfParents(id_);
    if (chain.empty()) return kNoId;
    std::vector<std::shared_ptr<Schema::GUID>> links;
    links.reserve(chain.size());
    for (const Schema::GUID& g : chain) links.push_back(std::make_shared<Schema::GUID>(g));
    auto path = std::make_shared<Schema::GUIDPath>();
    path->set_nodeIds(links);
    return pools->intern(kGuidPathField, path);
  }
  const SharedPropertyGetter* source = sourceOf(field);
  return source ? source->get(field) : 0;
}

bool IdBoundPropertyReader::has(uint32_t field, bool deep) const {
  if (isIdField(field)) return true;
  const SharedPropertyGetter* source = sourceOf(field);
  return source && source->has(field, deep);
}

bool IdBoundPropertyReader::getInto(uint32_t field, uint32_t& out) const {
  if (isIdField(field)) {
    out = get(field);
    return true;
  }
  const SharedPropertyGetter* source = sourceOf(field);
  return source && source->getInto(field, out);
}

ProKeyBitSet IdBoundPropertyReader::keys(bool deep) const {
  ProKeyBitSet out = parent_ ? parent_->keys(deep) : ProKeyBitSet();
  out.add(kGuidField);
  out.add(kGuidPathField);
  return out;
}

bool IdBoundPropertyReader::getOwn(uint32_t field, uint32_t& out) const {
  if (!isIdField(field)) return false;
  out = get(field);
  return true;
}

std::shared_ptr<const SharedPropertyGetter> IdBoundPropertyReader::getterFor(uint32_t field) const {
  auto it = providers_.find(field);
  return it != providers_.end() ? it->second : parent_;
}

std::shared_ptr<SharedProperty> IdBoundPropertyReader::clone() const {
  return cloneFields(keys(true));
}

std::shared_ptr<SharedProperty> IdBoundPropertyReader::cloneFields(const ProKeyBitSet& mask) const {
  auto out = std::make_shared<SharedProperty>();
  mask.forEach([&](uint32_t field) {
    uint32_t word;
    if (getInto(field, word)) out->set(field, word);
  });
  out->setGuid(id_);
  return out;
}

void IdBoundPropertyReader::setProvider(const ProKeyBitSet& mask,
                                        const std::shared_ptr<const SharedPropertyGetter>& provider) {
  mask.forEach([&](uint32_t field) { providers_[field] = provider; });
}

const SharedPropertyGetter* IdBoundPropertyReader::sourceOf(uint32_t field) const {
  if (!providers_.empty()) {
    auto it = providers_.find(field);
    if (it != providers_.end()) return it->second.get();
  }
  return parent_.get();
}

}  // namespace entity
