#pragma once

#include <memory>

#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace entity {

// Writes the transform as field 12 of a pending property set: the matrix repaired (NaN
// translation to 0, a NaN in the linear part resets it to identity), interned in the pool of field
// 12; 0xFFFFFFFF without pools.
void emit_interned_value(SharedProperty& property, const std::shared_ptr<Schema::Matrix>& matrix);

}  // namespace entity
