// Byte examples of the document schema's codec.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

TEST(DocumentCodecTest, VersionExamples) {
  Version empty;
  empty.set_nodeChanges({});
  EXPECT_EQ(encoded(empty), (Bytes{0x02, 0x00, 0x00}));

  auto blob = std::make_shared<Blob>();
  blob->set_bytes({1, 2, 3});
  EXPECT_EQ(encoded(*blob), (Bytes{0x03, 0x01, 0x02, 0x03}));
  Version withBlob;
  withBlob.set_blobs({blob});
  EXPECT_EQ(encoded(withBlob), (Bytes{0x05, 0x01, 0x03, 0x01, 0x02, 0x03, 0x00}));

  Version negative;
  negative.set_field3(-1);
  EXPECT_EQ(encoded(negative), (Bytes{0x03, 0x01, 0x00}));

  // Two blobs announced, the bytes end inside the second: fails, both blobs are in the array.
  const Bytes cut{0x05, 0x02, 0x02, 0x0A, 0x0B, 0x03, 0x01};
  Version v;
  kiwi::ByteBuffer bb(cut.data(), cut.size());
  EXPECT_FALSE(v.decode(bb, nullptr));
  Version copy(v);
  (void)copy;
}

TEST(DocumentCodecTest, StructExamples) {
  GUID small, large;
  small.set_sessionNumber(1);
  small.set_localNumber(2);
  large.set_sessionNumber(300);
  large.set_localNumber(5);
  Vector origin, unit;
  unit.set_x(1.0f);
  Number percent, pixels;
  percent.set_units(2);
  pixels.set_value(1.0f);
  pixels.set_units(1);
  Perspective perspective;
  perspective.set_field1(1);
  perspective.set_field2(2);
  ParentIndex parent;
  parent.set_guid(std::make_shared<GUID>(small));
  parent.set_position("");
  struct Case {
    const char* what;
    Bytes actual;
    Bytes expected;
  } cases[] = {
      {"GUID 1:2", encoded(small), {0x01, 0x02}},
      {"GUID 300:5", encoded(large), {0xAC, 0x02, 0x05}},
      {"Vector 0,0", encoded(origin), {0x00, 0x00}},
      {"Vector 1,0", encoded(unit), {0x7F, 0x00, 0x00, 0x00, 0x00}},
      {"Number 0 percent", encoded(percent), {0x00, 0x02}},
      {"Number 1 pixels", encoded(pixels), {0x7F, 0x00, 0x00, 0x00, 0x01}},
      {"Perspective", encoded(perspective), {0x02, 0x01}},
      {"ParentIndex", encoded(parent), {0x01, 0x02, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

  auto number = decoded<Number>({0x00, 0x02});
  EXPECT_EQ(number.value(), 0.0f);
  EXPECT_EQ(number.units(), 2u);
  auto back = decoded<Perspective>({0x02, 0x01});
  EXPECT_EQ(back.field1(), 1u);
  EXPECT_EQ(back.field2(), 2u);
}

TEST(DocumentCodecTest, NodeChangeExamples) {
  NodeChange locked;
  locked.set_locked(true);
  EXPECT_EQ(encoded(locked), (Bytes{0x07, 0x01, 0x00}));
  NodeChange opacity;
  opacity.set_opacity(0.0f);
  EXPECT_EQ(encoded(opacity), (Bytes{0x08, 0x00, 0x00}));
  NodeChange layout;
  layout.set_derivedSymbolDataLayoutVersion(-1);
  EXPECT_EQ(encoded(layout), (Bytes{0x9D, 0x01, 0x01, 0x00}));

  NodeChange odd;
  odd.setField(56, 0);
  odd.setField(428, 1);
  odd.setField(10000, 1);
  odd.setUint32(4, 3);
  EXPECT_EQ(encoded(odd), (Bytes{0x04, 0x03, 0x00}));

  // Field 56 is read as a float and dropped.
  MemoryPools pools;
  const Bytes dropped{0x38, 0x7F, 0x00, 0x00, 0x00, 0x00};
  NodeChange d;
  kiwi::ByteBuffer bb(dropped.data(), dropped.size());
  EXPECT_TRUE(d.decode(bb, nullptr));
  EXPECT_TRUE(d.fields().empty());
  // Id 428 fails without a schema.
  const Bytes unknown{0xAC, 0x03, 0x00, 0x00};
  kiwi::ByteBuffer ub(unknown.data(), unknown.size());
  EXPECT_FALSE(d.decode(ub, nullptr));
}

TEST(DocumentCodecTest, NodeChangeSkip) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"guid", {0x01, 0x05, 0x06, 0x00}, true},
      {"parentIndex", {0x03, 0x01, 0x02, 'a', 0x00, 0x00}, true},
      {"transform", {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
      {"letterSpacing", {0x2E, 0x7F, 0x00, 0x00, 0x00, 0x02, 0x00}, true},
      {"field 427", {0xAB, 0x03, 0x00, 0x00, 0x00}, true},
      {"field 428", {0xAC, 0x03, 0x00, 0x00}, false},
      {"field 56", {0x38, 0x00, 0x00}, false},
      {"nested node change", {0x7E, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00}, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0x99);
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    EXPECT_EQ(NodeChange::skip(bb, nullptr), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(bb.readIndex(), c.bytes.size()) << c.what;
    }
  }
  // With a peer schema that defines field 56 as a float, the skip reads past it.
  auto peer = peerSchema({{"NodeChange", 2, {{"innerRadius", kiwi::BinarySchema::kTypeFloat, 56}}}});
  ASSERT_TRUE(peer);
  const std::vector<uint8_t> inner{0x38, 0x7F, 0x00, 0x00, 0x00, 0x00};
  kiwi::ByteBuffer bb(inner.data(), inner.size());
  EXPECT_TRUE(NodeChange::skip(bb, peer.get()));
  EXPECT_EQ(bb.readIndex(), inner.size());
}

TEST(DocumentCodecTest, NodeChangeInsideAMessageRoundTrips) {
  MemoryPools pools;
  auto change = std::make_shared<NodeChange>();
  auto guid = std::make_shared<GUID>();
  guid->set_sessionNumber(1);
  guid->set_localNumber(2);
  change->set_guid(guid);
  change->set_name("Frame");
  change->set_opacity(1.0f);
  auto paint = std::make_shared<Paint>();
  change->set_fillPaints({paint});
  Version v;
  v.set_nodeChanges({change});
  Bytes bytes = encoded(v);
  Version back;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(back.decode(bb, nullptr));
  EXPECT_EQ(encoded(back), bytes);
  ASSERT_EQ(back.nodeChanges()->size(), 1u);
  auto& decoded = (*back.nodeChanges())[0];
  EXPECT_EQ(*decoded->name(), "Frame");
  EXPECT_EQ(decoded->guid()->localNumber(), 2u);
  EXPECT_EQ(decoded->fillPaints()->size(), 1u);
  Version copy(back);
  EXPECT_NE((*copy.nodeChanges())[0], decoded);
  EXPECT_EQ(encoded(copy), bytes);
}

TEST(DocumentCodecTest, OutlineBytesAreSharedBlobs) {
  // Glyph field 9: a set bit without bytes is left out; count 0 decodes to an empty array.
  Glyph glyph;
  glyph.set_commandsBlob(nullptr);
  EXPECT_EQ(encoded(glyph), Bytes{0x00});
  Glyph empty = decoded<Glyph>({0x09, 0x00, 0x00});
  ASSERT_NE(empty.commandsBlob(), nullptr);
  EXPECT_TRUE(empty.commandsBlob()->empty());

  auto blob = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
  glyph.set_position(std::make_shared<Vector>());
  glyph.set_commandsBlob(blob);
  Glyph copy(glyph);
  EXPECT_EQ(*copy.commandsBlob(), *blob);
  EXPECT_EQ(encoded(copy), (Bytes{0x02, 0x00, 0x00, 0x09, 0x02, 0x01, 0x02, 0x00}));
  std::vector<std::string> calls;
  glyph.internReferences([&](std::string_view type, const void* value) {
    calls.emplace_back(type);
    if (type == "Blob") {
      EXPECT_EQ(value, blob.get());
    }
    return uint32_t(calls.size());
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"Vector", "Blob"}));

  // Path field 4 and VectorData field 4 are held the same way.
  Path path;
  path.set_commands(blob);
  EXPECT_EQ(path.commands(), blob);
  EXPECT_EQ(encoded(path), (Bytes{0x04, 0x02, 0x01, 0x02, 0x00}));
  VectorData data;
  data.set_networkBlob(nullptr);
  EXPECT_EQ(encoded(data), Bytes{0x00});
  data.set_networkBlob(blob);
  EXPECT_EQ(decoded<VectorData>(encoded(data)).networkBlob()->size(), 2u);
}

// One interning callback call: the type name and the value it was given.
struct InternCall {
  std::string type;
  const void* value;
  bool operator==(const InternCall&) const = default;
  friend void PrintTo(const InternCall& call, std::ostream* os) { *os << call.type << " at " << call.value; }
};

// Runs `internReferences` on `message` and returns the calls of its callback in order.
template <class T>
std::vector<InternCall> internCalls(T& message) {
  std::vector<InternCall> calls;
  message.internReferences([&](std::string_view type, const void* value) {
    calls.push_back({std::string(type), value});
    return uint32_t(calls.size());
  });
  return calls;
}

template <class T>
concept Interns = requires(T& value, const InternFn& fn) {
  value.internReferences(fn);
};

TEST(DocumentCodecTest, TimelineEntriesInternNestedIdsBeforeTheirOwners) {
  // A definition's own id must be pooled before the definition, whose block holds that id.
  auto id = std::make_shared<GUID>();
  auto parent = std::make_shared<GUID>();
  auto data = std::make_shared<TimelineData>();
  data->set_parentTimelineId(parent);
  TimelineDefinitionsMapEntry definition;
  definition.set_definitionId(id);
  definition.set_definition(data);
  EXPECT_EQ(
      internCalls(definition),
      (std::vector<InternCall>{{"GUID", id.get()}, {"GUID", parent.get()}, {"TimelineData", data.get()}}));

  // A definition that was never changed has nothing of its own to pool; a null id is passed over.
  auto fresh = std::make_shared<TimelineData>();
  definition.set_definitionId(nullptr);
  definition.set_definition(fresh);
  EXPECT_EQ(internCalls(definition), (std::vector<InternCall>{{"TimelineData", fresh.get()}}));

  // The key's two ids come before the key; the binding is pooled whole, having no slots.
  static_assert(Interns<TimelineAssignmentKey> && !Interns<TimelineBindingData>);
  auto first = std::make_shared<GUID>();
  auto second = std::make_shared<GUID>();
  auto key = std::make_shared<TimelineAssignmentKey>();
  key->set_field1(first);
  key->set_field2(second);
  auto binding = std::make_shared<TimelineBindingData>();
  TimelineAssignmentsMapEntry assignment;
  assignment.set_key(key);
  assignment.set_binding(binding);
  EXPECT_EQ(internCalls(assignment), (std::vector<InternCall>{{"GUID", first.get()},
                                                              {"GUID", second.get()},
                                                              {"TimelineAssignmentKey", key.get()},
                                                              {"TimelineBindingData", binding.get()}}));

  // Decoded entries own their blocks all the way down and visit in the same order.
  TimelineAssignmentsMapEntry back = decoded<TimelineAssignmentsMapEntry>(encoded(assignment));
  std::vector<std::string> types;
  for (const InternCall& call : internCalls(back)) types.push_back(call.type);
  EXPECT_EQ(types,
            (std::vector<std::string>{"GUID", "GUID", "TimelineAssignmentKey", "TimelineBindingData"}));

  TimelineDefinitionsMapEntry unchanged;
  EXPECT_TRUE(internCalls(unchanged).empty());
}

}  // namespace
}  // namespace Schema
