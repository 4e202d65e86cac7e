#pragma once

// The input layout of the fuzz targets that decode with and without a peer schema: two bytes n
// (little endian), n bytes of binary schema, then the bytes to decode. Points into the input.

#include <cstddef>
#include <cstdint>

#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

struct SchemaPrefixedInput {
  const uint8_t* schema = nullptr;
  size_t schemaSize = 0;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
};

// False when the input is too short for its own length prefix.
inline bool splitSchemaPrefixed(const uint8_t* data, size_t size, SchemaPrefixedInput& out) {
  if (size < 2) return false;
  size_t schemaSize = data[0] | (size_t(data[1]) << 8);
  if (schemaSize + 2 > size) return false;
  out.schema = data + 2;
  out.schemaSize = schemaSize;
  out.body = out.schema + schemaSize;
  out.bodySize = size - 2 - schemaSize;
  return true;
}

// Runs `check(body, bodySize, schema)` without a peer schema, then with the input's binary schema
// when it carries one that parses.
template <class Check>
void checkWithAndWithoutPeer(const SchemaPrefixedInput& input, Check check) {
  check(input.body, input.bodySize, nullptr);
  if (input.schemaSize == 0) return;
  Schema::BinarySchema schema;
  kiwi::ByteBuffer sb(input.schema, input.schemaSize);
  if (schema.parse(sb)) check(input.body, input.bodySize, &schema);
}

// Decodes the body as a Message and encodes it again, then, when the input's binary schema
// parses, decodes and skips it with that peer schema. Node-change values go through whatever
// value pools the caller has installed.
inline void decodeMessageWithAndWithoutPeer(const SchemaPrefixedInput& input) {
  {
    Schema::Message m;
    kiwi::ByteBuffer bb(input.body, input.bodySize);
    if (m.decode(bb, nullptr)) {
      kiwi::ByteBuffer out;
      m.encode(out);
    }
  }
  Schema::BinarySchema schema;
  kiwi::ByteBuffer sb(input.schema, input.schemaSize);
  if (schema.parse(sb)) {
    Schema::Message m;
    kiwi::ByteBuffer bb(input.body, input.bodySize);
    m.decode(bb, &schema);
    kiwi::ByteBuffer skip(input.body, input.bodySize);
    Schema::Message::skip(skip, &schema);
  }
}
