#include "motion/src/variable_consumption.h"

#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

namespace motion {
namespace {

constexpr uint32_t kVariableConsumptionField = 217;
constexpr uint32_t kParameterConsumptionField = 419;

std::shared_ptr<const Schema::VariableDataMap> mapOf(const entity::SharedPropertyGetter& properties,
                                                     const entity::EntityPools& pools, uint32_t field,
                                                     bool inherited) {
  uint32_t word;
  if (!properties.has(field, inherited) || !properties.getInto(field, word)) return nullptr;
  auto pool = pools.typedPoolForField<Schema::VariableDataMap>(field);
  const Schema::VariableDataMap* value = pool ? pool->get(word) : nullptr;
  return value ? std::shared_ptr<const Schema::VariableDataMap>(pool, value) : nullptr;
}

}  // namespace

std::shared_ptr<const Schema::VariableDataMap> get_variable_consumption_map(
    const std::shared_ptr<const entity::SharedPropertyGetter>& properties, bool inherited) {
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  if (!properties || !pools) return nullptr;
  auto variables = mapOf(*properties, *pools, kVariableConsumptionField, inherited);
  auto parameters = mapOf(*properties, *pools, kParameterConsumptionField, inherited);
  if (!variables || !parameters) return variables ? variables : parameters;
  std::vector<std::shared_ptr<Schema::VariableDataMapEntry>> entries;
  for (const auto* map : {variables.get(), parameters.get()}) {
    if (const auto* list = map->entries()) entries.insert(entries.end(), list->begin(), list->end());
  }
  auto combined = std::make_shared<Schema::VariableDataMap>();
  combined->set_entries(entries);
  return combined;
}

}  // namespace motion
