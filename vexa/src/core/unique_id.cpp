#include "vexa/src/core/unique_id.h"

#include <atomic>

namespace vexa {

uint32_t UniqueID::Next() {
  static std::atomic<uint32_t> counter{1};
  uint32_t id;
  do {
    id = counter.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

}  // namespace vexa
