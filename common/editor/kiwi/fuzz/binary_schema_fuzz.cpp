// Parses arbitrary bytes as a binary schema, then skips the rest of the input as one value of every
// field the schema declares.
#include <cstddef>
#include <cstdint>

#include "kiwi/src/binary_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kiwi::ByteBuffer bb(data, size);
  kiwi::BinarySchema schema;
  if (!schema.parse(bb)) return 0;
  uint64_t start = bb.readIndex();
  for (const auto& def : schema.definitions()) {
    for (const auto& field : def.fields) {
      bb.setIndex(start);
      schema.skipField(bb, field);
    }
  }
  return 0;
}
