#include "entity/src/property/interned_values.h"

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/schema_values.h"

namespace entity {

void emit_interned_value(SharedProperty& property, const std::shared_ptr<Schema::Matrix>& matrix) {
  constexpr uint32_t kTransformField = 12;
  fix_transform(matrix);
  fix_transform_values(matrix);
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  property.set(kTransformField, pools ? pools->intern<Schema::Matrix>(kTransformField, matrix) : kNoId);
}

}  // namespace entity
