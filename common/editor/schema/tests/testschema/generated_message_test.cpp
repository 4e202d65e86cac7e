// The generated message, struct and skip code, checked on the small test schema.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

// A peer schema with a message "Other" and, when asked, a message "Counter" with ids 1 (uint) and
// 9 (string).
std::unique_ptr<BinarySchema> counterPeer(bool withCounter) {
  std::vector<PeerDefinition> definitions{{"Other", 2, {}}};
  if (withCounter)
    definitions.push_back(
        {"Counter",
         2,
         {{"value", kiwi::BinarySchema::kTypeUint, 1}, {"extra", kiwi::BinarySchema::kTypeString, 9}}});
  return peerSchema(definitions);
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

  auto peer = counterPeer(true);
  Counter skipped;
  EXPECT_TRUE(decodeInto(skipped, withExtra, peer.get()));
  EXPECT_EQ(encoded(skipped), (Bytes{0x01, 0x02, 0x03, 0x04, 0x00}));
  kiwi::ByteBuffer bb(withExtra.data(), withExtra.size());
  EXPECT_TRUE(Counter::skip(bb, peer.get()));
  EXPECT_EQ(bb.readIndex(), withExtra.size());

  // The peer lacks Counter: known fields decode, the unknown one fails.
  auto lacking = counterPeer(false);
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

template <class T>
concept Interns = requires(T& value, const InternFn& fn) {
  value.internReferences(fn);
};

TEST(GeneratedMessageTest, NoRefsLeavesOutPoolSlotsButKeepsTheCodec) {
  static_assert(Interns<Scalars> && Interns<FontName>);
  static_assert(!Interns<Note> && !Interns<Label>);
  Note fresh;
  EXPECT_EQ(encoded(fresh), Bytes{0x00});
  Note copyOfFresh(fresh);
  EXPECT_EQ(copyOfFresh.text(), nullptr);

  auto label = std::make_shared<Label>();
  label->set_kind(Unnamed(7));  // an enum without members keeps any number
  label->set_text("x");
  Note n;
  n.set_text("t");
  n.set_kind(Unnamed(300));
  n.set_labels({label});
  const Bytes bytes = encoded(n);
  EXPECT_EQ(bytes, (Bytes{0x01, 't', 0x00, 0x03, 0xAC, 0x02, 0x04, 0x01, 0x07, 'x', 0x00, 0x00}));
  Note back = decoded<Note>(bytes);
  EXPECT_EQ(*back.kind(), Unnamed(300));
  EXPECT_EQ((*back.labels())[0]->kind(), Unnamed(7));
  Note copy(back);
  copy.set_text("u");
  EXPECT_EQ(*back.text(), "t");  // the copy owns its own values
  EXPECT_EQ(encoded(back), bytes);
}

TEST(GeneratedMessageTest, NullArrayElementFailsTheEncode) {
  auto withNull = [](auto element) { return std::vector<decltype(element)>{element, nullptr}; };
  Arrays messages;
  messages.set_messages(withNull(std::make_shared<Scalars>()));
  Arrays guids;
  guids.set_guids(withNull(std::make_shared<GUID>()));
  auto lists = std::make_shared<Lists>();
  lists->set_guids({nullptr});
  Arrays nestedStruct;
  nestedStruct.set_lists({lists});
  Note labels;
  labels.set_labels({nullptr});
  Nested outlines;
  outlines.set_outlines({nullptr});
  struct Case {
    const char* what;
    std::function<bool(kiwi::ByteBuffer&)> encode;
  } cases[] = {
      {"message array", [&](kiwi::ByteBuffer& bb) { return messages.encode(bb); }},
      {"struct array", [&](kiwi::ByteBuffer& bb) { return guids.encode(bb); }},
      {"struct array inside a struct", [&](kiwi::ByteBuffer& bb) { return nestedStruct.encode(bb); }},
      {"struct array of a message without pool slots",
       [&](kiwi::ByteBuffer& bb) { return labels.encode(bb); }},
      {"message array of a nested message", [&](kiwi::ByteBuffer& bb) { return outlines.encode(bb); }},
      {"struct array on its own", [&](kiwi::ByteBuffer& bb) { return lists->encode(bb); }},
  };
  for (const auto& c : cases) {
    // The failed encode takes back what it appended; bytes already in the buffer stay.
    kiwi::ByteBuffer bb;
    bb.writeVarUint(300);
    EXPECT_FALSE(c.encode(bb)) << c.what;
    EXPECT_EQ(Bytes(bb.data(), bb.data() + bb.size()), (Bytes{0xAC, 0x02})) << c.what;
  }
  // Copies keep the null element, and fail the same way.
  Arrays copy(messages);
  encoded(copy, false);
}

}  // namespace
}  // namespace Schema
