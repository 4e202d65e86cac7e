#pragma once

#include <memory>

#include "entity/src/property/property.h"
#include "schema_gen/schema_fwd.h"

namespace motion {

// The consumption map of a property set: its variableConsumptionMap (217) and
// parameterConsumptionMap (419), presence asked with `inherited`, resolved through the published
// pools; one map holding the entries of 217 followed by those of 419. Null when the set is null,
// has neither field, no pools are published or neither resolves.
std::shared_ptr<const Schema::VariableDataMap> get_variable_consumption_map(
    const std::shared_ptr<const entity::SharedPropertyGetter>& properties, bool inherited);

}  // namespace motion
