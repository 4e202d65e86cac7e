#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {

// The id of one decoded value in the pool of its field: types with nested pooled values have
// those interned first (their ids written into the value), others are interned whole.
// kNoPoolId for an empty value or a field without pool.
template <class T>
uint32_t internObject(entity::EntityPools& pools, uint32_t fieldNumber, const std::shared_ptr<T>& value) {
  if constexpr (std::is_same_v<T, Schema::GUID>) {
    return pools.internGuid(fieldNumber, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return pools.intern(fieldNumber, value);
  } else if constexpr (T::kPoolVisitsFields) {
    return pools.internConverted(fieldNumber, value);
  } else {
    return pools.intern(fieldNumber, value);
  }
}

// The id of a decoded list: each element's id in the field's pool, the ids as one array of the
// array pool. An empty list, or one without pool, is the empty array.
template <class T>
uint32_t internArray(entity::EntityPools& pools, uint32_t fieldNumber,
                     const std::vector<std::shared_ptr<T>>& values) {
  return pools.internIdArray(fieldNumber, values);
}

// A paint's id through the build's paint memo, keyed by the paint as this system encodes it.
uint32_t internPaintMemoized(const std::shared_ptr<Schema::Paint>& paint, uint32_t fieldNumber,
                             entity::EntityPools& pools, PaintMemo& memo);
// The id of a nested node change's fields in the property-map pool; kNoPoolId when the list is
// empty or there is no such pool.
uint32_t internNodeFields(entity::EntityPools& pools, const entity::FieldList& fields);
// Moves past a nested node change whose length the scan measured.
bool skipNodeChangeBytes(kiwi::ByteBuffer& reader, uint32_t byteLength);
// Moves past a nested node change by its schema.
bool skipNodeChange(kiwi::ByteBuffer& reader, const Schema::BinarySchema* schema);

}  // namespace dataproc
