#include "kiwi/src/binary_schema.h"

#include <gtest/gtest.h>

#include <vector>

#include "kiwi/tests/support/schema_bytes.h"

namespace kiwi {
namespace {

using test_support::schemaBytes;
using D = test_support::DefinitionSpec;

bool parse(BinarySchema& schema, const std::vector<uint8_t>& bytes) {
  ByteBuffer bb(bytes.data(), bytes.size());
  return schema.parse(bb);
}

const std::vector<D> kSample = {
    {"E", 0, {{"A", 0, 0}, {"B", 0, 1}}},
    {"S", 1, {{"x", -5, 0}, {"e", 0, 0}}},
    {"M",
     2,
     {{"s", -6, 1}, {"list", 2, 2, true}, {"st", 1, 3}, {"big", -8, 4}, {"flags", -1, 5, true}, {"e", 0, 6}}},
};

TEST(BinarySchemaTest, ParseAndFind) {
  BinarySchema schema;
  ASSERT_TRUE(parse(schema, schemaBytes(kSample)));
  ASSERT_EQ(schema.definitions().size(), 3u);
  EXPECT_EQ(schema.definitions()[2].fields[1].isArray, true);
  uint32_t index = 0;
  EXPECT_TRUE(schema.findDefinition("M", index));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(schema.findDefinition("m", index));
  EXPECT_EQ(index, BinarySchema::kNoIndex);

  const uint8_t empty[] = {0x00};
  ByteBuffer bb(empty, 1);
  EXPECT_TRUE(schema.parse(bb));
  EXPECT_TRUE(schema.definitions().empty());
  EXPECT_FALSE(schema.findDefinition("M", index));
}

TEST(BinarySchemaTest, ParseRejects) {
  std::vector<std::vector<D>> bad = {
      {{"X", 3, {}}},
      {{"X", 2, {{"f", -9, 1}}}},
      {{"X", 2, {{"f", 1, 1}}}},
      {{"S", 1, {{"self", 0, 0}}}},
      {{"A", 1, {{"b", 1, 0}}}, {"B", 1, {{"a", 0, 0, true}}}},
  };
  for (const auto& defs : bad) {
    BinarySchema schema;
    EXPECT_FALSE(parse(schema, schemaBytes(defs))) << defs[0].name;
  }
  auto truncated = schemaBytes(kSample);
  truncated.pop_back();
  BinarySchema schema;
  EXPECT_FALSE(parse(schema, truncated));
  // Trailing bytes after the last definition are ignored.
  auto trailing = schemaBytes(kSample);
  trailing.push_back(0x55);
  EXPECT_TRUE(parse(schema, trailing));
  // A count far beyond the input is refused before anything is allocated.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  ByteBuffer bb(huge, sizeof huge);
  EXPECT_FALSE(schema.parse(bb));
}

TEST(BinarySchemaTest, SkipField) {
  BinarySchema schema;
  ASSERT_TRUE(parse(schema, schemaBytes(kSample)));
  const auto& m = schema.definitions()[2];
  struct Case {
    size_t field;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t consumed;
  } cases[] = {
      {0, {'h', 'i', 0, 9}, true, 3},
      {0, {'h', 'i'}, false, 2},
      {1, {0x00, 0x77}, true, 1},
      // One nested message holding field 1 ("a") then the terminator.
      {1, {0x01, 0x01, 'a', 0, 0x00}, true, 5},
      {1, {0x01, 0x09, 0x00}, false, 2},
      {2, {0x7F, 0x00, 0x00, 0x00, 0x05}, true, 5},
      {3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 9},
      {4, {0x02, 0x07, 0x00}, true, 3},
      {5, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 5},
  };
  for (const auto& c : cases) {
    ByteBuffer bb(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(schema.skipField(bb, m.fields[c.field]), c.ok) << m.fields[c.field].name;
    EXPECT_EQ(bb.readIndex(), c.consumed) << m.fields[c.field].name;
  }
  const uint8_t idBytes[] = {'x', 0};
  ByteBuffer bb(idBytes, 2);
  EXPECT_TRUE(schema.skipFieldById(bb, 2, 1));
  EXPECT_FALSE(schema.skipFieldById(bb, 2, 99));
  EXPECT_FALSE(schema.skipFieldById(bb, 7, 1));
}

TEST(BinarySchemaTest, ArraysOfZeroWidthStructsAreNotWalked) {
  BinarySchema schema;
  ASSERT_TRUE(
      parse(schema, schemaBytes({{"E", 1, {}}, {"S", 1, {{"e", 0, 0}}}, {"M", 2, {{"s", 1, 1, true}}}})));
  const uint8_t count[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  ByteBuffer bb(count, sizeof count);
  EXPECT_TRUE(schema.skipField(bb, schema.definitions()[2].fields[0]));
  EXPECT_EQ(bb.readIndex(), sizeof count);
}

TEST(BinarySchemaTest, DeepNestingFails) {
  BinarySchema schema;
  ASSERT_TRUE(parse(schema, schemaBytes({{"M", 2, {{"m", 0, 1}}}})));
  std::vector<uint8_t> bytes(100000, 0x01);
  ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_FALSE(schema.skipField(bb, schema.definitions()[0].fields[0]));

  // A chain of structs, each holding the next, nests as deep as the schema is long.
  for (size_t depth : {size_t(10), size_t(100000)}) {
    std::vector<D> chain;
    for (size_t i = 0; i + 1 < depth; ++i) chain.push_back({"S", 1, {{"next", int32_t(i + 1), 0}}});
    chain.push_back({"S", 1, {{"b", BinarySchema::kTypeByte, 0}}});
    BinarySchema structs;
    ASSERT_TRUE(parse(structs, schemaBytes(chain)));
    const uint8_t one[] = {0x07};
    ByteBuffer in(one, 1);
    EXPECT_EQ(structs.skipField(in, structs.definitions()[0].fields[0]), depth == 10) << depth;
  }
}

}  // namespace
}  // namespace kiwi
