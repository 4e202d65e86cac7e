// Decodes a collaboration Message with and without a peer schema. Input: two bytes n (little
// endian), then n
// bytes of binary schema (when they parse, the message is decoded with it too), then the message.
#include <cstddef>
#include <cstdint>

#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Schema::MemoryPools* pools = new Schema::MemoryPools;
  (void)pools;
  if (size < 2) return 0;
  size_t schemaSize = data[0] | (size_t(data[1]) << 8);
  if (schemaSize + 2 > size) return 0;
  const uint8_t* schemaBytes = data + 2;
  const uint8_t* message = schemaBytes + schemaSize;
  size_t messageSize = size - 2 - schemaSize;
  {
    Schema::Message m;
    kiwi::ByteBuffer bb(message, messageSize);
    if (m.decode(bb, nullptr)) {
      kiwi::ByteBuffer out;
      m.encode(out);
    }
  }
  Schema::BinarySchema schema;
  kiwi::ByteBuffer sb(schemaBytes, schemaSize);
  if (schema.parse(sb)) {
    Schema::Message m;
    kiwi::ByteBuffer bb(message, messageSize);
    m.decode(bb, &schema);
    kiwi::ByteBuffer skip(message, messageSize);
    Schema::Message::skip(skip, &schema);
  }
  return 0;
}
