#include "vector/src/vector_mirror.h"

namespace vector {

Schema::VectorMirror to_schema_mirror(uint32_t choice) {
  return Schema::VectorMirror(choice == 3 ? 0 : choice);
}

}  // namespace vector
