// Decodes a collaboration Message with and without a peer schema. Input: two bytes n (little
// endian), then n bytes of binary schema (when they parse, the message is decoded with it too),
// then the message.
#include <cstddef>
#include <cstdint>

#include "schema/fuzz/schema_prefixed_input.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Schema::MemoryPools* pools = new Schema::MemoryPools;
  (void)pools;
  SchemaPrefixedInput input;
  if (!splitSchemaPrefixed(data, size, input)) return 0;
  decodeMessageWithAndWithoutPeer(input);
  return 0;
}
