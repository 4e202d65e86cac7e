#pragma once

#include <memory>

#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace entity {

// Field 217 (variableConsumptionMap) alone of the getter through the published pools: its own
// entry only unless `inherited`; null when absent, unresolved or without pools. (The motion
// module's consumption map joins field 419 to it.)
std::shared_ptr<const Schema::VariableDataMap> variableConsumptionMapOf(
    const std::shared_ptr<const SharedPropertyGetter>& getter, bool inherited);

}  // namespace entity

namespace variable {

// The base map with the keyed entries of `overrides` applied by variable field: an entry with a
// variable replaces the base's entry of its key, one without removes it; entries without a key
// are skipped. Null when no entry remains.
std::shared_ptr<Schema::VariableDataMap> merge_consumption_map(
    const std::shared_ptr<const Schema::VariableDataMap>& base,
    const std::shared_ptr<const Schema::VariableDataMap>& overrides);
// The same for mode maps, keyed by variable set: an entry without a mode removes its set.
std::shared_ptr<Schema::VariableModeBySetMap> merge_mode_map(
    const std::shared_ptr<const Schema::VariableModeBySetMap>& base,
    const std::shared_ptr<const Schema::VariableModeBySetMap>& overrides);

}  // namespace variable

namespace motion {

// The node fields the map's entries bind, as far as they are among the fields an instance takes
// from its derived data only when a variable drives them.
entity::ProKeyBitSet variable_bound_fields(const std::shared_ptr<const Schema::VariableDataMap>& map);

}  // namespace motion
