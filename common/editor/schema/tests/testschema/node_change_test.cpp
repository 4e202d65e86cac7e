// The hand-written node change over the test schema's field table (fields 1..15; 6 is dropped).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(NodeChangeTest, EncodesScalarsInFieldOrder) {
  NodeChange fresh;
  EXPECT_EQ(encoded(fresh), Bytes{0x00});

  NodeChange c;
  c.set_opacity(0.0f);
  c.set_phase(NodePhase::REMOVED);
  c.set_visible(true);
  c.set_offset(-1);
  c.set_level(200);
  EXPECT_EQ(encoded(c), (Bytes{0x02, 0x01, 0x04, 0x01, 0x05, 0x00, 0x07, 0x01, 0x0D, 0xC8, 0x00}));

  // Numbers without a field of the codec, and the dropped field, are never written.
  NodeChange odd;
  odd.setField(0, 1);
  odd.setField(6, bitsOf(1.0f));
  odd.setField(16, 3);
  odd.setField(10000, 3);
  odd.set_visible(false);
  EXPECT_EQ(encoded(odd), (Bytes{0x04, 0x00, 0x00}));
}

TEST(NodeChangeTest, WriteBackCells) {
  NodeChange c;
  EXPECT_EQ(c.opacity(), nullptr);
  EXPECT_EQ(c.uint32Cell(5), nullptr);
  c.set_opacity(0.5f);
  float* opacity = c.opacity();
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(c.opacity(), opacity);
  EXPECT_EQ(*opacity, 0.5f);
  *opacity = 0.25f;
  EXPECT_EQ(*c.fieldValue(5), bitsOf(0.25f));
  NodeChange copy(c);
  EXPECT_EQ(encoded(copy), encoded(c));
  c.set_opacity(2.0f);
  EXPECT_EQ(*opacity, 2.0f);  // the setter keeps the handed-out cell in step

  // setField destroys the cell; the encoding shows the value given to setField.
  float* before = c.opacity();
  *before = 8.0f;
  c.setField(5, bitsOf(1.0f));
  EXPECT_EQ(encoded(c), (Bytes{0x05, 0x7F, 0x00, 0x00, 0x00, 0x00}));

  // A bool cell takes the low bit; flushing writes it back as 0 or 1.
  NodeChange b;
  b.putRaw(4, 2);
  bool* visible = b.visible();
  ASSERT_NE(visible, nullptr);
  EXPECT_FALSE(*visible);
  b.flushCells();
  EXPECT_EQ(*b.fieldValue(4), 0u);
}

TEST(NodeChangeTest, StorageKeepsUnsignedOrder) {
  NodeChange c;
  for (uint32_t f : {8u, 2u, 0x80000000u, 5u, 1u}) c.putRaw(f, f);
  c.putRaw(5, 55);
  std::vector<uint32_t> order;
  for (const auto& p : c.fields()) order.push_back(p.field);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 5, 8, 0x80000000u}));
  EXPECT_EQ(*c.fieldValue(5), 55u);
  c.removeField(2);
  c.removeField(3);
  EXPECT_EQ(c.fields().size(), 4u);
  c.clearFields();
  EXPECT_TRUE(c.fields().empty());
}

TEST(NodeChangeTest, PooledFields) {
  {
    // Without pools: pooled setters store nothing, pooled fields are not encoded.
    NodeChange c;
    c.set_name("n");
    EXPECT_FALSE(c.hasField(3));
    c.putRaw(3, 0);
    c.set_visible(true);
    EXPECT_EQ(encoded(c), (Bytes{0x04, 0x01, 0x00}));
    EXPECT_EQ(c.name(), nullptr);
  }
  MemoryPools pools;
  NodeChange c;
  c.set_name("");
  c.set_counts({});
  c.set_stamp(~0ull);
  auto guid = std::make_shared<GUID>();
  guid->set_localNumber(3);
  c.set_guid(guid);
  EXPECT_EQ(encoded(c), (Bytes{0x01, 0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0x0C, 0x00, 0x00}));
  EXPECT_EQ(c.guid()->localNumber(), 3u);
  EXPECT_EQ(*c.stamp(), ~0ull);

  // Cached values: the same pointer while the id and generation hold; refreshed after either.
  c.set_name("first");
  const std::string* name = c.name();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "first");
  EXPECT_EQ(c.name(), name);
  c.removeField(3);
  EXPECT_EQ(c.name(), nullptr);
  c.set_tags({"a", "b"});
  const auto* tags = c.tags();
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ(c.tags(), tags);
  setNodeValuePools(&pools);  // a new generation
  EXPECT_EQ(*c.tags(), (std::vector<std::string>{"a", "b"}));

  // Read-only holders read through the same getters.
  std::shared_ptr<const NodeChange> readOnly = std::make_shared<NodeChange>(c);
  EXPECT_EQ(*readOnly->tags(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readOnly->guid()->localNumber(), 3u);

  // An empty value or a refused conversion removes the field; a null message pointer too.
  c.setAny(12, std::any());
  EXPECT_FALSE(c.hasField(12));
  c.set_guid(nullptr);
  EXPECT_FALSE(c.hasField(1));
  pools.refuseAll(true);
  c.set_stamp(1);
  EXPECT_FALSE(c.hasField(11));
}

TEST(NodeChangeTest, NestedEncoderFailureLeavesTheBufferAsItWas) {
  MemoryPools pools;
  NodeChange c;
  c.set_visible(true);
  c.set_colors({std::make_shared<Color>(), nullptr});
  c.set_offset(1);
  EXPECT_EQ(encoded(c, false), Bytes{});
  // Bytes written before the failed encode stay, and the next encode follows them directly.
  kiwi::ByteBuffer bb;
  bb.writeByte(0x55);
  EXPECT_FALSE(c.encode(bb));
  NodeChange ok;
  ok.set_visible(true);
  EXPECT_TRUE(ok.encode(bb));
  EXPECT_EQ(Bytes(bb.data(), bb.data() + bb.size()), (Bytes{0x55, 0x04, 0x01, 0x00}));
}

TEST(NodeChangeTest, MergeAndApply) {
  NodeChange a;
  a.set_visible(true);
  a.set_offset(5);
  NodeChange b;
  b.set_offset(9);
  b.mergeMissingFields(a);
  EXPECT_EQ(*b.visible(), true);
  EXPECT_EQ(*b.offset(), 9);
  b.applyFields(a);
  EXPECT_EQ(*b.offset(), 5);
}

TEST(NodeChangeTest, Decode) {
  MemoryPools pools;
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"terminator only", {0x00}, true},
      {"empty", {}, false},
      {"no terminator", {0x04, 0x01}, false},
      {"unknown id without schema", {0x10, 0x01, 0x00}, false},
      {"dropped float", {0x06, 0x7F, 0x00, 0x00, 0x00, 0x00}, true},
      {"dropped float cut short", {0x06, 0x7F, 0x00}, false},
      {"child fails", {0x0A, 0x01, 0x10, 0x00, 0x00}, false},
  };
  for (const auto& c : cases) {
    NodeChange change;
    EXPECT_EQ(decodeInto(change, c.bytes), c.ok) << c.what;
    if (c.ok) {
      EXPECT_TRUE(change.fields().empty()) << c.what;
    }
  }

  NodeChange c;
  // Bool byte 2 is true; an enum value no member has is kept; the later field 7 wins.
  ASSERT_TRUE(decodeInto(c, {0x04, 0x02, 0x02, 0x63, 0x07, 0x02, 0x07, 0x04, 0x0C, 0x00, 0x00}));
  // Scalars go through their setters: one write-back cell per scalar field, none for the array.
  EXPECT_EQ(c.cellCache().cells.size(), 3u);
  EXPECT_EQ(*c.visible(), true);
  EXPECT_EQ(*c.phase(), 99u);
  EXPECT_EQ(*c.offset(), 2);
  EXPECT_TRUE(c.counts()->empty());
  // Decoding adds: field 7 replaced, the others kept.
  ASSERT_TRUE(decodeInto(c, {0x07, 0x01, 0x00}));
  EXPECT_EQ(*c.offset(), -1);
  EXPECT_EQ(*c.phase(), 99u);

  // An array with a malformed second element fails; the field keeps its previous state.
  NodeChange arrays;
  ASSERT_TRUE(decodeInto(arrays, {0x0C, 0x01, 0x05, 0x00}));
  EXPECT_FALSE(decodeInto(arrays, {0x04, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x7F}));
  EXPECT_EQ(*arrays.visible(), true);
  EXPECT_FALSE(arrays.hasField(8));

  // Nested node changes decode with the same decoder.
  NodeChange parent;
  ASSERT_TRUE(decodeInto(parent, {0x0A, 0x01, 0x04, 0x01, 0x00, 0x00}));
  auto* children = parent.children();
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->size(), 1u);
  EXPECT_EQ(*(*children)[0]->visible(), true);
}

TEST(NodeChangeTest, DecodeNeedsThePools) {
  // A name (pooled) and a visible flag (scalar): without pools the name would be lost, so the
  // decode refuses to run; installed pools make the same bytes decode whole.
  const Bytes bytes{0x03, 'n', 0x00, 0x04, 0x01, 0x00};
  NodeChange without;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_FALSE(without.decode(bb, nullptr));
  EXPECT_TRUE(without.fields().empty());
  MemoryPools pools;
  NodeChange with;
  ASSERT_TRUE(decodeInto(with, bytes));
  EXPECT_EQ(*with.name(), "n");
  EXPECT_EQ(*with.visible(), true);
}

TEST(NodeChangeTest, UnknownIdsThroughThePeerSchema) {
  MemoryPools pools;
  // A peer NodeChange with a string field 40 besides field 4.
  auto peerPtr = peerSchema(
      {{"NodeChange",
        2,
        {{"visible", kiwi::BinarySchema::kTypeBool, 4}, {"note", kiwi::BinarySchema::kTypeString, 40}}}});
  ASSERT_TRUE(peerPtr);
  const BinarySchema& peer = *peerPtr;

  const Bytes bytes{0x28, 'h', 'i', 0x00, 0x04, 0x01, 0x00};
  NodeChange c;
  EXPECT_FALSE(decodeInto(c, bytes));
  NodeChange d;
  EXPECT_TRUE(decodeInto(d, bytes, &peer));
  EXPECT_EQ(*d.visible(), true);
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(NodeChange::skip(bb, &peer));
  EXPECT_EQ(bb.readIndex(), bytes.size());
  // The dropped field is unknown to skip: without the peer knowing it, skipping fails.
  const Bytes dropped{0x06, 0x00, 0x00};
  kiwi::ByteBuffer db(dropped.data(), dropped.size());
  EXPECT_FALSE(NodeChange::skip(db, &peer));
}

}  // namespace
}  // namespace Schema
