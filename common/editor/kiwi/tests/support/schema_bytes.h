#pragma once

// Builds the bytes of a binary schema by hand, for tests that parse one: kiwi's own and those of
// the schemas generated on top of it.

#include <cstdint>
#include <vector>

#include "kiwi/src/byte_buffer.h"

namespace kiwi::test_support {

struct FieldSpec {
  const char* name;
  int32_t type;    // BinarySchema::kType* or the index of a definition
  uint32_t value;  // a message field's id or an enum member's value; ignored in a struct
  bool isArray = false;
};

struct DefinitionSpec {
  const char* name;
  uint8_t kind;  // 0 enum, 1 struct, 2 message
  std::vector<FieldSpec> fields;
};

// The encoded schema holding `definitions` in their order.
inline std::vector<uint8_t> schemaBytes(const std::vector<DefinitionSpec>& definitions) {
  ByteBuffer bb;
  bb.writeVarUint(uint32_t(definitions.size()));
  for (const auto& d : definitions) {
    bb.writeString(d.name);
    bb.writeByte(d.kind);
    bb.writeVarUint(uint32_t(d.fields.size()));
    for (const auto& f : d.fields) {
      bb.writeString(f.name);
      bb.writeVarInt(f.type);
      bb.writeByte(f.isArray ? 1 : 0);
      bb.writeVarUint(f.value);
    }
  }
  return {bb.data(), bb.data() + bb.size()};
}

}  // namespace kiwi::test_support
