#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/position/decimal.h"
#include "entity/src/property/property.h"
#include "schema/src/node_change.h"

namespace entity {

// A field's value through the published pools: setFieldAny stores its word (an empty value
// erases the field; without pools nothing changes), getFieldAny gives it back (empty when the
// field, the pools or the field's restore handler is missing).
inline void setFieldAny(Schema::NodeChange& map, uint32_t field, std::any value) {
  map.setAny(field, value);
}
inline std::any getFieldAny(const Schema::NodeChange& map, uint32_t field) {
  return map.getAny(field);
}

// The text of a string field straight from its pool; empty when absent, without pools or
// unresolved.
std::string pooledFieldText(const SharedPropertyGetter* getter, uint32_t field);

// Field 82 straight from its pool; null for a null map or a missing or unresolved field.
std::shared_ptr<const Schema::GUIDPath> getPooledGuidPath(
    const std::shared_ptr<const Schema::NodeChange>& map);
// The text of field 78, empty when absent or unresolved.
std::string getSortPositionText(const std::shared_ptr<const SharedPropertyGetter>& getter);
// The sort key of field 78 of a getter; '"' (digit 2) when it lacks the field.
Decimal sortPositionOf(const std::shared_ptr<const SharedPropertyGetter>& getter);
// The sort key of a style or variable record, whose property() gives its getter.
template <class Record>
Decimal getSortPosition(const Record& record) {
  return sortPositionOf(record.property());
}

// Copies of property sets. None clears its destination: fields the source supplies replace
// the destination's, the others stay.
// Every own field but 1 (guid) and 2 (phase).
void copy_shared_property_fields(const std::shared_ptr<const Schema::NodeChange>& source,
                                 const std::shared_ptr<SharedProperty>& destination);
std::shared_ptr<SharedProperty> clone_shared_property(
    const std::shared_ptr<const Schema::NodeChange>& source);
std::vector<std::shared_ptr<SharedProperty>> clone_shared_properties(
    const std::vector<std::shared_ptr<const Schema::NodeChange>>& sources);
// Every field of source->keys(inherited) but 1.
void copy_fields(const std::shared_ptr<const SharedPropertyGetter>& source,
                 const std::shared_ptr<Schema::NodeChange>& destination, bool inherited);
inline void copy_effective_fields(const std::shared_ptr<const SharedPropertyGetter>& source,
                                  const std::shared_ptr<Schema::NodeChange>& destination) {
  copy_fields(source, destination, true);
}
std::vector<std::shared_ptr<Schema::NodeChange>> to_property_maps(
    const std::vector<std::shared_ptr<const SharedPropertyGetter>>& sources);
// Every field of `mask` the source has, inherited ones included.
void copy_masked_fields(const std::shared_ptr<const SharedPropertyGetter>& source,
                        const std::shared_ptr<Schema::NodeChange>& destination, const ProKeyBitSet& mask);
// The own fields but 1 and 2.
ProKeyBitSet copyable_field_keys(const std::shared_ptr<const Schema::NodeChange>& map);

}  // namespace entity
