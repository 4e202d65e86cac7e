#pragma once

#include <cstdint>

namespace vexa {

class UniqueID {
 public:
  // Process-wide id from an atomic counter starting at 1; never 0, even after wrapping.
  // Safe from any thread.
  static uint32_t Next();
};

}  // namespace vexa
