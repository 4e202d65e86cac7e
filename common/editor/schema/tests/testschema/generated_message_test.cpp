// The generated message, struct and skip code, checked on the small test schema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema_gen/schema.h"

namespace Schema {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes encoded(const T& value) {
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(value.encode(bb));
  return {bb.data(), bb.data() + bb.size()};
}

template <class T>
bool decodeInto(T& value, const Bytes& bytes, const BinarySchema* schema = nullptr) {
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  return value.decode(bb, schema);
}

// A binary schema holding one message "Counter" with ids 1 (uint) and 9 (string), and a struct.
std::unique_ptr<BinarySchema> peerSchema(bool withCounter) {
  kiwi::ByteBuffer bb;
  bb.writeVarUint(withCounter ? 2 : 1);
  bb.writeString("Other");
  bb.writeByte(2);
  bb.writeVarUint(0);
  if (withCounter) {
    bb.writeString("Counter");
    bb.writeByte(2);
    bb.writeVarUint(2);
    bb.writeString("value");
    bb.writeVarInt(kiwi::BinarySchema::kTypeUint);
    bb.writeByte(0);
    bb.writeVarUint(1);
    bb.writeString("extra");
    bb.writeVarInt(kiwi::BinarySchema::kTypeString);
    bb.writeByte(0);
    bb.writeVarUint(9);
  }
  auto schema = std::make_unique<BinarySchema>();
  kiwi::ByteBuffer in(bb.data(), bb.size());
  EXPECT_TRUE(schema->parse(in));
  return schema;
}

TEST(GeneratedMessageTest, FreshMessageIsOneZeroByte) {
  Scalars s;
  EXPECT_EQ(encoded(s), Bytes{0x00});
  EXPECT_EQ(s.flag(), nullptr);
  EXPECT_EQ(s.guid(), nullptr);
  EXPECT_EQ(s.text(), nullptr);
  Scalars d;
  EXPECT_TRUE(decodeInto(d, {0x00}));
  EXPECT_EQ(encoded(d), Bytes{0x00});
  EXPECT_FALSE(decodeInto(d, {}));
}

TEST(GeneratedMessageTest, PresentEmptyValuesAreWritten) {
  Scalars s;
  s.set_text("");
  EXPECT_EQ(encoded(s), (Bytes{0x09, 0x00, 0x00}));
  Arrays a;
  a.set_texts({});
  EXPECT_EQ(encoded(a), (Bytes{0x09, 0x00, 0x00}));
  // A struct or message field whose bit is set but whose pointer is null is left out.
  Scalars n;
  n.set_guid(nullptr);
  Nested m;
  m.set_child(nullptr);
  EXPECT_EQ(encoded(n), Bytes{0x00});
  EXPECT_EQ(encoded(m), Bytes{0x00});
  EXPECT_EQ(n.guid(), nullptr);
}

TEST(GeneratedMessageTest, SettersAndGetters) {
  Scalars s;
  s.set_count(0);
  ASSERT_NE(s.count(), nullptr);
  EXPECT_EQ(*s.count(), 0u);
  s.set_mode(Mode::delete_);
  s.set_wide(-5);
  auto guid = std::make_shared<GUID>();
  guid->set_localNumber(7);
  s.set_guid(guid);
  EXPECT_EQ(s.guid(), guid);  // shared with the caller, not copied
  EXPECT_EQ(encoded(s), (Bytes{0x04, 0x00, 0x06, 0x09, 0x08, 0x01, 0x0A, 0x00, 0x07, 0x00}));

  Arrays a;
  std::vector<uint32_t> values{1, 2, 3};
  a.set_uints(values);
  const uint32_t* storage = a.uints()->data();
  a.set_uints(values);
  EXPECT_EQ(a.uints()->data(), storage);  // equal array: storage kept
  a.set_uints({1, 2});
  EXPECT_EQ(a.uints()->size(), 2u);
}

TEST(GeneratedMessageTest, DecodeOrderRepetitionAndEncodeOrder) {
  Counter c;
  // Field 3 before field 1, then field 1 again: the later value wins, output is ascending.
  EXPECT_TRUE(decodeInto(c, {0x03, 0x05, 0x01, 0x02, 0x01, 0x04, 0x00}));
  EXPECT_EQ(encoded(c), (Bytes{0x01, 0x04, 0x03, 0x05, 0x00}));
  // Decoding does not clear: field 3 stays, field 1 is replaced.
  EXPECT_TRUE(decodeInto(c, {0x01, 0x09, 0x00}));
  EXPECT_EQ(encoded(c), (Bytes{0x01, 0x09, 0x03, 0x05, 0x00}));
  // A later array replaces the earlier one.
  Arrays a;
  EXPECT_TRUE(decodeInto(a, {0x04, 0x02, 0x01, 0x02, 0x04, 0x01, 0x07, 0x00}));
  EXPECT_EQ(*a.uints(), (std::vector<uint32_t>{7}));
}

TEST(GeneratedMessageTest, UnknownIdsAndPeerSchema) {
  const Bytes withExtra{0x01, 0x02, 0x09, 'h', 'i', 0x00, 0x03, 0x04, 0x00};
  Counter none;
  EXPECT_FALSE(decodeInto(none, withExtra));
  EXPECT_NE(none.value(), nullptr);  // fields before the failure stay

  auto peer = peerSchema(true);
  Counter skipped;
  EXPECT_TRUE(decodeInto(skipped, withExtra, peer.get()));
  EXPECT_EQ(encoded(skipped), (Bytes{0x01, 0x02, 0x03, 0x04, 0x00}));
  kiwi::ByteBuffer bb(withExtra.data(), withExtra.size());
  EXPECT_TRUE(Counter::skip(bb, peer.get()));
  EXPECT_EQ(bb.readIndex(), withExtra.size());

  // The peer lacks Counter: known fields decode, the unknown one fails.
  auto lacking = peerSchema(false);
  EXPECT_EQ(lacking->definitionIndex(Counter::kMessageIndex), kiwi::BinarySchema::kNoIndex);
  Counter c;
  EXPECT_TRUE(decodeInto(c, {0x01, 0x02, 0x00}, lacking.get()));
  EXPECT_FALSE(decodeInto(c, withExtra, lacking.get()));
  // A peer schema of the single byte 00 has no definitions at all.
  const Bytes emptyBytes{0x00};
  BinarySchema empty;
  kiwi::ByteBuffer e(emptyBytes.data(), 1);
  ASSERT_TRUE(empty.parse(e));
  for (uint32_t i = 0; i < BinarySchema::kMessageCount; ++i)
    EXPECT_EQ(empty.definitionIndex(i), kiwi::BinarySchema::kNoIndex);
  kiwi::ByteBuffer s(withExtra.data(), withExtra.size());
  EXPECT_FALSE(empty.skipNodeChangeField(s, 1));
}

TEST(GeneratedMessageTest, FailuresLeaveWhatWasRead) {
  Scalars s;
  // Bool byte missing at the end: fails, the field stays false and absent.
  EXPECT_FALSE(decodeInto(s, {0x04, 0x03, 0x01}));
  EXPECT_EQ(*s.count(), 3u);
  EXPECT_EQ(s.flag(), nullptr);

  // Array cut short: the elements read so far stay, the bit is not set.
  Arrays a;
  EXPECT_FALSE(decodeInto(a, {0x04, 0x03, 0x01, 0x02}));
  EXPECT_EQ(a.uints(), nullptr);

  // A count far beyond the input fails without allocating it.
  Arrays huge;
  EXPECT_FALSE(decodeInto(huge, {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}));

  // Message nesting without end fails instead of exhausting the stack.
  Bytes deep(200000, 0x01);
  Nested n;
  EXPECT_FALSE(decodeInto(n, deep));
  kiwi::ByteBuffer bb(deep.data(), deep.size());
  EXPECT_FALSE(Nested::skip(bb, nullptr));
}

TEST(GeneratedMessageTest, SkipConsumesWhatDecodeReads) {
  Nested n;
  auto child = std::make_shared<Nested>();
  auto scalars = std::make_shared<Scalars>();
  scalars->set_text("abc");
  scalars->set_ratio(1.0f);
  child->set_scalars(scalars);
  n.set_child(child);
  auto path = std::make_shared<Path>();
  path->set_commands("M0");
  n.set_paths({path, std::make_shared<Path>()});
  Bytes bytes = encoded(n);
  bytes.push_back(0x42);
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(Nested::skip(bb, nullptr));
  EXPECT_EQ(bb.readIndex(), bytes.size() - 1);
  // A float cut short fails the skip.
  const Bytes shortFloat{0x05, 0x7F, 0x00, 0x00};
  kiwi::ByteBuffer s(shortFloat.data(), shortFloat.size());
  EXPECT_FALSE(Scalars::skip(s, nullptr));
  // An unknown id inside a nested message fails the outer skip without a schema.
  const Bytes nestedUnknown{0x07, 0x02, 0x01, 0x00, 0x00};
  kiwi::ByteBuffer u(nestedUnknown.data(), nestedUnknown.size());
  EXPECT_FALSE(Nested::skip(u, nullptr));
}

TEST(GeneratedMessageTest, CopiesAreDeep) {
  Nested n;
  auto scalars = std::make_shared<Scalars>();
  scalars->set_text("x");
  scalars->set_guid(std::make_shared<GUID>());
  n.set_scalars(scalars);
  auto arrays = std::make_shared<Arrays>();
  arrays->set_guids({std::make_shared<GUID>()});
  n.set_arrays(arrays);
  Nested copy(n);
  EXPECT_EQ(encoded(copy), encoded(n));
  EXPECT_NE(copy.scalars(), n.scalars());
  EXPECT_NE(copy.scalars()->guid(), n.scalars()->guid());
  EXPECT_NE((*copy.arrays()->guids())[0], (*n.arrays()->guids())[0]);
  copy.scalars()->set_text("changed");
  EXPECT_EQ(*n.scalars()->text(), "x");

  // Block layout: the copy owns its block; changing it leaves the source alone.
  Counter c;
  c.set_value(1);
  Counter d(c);
  d.set_value(2);
  EXPECT_EQ(*c.value(), 1u);
  d = d;
  EXPECT_EQ(*d.value(), 2u);
  Counter fresh;
  Counter fromFresh(fresh);
  EXPECT_EQ(encoded(fromFresh), Bytes{0x00});
}

TEST(GeneratedMessageTest, InternReferencesDepthFirst) {
  std::vector<std::string> calls;
  InternFn intern = [&](std::string_view type, const void*) {
    calls.emplace_back(type);
    return uint32_t(calls.size());
  };
  Scalars s;
  s.internReferences(intern);
  FontName unchanged;
  unchanged.internReferences(intern);
  EXPECT_TRUE(calls.empty());  // never changed: nothing to do

  s.set_text("t");
  s.set_guid(std::make_shared<GUID>());
  auto font = std::make_shared<FontName>();
  font->set_owner(std::make_shared<GUID>());
  s.set_fontName(font);
  s.set_mixed(nullptr);
  s.internReferences(intern);
  EXPECT_EQ(calls, (std::vector<std::string>{"string", "GUID", "string", "string", "GUID", "FontName"}));
}

TEST(GeneratedMessageTest, SharedByteArrays) {
  Outline o;
  o.set_commands(nullptr);
  EXPECT_EQ(encoded(o), Bytes{0x00});  // a null byte array is left out
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8});
  o.set_commands(bytes);
  EXPECT_EQ(o.commands(), bytes);
  EXPECT_EQ(encoded(o), (Bytes{0x02, 0x02, 0x07, 0x08, 0x00}));
  Outline copy(o);
  EXPECT_NE(copy.commands(), bytes);
  EXPECT_EQ(*copy.commands(), *bytes);
  std::vector<std::string> calls;
  o.internReferences([&](std::string_view type, const void* value) {
    calls.emplace_back(type);
    EXPECT_EQ(value, bytes.get());
    return 1u;
  });
  EXPECT_EQ(calls, std::vector<std::string>{"Blob"});
  Outline back;
  ASSERT_TRUE(decodeInto(back, {0x02, 0x01, 0x09, 0x00}));
  EXPECT_EQ(*back.commands(), std::vector<uint8_t>{9});
}

TEST(GeneratedMessageTest, StructsCarryEveryField) {
  Mixed m;
  m.set_flag(true);
  m.set_wide(-1);
  m.set_mode(Mode::BIG);
  Bytes bytes = encoded(m);
  EXPECT_EQ(bytes, (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80, 0xA8, 0xD6, 0xB9, 0x07}));
  Mixed back;
  ASSERT_TRUE(decodeInto(back, bytes));
  EXPECT_EQ(back.mode(), Mode::BIG);
  EXPECT_EQ(back.wide(), -1);
  // A struct field left null is written as its default.
  FontName f;
  EXPECT_EQ(encoded(f), (Bytes{0x00, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace Schema
