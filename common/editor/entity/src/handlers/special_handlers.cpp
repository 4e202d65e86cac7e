#include <any>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/handlers/handler_factories.h"

namespace entity {

ConvertHandler makeStringConvertHandler(const std::shared_ptr<EntityPool<std::string>>& pool) {
  return [pool](const std::any& value) -> uint32_t {
    if (!value.has_value()) return kNoId;
    if (const auto* s = std::any_cast<std::string>(&value)) return pool->intern(*s);
    if (const auto* m = std::any_cast<std::shared_ptr<std::string>>(&value))
      return *m ? pool->intern(**m) : kNoId;
    if (const auto* c = std::any_cast<std::shared_ptr<const std::string>>(&value))
      return *c ? pool->intern(**c) : kNoId;
    return kNoId;
  };
}

RestoreHandler makeStringRestoreHandler(const std::shared_ptr<EntityPool<std::string>>& pool) {
  return [pool](uint32_t id) -> std::any {
    const std::string* s = pool->get(id);
    if (!s) return {};
    return std::string(*s);
  };
}

ConvertHandler makeNodeChangeArrayConvertHandler(ArrayPool& arrays, const EntityPools* registry) {
  ArrayPool* ap = &arrays;
  return [ap, registry](const std::any& value) -> uint32_t {
    auto run = [&](const auto& changes) -> uint32_t {
      std::vector<uint32_t> ids;
      ids.reserve(changes.size());
      for (const auto& change : changes) {
        if (!change || !registry) continue;
        const auto& entries = change->fields();  // flushes the change's cells first
        if (entries.empty()) continue;
        PropertyMapEntries map;
        map.reserve(entries.size());
        for (const auto& e : entries) map.emplace_back(e.field, e.value);
        const auto& pool = registry->propertyMapPool();
        ids.push_back(pool ? pool->intern(map) : kNoId);
      }
      // A present list with nothing to store is the empty list, not an absent field: dropping it
      // would lose the field on the next encode.
      if (ids.empty()) return ap->emptyArrayId();
      return ap->intern(ids.data(), uint32_t(ids.size()));
    };
    if (const auto* m = std::any_cast<std::vector<std::shared_ptr<Schema::NodeChange>>>(&value))
      return run(*m);
    if (const auto* c = std::any_cast<std::vector<std::shared_ptr<const Schema::NodeChange>>>(&value))
      return run(*c);
    return kNoId;
  };
}

RestoreHandler makePropertyMapArrayRestoreHandler(const EntityPools* registry, ArrayPool& arrays) {
  const ArrayPool* ap = &arrays;
  return [registry, ap](uint32_t id) -> std::any {
    std::vector<std::shared_ptr<Schema::NodeChange>> out;
    const ArrayPool::Entry* e = id == kNoId ? nullptr : ap->entry(id);
    if (!e || e->count == 0 || !registry) return out;
    const auto& pool = registry->propertyMapPool();
    out.reserve(e->count);
    for (uint32_t i = 0; i < e->count; ++i) {  // a 32-bit counter, like the count
      const PropertyMapEntries* map = pool ? pool->get(e->words[i]) : nullptr;
      if (!map) continue;
      auto change = std::make_shared<Schema::NodeChange>();
      for (const auto& [field, v] : *map) change->setRaw(field, v);
      out.push_back(std::move(change));
    }
    return out;
  };
}

}  // namespace entity
