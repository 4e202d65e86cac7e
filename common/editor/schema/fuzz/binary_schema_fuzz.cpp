// Parses a peer schema and binds the compiled message names to it, then skips what follows as a
// node change field of every id the peer's NodeChange declares.
#include <cstddef>
#include <cstdint>

#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Schema::BinarySchema schema;
  kiwi::ByteBuffer bb(data, size);
  if (!schema.parse(bb)) return 0;
  uint64_t start = bb.readIndex();
  uint32_t index = schema.definitionIndex(Schema::NodeChange::kMessageIndex);
  if (index >= schema.definitions().size()) return 0;
  for (const auto& field : schema.definitions()[index].fields) {
    bb.setIndex(start);
    schema.skipNodeChangeField(bb, field.value);
  }
  return 0;
}
