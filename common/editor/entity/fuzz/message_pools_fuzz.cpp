// Decodes a collaboration Message (its node changes through the real entity pools) with and
// without a peer schema. Input: two bytes n (little endian), n bytes of binary schema, then the
// message.
#include <cstddef>
#include <cstdint>

#include "entity/src/pools/entity_pools.h"
#include "schema/fuzz/schema_prefixed_input.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool published = (entity::publishEntityPools(std::make_shared<entity::EntityPools>()), true);
  (void)published;
  SchemaPrefixedInput input;
  if (!splitSchemaPrefixed(data, size, input)) return 0;
  decodeMessageWithAndWithoutPeer(input);
  return 0;
}
