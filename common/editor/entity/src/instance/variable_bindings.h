#pragma once

#include <memory>

#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace motion {

// Field 217 (variableConsumptionMap) of the getter through the published pools: its own entry
// only unless `inherited`; null when absent, unresolved or without pools.
std::shared_ptr<const Schema::VariableDataMap> get_variable_consumption_map(
    const std::shared_ptr<const entity::SharedPropertyGetter>& getter, bool inherited);
// The node fields the map's entries bind, as far as they are among the fields an instance takes
// from its derived data only when a variable drives them.
entity::ProKeyBitSet variable_bound_fields(const std::shared_ptr<const Schema::VariableDataMap>& map);

}  // namespace motion
