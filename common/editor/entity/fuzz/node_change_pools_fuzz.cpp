// Decodes a node change with its values going through the real entity pools, re-encodes what
// decoded, and checks that the re-encoding decodes and encodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool published = (entity::publishEntityPools(std::make_shared<entity::EntityPools>()), true);
  (void)published;
  Schema::NodeChange change;
  kiwi::ByteBuffer bb(data, size);
  if (change.decode(bb, nullptr)) {
    kiwi::ByteBuffer out;
    if (change.encode(out)) {
      Schema::NodeChange again;
      kiwi::ByteBuffer in(out.data(), out.size());
      if (!again.decode(in, nullptr)) __builtin_trap();
      kiwi::ByteBuffer second;
      again.encode(second);
      if (second.size() != out.size() || std::memcmp(second.data(), out.data(), out.size()) != 0)
        __builtin_trap();
    }
  }
  return 0;
}
