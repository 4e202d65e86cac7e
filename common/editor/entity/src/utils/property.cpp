#include "entity/src/utils/property.h"

#include "entity/src/pools/entity_pools.h"

namespace entity {
namespace {

constexpr uint32_t kGuidPathField = 82;
constexpr uint32_t kSortPositionField = 78;

bool copiedByClone(uint32_t field) {
  return field != 1 && field != 2;
}

void copyOwnFields(const Schema::NodeChange& source, Schema::NodeChange& destination) {
  for (const auto& p : source.fields()) {
    if (copiedByClone(p.field)) destination.set(p.field, p.value);
  }
}

}  // namespace

std::shared_ptr<const Schema::GUIDPath> getPooledGuidPath(
    const std::shared_ptr<const Schema::NodeChange>& map) {
  if (!map) return nullptr;
  if (std::shared_ptr<EntityPools> pools = globalEntityPools()) {
    if (std::optional<uint32_t> id = map->fieldValue(kGuidPathField)) {
      if (auto pool = pools->typedPoolForField<Schema::GUIDPath>(kGuidPathField)) {
        if (const Schema::GUIDPath* path = pool->get(*id)) {
          return std::shared_ptr<const Schema::GUIDPath>(pool, path);
        }
      }
    }
  }
  std::any value = map->getAny(kGuidPathField);
  if (auto* p = std::any_cast<std::shared_ptr<const Schema::GUIDPath>>(&value)) return *p;
  if (auto* p = std::any_cast<std::shared_ptr<Schema::GUIDPath>>(&value)) return *p;
  return nullptr;
}

std::string pooledFieldText(const SharedPropertyGetter* getter, uint32_t field) {
  uint32_t id;
  if (!getter || !getter->getInto(field, id)) return {};
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return {};
  auto pool = pools->typedPoolForField<std::string>(field);
  const std::string* text = pool ? pool->get(id) : nullptr;
  return text ? *text : std::string();
}

std::string getSortPositionText(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  return pooledFieldText(getter.get(), kSortPositionField);
}

Decimal sortPositionOf(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  std::string text =
      getter && getter->has(kSortPositionField, true) ? getSortPositionText(getter) : std::string(1, '"');
  return Decimal(std::move(text));
}

void copy_shared_property_fields(const std::shared_ptr<const Schema::NodeChange>& source,
                                 const std::shared_ptr<SharedProperty>& destination) {
  if (source && destination) copyOwnFields(*source, *destination);
}

std::shared_ptr<SharedProperty> clone_shared_property(
    const std::shared_ptr<const Schema::NodeChange>& source) {
  auto out = std::make_shared<SharedProperty>();
  if (source) copyOwnFields(*source, *out);
  return out;
}

std::vector<std::shared_ptr<SharedProperty>> clone_shared_properties(
    const std::vector<std::shared_ptr<const Schema::NodeChange>>& sources) {
  std::vector<std::shared_ptr<SharedProperty>> out;
  out.reserve(sources.size());
  for (const auto& source : sources) out.push_back(clone_shared_property(source));
  return out;
}

void copy_fields(const std::shared_ptr<const SharedPropertyGetter>& source,
                 const std::shared_ptr<Schema::NodeChange>& destination, bool inherited) {
  if (!source || !destination) return;
  source->keys(inherited).forEach([&](uint32_t field) {
    if (field != 1 && source->has(field, inherited)) destination->set(field, source->get(field));
  });
}

std::vector<std::shared_ptr<Schema::NodeChange>> to_property_maps(
    const std::vector<std::shared_ptr<const SharedPropertyGetter>>& sources) {
  std::vector<std::shared_ptr<Schema::NodeChange>> out;
  out.reserve(sources.size());
  for (const auto& source : sources) {
    auto map = std::make_shared<Schema::NodeChange>();
    copy_fields(source, map, true);
    out.push_back(std::move(map));
  }
  return out;
}

void copy_masked_fields(const std::shared_ptr<const SharedPropertyGetter>& source,
                        const std::shared_ptr<Schema::NodeChange>& destination, const ProKeyBitSet& mask) {
  if (!source || !destination) return;
  mask.forEach([&](uint32_t field) {
    if (source->has(field, true)) destination->set(field, source->get(field));
  });
}

ProKeyBitSet copyable_field_keys(const std::shared_ptr<const Schema::NodeChange>& map) {
  ProKeyBitSet keys;
  if (!map) return keys;
  for (const auto& p : map->fields()) {
    if (copiedByClone(p.field)) keys.add(p.field);
  }
  return keys;
}

}  // namespace entity
