#include "entity/src/instance/variable_bindings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/pools/entity_pools.h"

namespace entity {

std::shared_ptr<const Schema::VariableDataMap> variableConsumptionMapOf(
    const std::shared_ptr<const SharedPropertyGetter>& getter, bool inherited) {
  constexpr uint32_t kVariableConsumptionMapField = 217;
  if (!getter) return nullptr;
  uint32_t id;
  if (!(inherited ? getter->getInto(kVariableConsumptionMapField, id)
                  : getter->getOwn(kVariableConsumptionMapField, id))) {
    return nullptr;
  }
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return nullptr;
  std::any value = pools->resolveAny(kVariableConsumptionMapField, id);
  if (auto* map = std::any_cast<std::shared_ptr<const Schema::VariableDataMap>>(&value)) return *map;
  return nullptr;
}

}  // namespace entity

namespace variable {
namespace {

// Entries in first-seen key order; an override replaces in place or removes.
template <class Map, class Entry, class KeyOf, class Keep>
std::shared_ptr<Map> mergeEntries(const std::shared_ptr<const Map>& base,
                                  const std::shared_ptr<const Map>& overrides, KeyOf keyOf, Keep keep) {
  std::vector<std::pair<std::string, std::shared_ptr<Entry>>> merged;
  auto apply = [&](const std::shared_ptr<const Map>& map, bool overriding) {
    if (!map || !map->entries()) return;
    for (const auto& entry : *map->entries()) {
      std::string key;
      if (!entry || !keyOf(*entry, key)) continue;
      auto at = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == key; });
      if (overriding && !keep(*entry)) {
        if (at != merged.end()) merged.erase(at);
      } else if (at != merged.end()) {
        if (overriding) at->second = entry;
      } else {
        merged.emplace_back(key, entry);
      }
    }
  };
  apply(base, false);
  apply(overrides, true);
  if (merged.empty()) return nullptr;
  std::vector<std::shared_ptr<Entry>> entries;
  entries.reserve(merged.size());
  for (auto& [key, entry] : merged) entries.push_back(entry);
  auto out = std::make_shared<Map>();
  out->set_entries(entries);
  return out;
}

}  // namespace

std::shared_ptr<Schema::VariableDataMap> merge_consumption_map(
    const std::shared_ptr<const Schema::VariableDataMap>& base,
    const std::shared_ptr<const Schema::VariableDataMap>& overrides) {
  return mergeEntries<Schema::VariableDataMap, Schema::VariableDataMapEntry>(
      base, overrides,
      [](const Schema::VariableDataMapEntry& e, std::string& key) {
        if (!e.variableField()) return false;
        key = std::to_string(uint32_t(*e.variableField()));
        return true;
      },
      [](const Schema::VariableDataMapEntry& e) { return e.value() != nullptr; });
}

std::shared_ptr<Schema::VariableModeBySetMap> merge_mode_map(
    const std::shared_ptr<const Schema::VariableModeBySetMap>& base,
    const std::shared_ptr<const Schema::VariableModeBySetMap>& overrides) {
  return mergeEntries<Schema::VariableModeBySetMap, Schema::VariableModeBySetMapEntry>(
      base, overrides,
      [](const Schema::VariableModeBySetMapEntry& e, std::string& key) {
        auto set = e.variableSetId();
        if (!set) return false;
        if (auto guid = set->guid()) {
          key = "g" + std::to_string(guid->sessionNumber()) + ":" + std::to_string(guid->localNumber());
          return true;
        }
        auto asset = set->assetRef();
        if (!asset || !asset->assetKey()) return false;
        key = "a" + *asset->assetKey() + "\n" + (asset->version() ? *asset->version() : std::string());
        return true;
      },
      [](const Schema::VariableModeBySetMapEntry& e) { return e.modeId() != nullptr; });
}

}  // namespace variable

namespace motion {
namespace {

// The node field a variable field writes; 0 for fields without one.
uint32_t nodeFieldOf(uint32_t variableField) {
  switch (variableField) {
    case 1:
      return 26;  // corner radius
    case 4:
      return 15;  // stroke weight
    case 5:
      return 59;  // stack spacing
    case 6:
      return 60;  // horizontal padding
    case 7:
      return 61;  // vertical padding
    case 8:
      return 67;  // right padding
    case 9:
      return 68;  // bottom padding
    case 14:
      return 32;  // corner radii, one per corner
    case 15:
      return 33;
    case 16:
      return 34;
    case 17:
      return 35;
    case 18:
      return 95;  // border weights, one per side
    case 19:
      return 96;
    case 20:
      return 97;
    case 21:
      return 98;
    case 23:
      return 73;  // counter spacing
    case 24:
      return 236;  // min width and height
    case 26:
      return 236;
    case 25:
      return 237;  // max width and height
    case 27:
      return 237;
    case 32:
      return 45;  // font size
    case 34:
      return 46;  // letter spacing
    case 36:
      return 47;  // line height
    default:
      return 0;
  }
}

}  // namespace

entity::ProKeyBitSet variable_bound_fields(const std::shared_ptr<const Schema::VariableDataMap>& map) {
  entity::ProKeyBitSet fields;
  if (!map || !map->entries()) return fields;
  const entity::ProKeyBitSet& boundOnly = entity::InstanceSubNodeStore::variableBoundOnlyKeys();
  for (const auto& entry : *map->entries()) {
    if (!entry || !entry->variableField()) continue;
    const uint32_t field = nodeFieldOf(uint32_t(*entry->variableField()));
    if (field && boundOnly.test(field)) fields.add(field);
  }
  return fields;
}

}  // namespace motion
