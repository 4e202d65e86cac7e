#pragma once

// Helpers shared by the codec tests of the document, bridge and test schemas: encode to bytes,
// decode from bytes, and build a peer's binary schema from a short description.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kiwi/tests/support/schema_bytes.h"
#include "schema_gen/schema.h"

namespace Schema {

using Bytes = std::vector<uint8_t>;

// The bytes `value.encode` writes; flags a test failure when its result is not `expectOk`.
template <class T>
Bytes encoded(const T& value, bool expectOk = true) {
  kiwi::ByteBuffer bb;
  EXPECT_EQ(value.encode(bb), expectOk);
  return {bb.data(), bb.data() + bb.size()};
}

template <class T>
bool decodeInto(T& value, const Bytes& bytes, const BinarySchema* schema = nullptr) {
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  return value.decode(bb, schema);
}

// A value decoded without a peer schema; flags a test failure when the decode fails.
template <class T>
T decoded(const Bytes& bytes) {
  T value;
  EXPECT_TRUE(decodeInto(value, bytes));
  return value;
}

// Appends the text and its terminating NUL, as the wire carries a string.
inline void appendText(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// A peer's field: name, type (kiwi::BinarySchema::kType* or the index of a definition of the
// peer), the field id of a message (ignored in a struct) and whether it is an array.
using PeerField = kiwi::test_support::FieldSpec;
// A peer's definition: name, kind (0 enum, 1 struct, 2 message) and fields.
using PeerDefinition = kiwi::test_support::DefinitionSpec;

// The peer's binary schema holding `definitions` in their order; flags a test failure and returns
// null when it does not parse.
inline std::unique_ptr<BinarySchema> peerSchema(const std::vector<PeerDefinition>& definitions) {
  Bytes bytes = kiwi::test_support::schemaBytes(definitions);
  auto schema = std::make_unique<BinarySchema>();
  kiwi::ByteBuffer in(bytes.data(), bytes.size());
  bool parsed = schema->parse(in);
  EXPECT_TRUE(parsed);
  if (!parsed) return nullptr;
  return schema;
}

}  // namespace Schema
