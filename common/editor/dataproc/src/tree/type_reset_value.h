#pragma once

#include <cstdint>

namespace dataproc {

// The word that resets a field for a node type (0, or the field's interned empty value), or -1
// when the type has none.
int64_t type_reset_value_id(uint32_t nodeType, uint32_t field);

}  // namespace dataproc
