// Decodes a node change with the values going through in-memory pools, re-encodes what decoded,
// and skips the same bytes.
#include <cstddef>
#include <cstdint>

#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Schema::MemoryPools* pools = new Schema::MemoryPools;
  (void)pools;
  Schema::NodeChange change;
  kiwi::ByteBuffer bb(data, size);
  if (change.decode(bb, nullptr)) {
    kiwi::ByteBuffer out;
    change.encode(out);
  }
  kiwi::ByteBuffer skip(data, size);
  Schema::NodeChange::skip(skip, nullptr);
  return 0;
}
