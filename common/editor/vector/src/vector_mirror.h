#pragma once

#include <cstdint>

#include "schema_gen/schema_fwd.h"

namespace vector {

// The handle mirroring a vertex stores (field 30) for a choice of the property panel: choices 0
// to 2 are stored as they are, choice 3 has no stored value of its own and is stored as 0.
Schema::VectorMirror to_schema_mirror(uint32_t choice);

}  // namespace vector
