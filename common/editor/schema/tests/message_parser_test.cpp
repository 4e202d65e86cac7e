// The single-pass parsers of Message, Version and Mutation on hand-made bytes. Random messages
// against the full decoders are checked by the cross-check with kiwi-schema.
#include "schema/src/message_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

// A node change with `locked` (field 7) set: three bytes.
const Bytes kLocked{0x07, 0x01, 0x00};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a ChangeVisitor saw: node-change spans (start, end) and blob contents.
struct Seen {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  std::vector<Bytes> blobs;

  ChangeVisitor visitor() {
    ChangeVisitor v;
    v.onNodeChange = [this](kiwi::ByteBuffer& bb, const BinarySchema* schema) {
      uint64_t start = bb.readIndex();
      if (!NodeChange::skip(bb, schema)) return false;
      spans.emplace_back(start, bb.readIndex());
      return true;
    };
    v.onBlob = [this](std::shared_ptr<Blob> blob) {
      blobs.push_back(blob->bytes());
      return true;
    };
    return v;
  }
};

TEST(MessageParserTest, TerminatorOnlyLeavesTheHeaderAsTheCallerSetIt) {
  const Bytes bytes{0x00, 0x63};
  MessageHeader header;
  header.sessionId = 7;
  header.field15 = -3;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(parseMessage(bb, nullptr, header, {}));
  EXPECT_EQ(bb.readIndex(), 1u);
  EXPECT_EQ(header.sessionId, 7u);
  EXPECT_EQ(header.field15, -3);
  EXPECT_FALSE(header.hasField15 || header.hasVersion || header.hasMutation);

  kiwi::ByteBuffer vb(bytes.data(), bytes.size());
  EXPECT_TRUE(parseVersion(vb, nullptr, {}));
  EXPECT_EQ(vb.readIndex(), 1u);
  MutationHeader mutation;
  kiwi::ByteBuffer mb(bytes.data(), bytes.size());
  EXPECT_TRUE(parseMutation(mb, nullptr, mutation, {}));
  EXPECT_EQ(mb.readIndex(), 1u);
  EXPECT_FALSE(mutation.pageGraft);

  kiwi::ByteBuffer empty(bytes.data(), 0);
  EXPECT_FALSE(parseMessage(empty, nullptr, header, {}));
}

TEST(MessageParserTest, EnvelopeHeaderAndSkippedParts) {
  MemoryPools pools;
  Message m;
  m.set_sessionID(300);
  m.set_ackID(2);
  m.set_type(7);
  m.set_participants(std::make_shared<Participants>());
  m.set_pointer(std::make_shared<Pointer>());
  m.set_userChanges({std::make_shared<UserChange>(), std::make_shared<UserChange>()});
  m.set_field14("dropped");
  m.set_field15(4);
  m.set_field16(true);
  m.set_sceneGraphQueries({std::make_shared<SceneGraphQuery>()});
  m.set_sceneGraphUnloads({std::make_shared<SceneGraphUnload>()});
  // A second field 15 after the encoded message's own: the later value wins.
  Bytes bytes = encoded(m);
  bytes.pop_back();
  bytes.insert(bytes.end(), {0x0F, 0x09, 0x00, 0x55});
  MessageHeader header;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(parseMessage(bb, nullptr, header, {}));
  EXPECT_EQ(bb.readIndex(), bytes.size() - 1);
  EXPECT_EQ(header.sessionId, 300u);
  EXPECT_EQ(header.ackId, 2u);
  EXPECT_EQ(header.messageType, 7u);
  EXPECT_TRUE(header.hasField15);
  EXPECT_EQ(header.field15, -5);
  EXPECT_FALSE(header.hasVersion || header.hasMutation);

  // Every strict prefix fails.
  for (size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
    MessageHeader h;
    kiwi::ByteBuffer part(bytes.data(), cut);
    EXPECT_FALSE(parseMessage(part, nullptr, h, {})) << cut;
  }
}

TEST(MessageParserTest, PayloadCallbackResults) {
  // Field 4: a Version holding one node change; field 5: an empty Mutation; then a trailing byte.
  const Bytes bytes = concat({{0x04, 0x02, 0x01}, kLocked, {0x00, 0x05, 0x00, 0x00, 0x63}});
  const uint64_t end = bytes.size() - 1;
  auto reading = [](VisitResult result) {
    return [result](kiwi::ByteBuffer& bb, const BinarySchema* schema) {
      return parseVersion(bb, schema, {}) ? result : VisitResult::Failed;
    };
  };
  auto idle = [](VisitResult result) {
    return [result](kiwi::ByteBuffer&, const BinarySchema*) { return result; };
  };
  struct Case {
    const char* what;
    std::function<VisitResult(kiwi::ByteBuffer&, const BinarySchema*)> onVersion;
    bool ok;
  } cases[] = {
      {"no callback skips", nullptr, true},
      {"declined skips", idle(VisitResult::Declined), true},
      {"handled", reading(VisitResult::Handled), true},
      {"another value counts as handled", reading(VisitResult(7)), true},
      {"failed", idle(VisitResult::Failed), false},
  };
  for (const auto& c : cases) {
    MessageHeader header;
    MessageVisitor visitor;
    visitor.onVersion = c.onVersion;
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    EXPECT_EQ(parseMessage(bb, nullptr, header, visitor), c.ok) << c.what;
    EXPECT_TRUE(header.hasVersion) << c.what;  // set before the callback runs
    EXPECT_EQ(header.hasMutation, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(bb.readIndex(), end) << c.what;
    }
  }

  // The mutation's callback reads its payload with the same buffer; a false from it fails.
  MessageVisitor visitor;
  MutationHeader mutation;
  mutation.field2 = 1;
  visitor.onMutation = [&](kiwi::ByteBuffer& bb, const BinarySchema* schema) {
    return parseMutation(bb, schema, mutation, {}) ? VisitResult::Handled : VisitResult::Failed;
  };
  MessageHeader header;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(parseMessage(bb, nullptr, header, visitor));
  EXPECT_EQ(mutation.field2, 1);                    // absent in the payload: the caller's value stays
  const Bytes badMutation{0x05, 0x01, 0x01, 0x00};  // a mutation that ends after its node change
  kiwi::ByteBuffer bad(badMutation.data(), badMutation.size());
  EXPECT_FALSE(parseMessage(bad, nullptr, header, visitor));
}

TEST(MessageParserTest, UnknownIdsGoThroughThePeerDefinitionOfTheirMessage) {
  // Message id 19, Version id 6 and Mutation id 5: a string "x" each.
  const Bytes bytes{0x00, 'x', 0x00, 0x00};
  auto withField = [&](uint32_t id) {
    Bytes out = bytes;
    out[0] = uint8_t(id);
    return out;
  };
  auto stringField = [](const char* name, uint32_t id) {
    return PeerField{name, kiwi::BinarySchema::kTypeString, id};
  };
  auto peer = peerSchema({{"Other", 2, {stringField("x", 19)}},
                          {"Message", 2, {stringField("extra", 19)}},
                          {"Version", 2, {stringField("extra", 6)}},
                          {"Mutation", 2, {stringField("extra", 5)}}});
  auto lacking = peerSchema({{"Message", 2, {stringField("extra", 20)}}});
  ASSERT_TRUE(peer && lacking);
  using Parse = std::function<bool(kiwi::ByteBuffer&, const BinarySchema*)>;
  struct Case {
    const char* what;
    uint32_t id;
    Parse parse;
  } cases[] = {
      {"message", 19,
       [](kiwi::ByteBuffer& bb, const BinarySchema* s) {
         MessageHeader h;
         return parseMessage(bb, s, h, {});
       }},
      {"version", 6, [](kiwi::ByteBuffer& bb, const BinarySchema* s) { return parseVersion(bb, s, {}); }},
      {"mutation", 5,
       [](kiwi::ByteBuffer& bb, const BinarySchema* s) {
         MutationHeader h;
         return parseMutation(bb, s, h, {});
       }},
  };
  for (const auto& c : cases) {
    const Bytes in = withField(c.id);
    const std::vector<const BinarySchema*> schemas{nullptr, lacking.get(), peer.get()};
    for (const BinarySchema* schema : schemas) {
      kiwi::ByteBuffer bb(in.data(), in.size());
      bool expected = schema == peer.get();
      EXPECT_EQ(c.parse(bb, schema), expected) << c.what;
      if (expected) {
        EXPECT_EQ(bb.readIndex(), in.size()) << c.what;
      }
    }
  }
}

TEST(MessageParserTest, VersionHandsOutEveryElementInStreamOrder) {
  // Field 2 twice (one node change, then two), a string, an int64 and blobs of 0 and 2 bytes.
  const Bytes second{0x07, 0x00, 0x00};
  const Bytes bytes = concat({{0x02, 0x01},
                              kLocked,
                              {0x01, 'a', 0x00, 0x02, 0x02},
                              second,
                              kLocked,
                              {0x03, 0x05, 0x05, 0x02, 0x00, 0x02, 0xAA, 0xBB, 0x04, 0x01, 0x00}});
  Seen seen;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(parseVersion(bb, nullptr, seen.visitor()));
  EXPECT_EQ(bb.readIndex(), bytes.size());
  using Span = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(seen.spans, (std::vector<Span>{{2, 5}, {10, 13}, {13, 16}}));
  EXPECT_EQ(seen.blobs, (std::vector<Bytes>{{}, {0xAA, 0xBB}}));

  // The full decoder agrees: the later array replaces the earlier one.
  MemoryPools pools;
  Version full;
  ASSERT_TRUE(decodeInto(full, bytes));
  ASSERT_EQ(full.nodeChanges()->size(), 2u);
  EXPECT_EQ(encoded(*(*full.nodeChanges())[0]), second);

  // Without callbacks everything is skipped to the same end.
  kiwi::ByteBuffer skipped(bytes.data(), bytes.size());
  EXPECT_TRUE(parseVersion(skipped, nullptr, {}));
  EXPECT_EQ(skipped.readIndex(), bytes.size());
}

TEST(MessageParserTest, FailuresStopThePass) {
  using Parse = std::function<bool(const Bytes&, Seen&)>;
  Parse version = [](const Bytes& in, Seen& seen) {
    kiwi::ByteBuffer bb(in.data(), in.size());
    return parseVersion(bb, nullptr, seen.visitor());
  };
  Parse refusing = [](const Bytes& in, Seen& seen) {
    ChangeVisitor v = seen.visitor();
    v.onBlob = [&seen](std::shared_ptr<Blob> blob) {
      seen.blobs.push_back(blob->bytes());
      return false;
    };
    v.onNodeChange = nullptr;
    kiwi::ByteBuffer bb(in.data(), in.size());
    return parseVersion(bb, nullptr, v);
  };
  Parse mutation = [](const Bytes& in, Seen& seen) {
    MutationHeader header;
    ChangeVisitor v = seen.visitor();
    v.onNodeChange = [](kiwi::ByteBuffer& bb, const BinarySchema* s) {
      return NodeChange::skip(bb, s) && false;
    };
    kiwi::ByteBuffer bb(in.data(), in.size());
    return parseMutation(bb, nullptr, header, v);
  };
  struct Case {
    const char* what;
    Parse parse;
    Bytes bytes;
    size_t blobsSeen;
  } cases[] = {
      {"blob longer than the data", version, {0x05, 0x02, 0x01, 0x0A, 0x05, 0x01, 0x02}, 1},
      {"blob count cut short", version, {0x05, 0x80}, 0},
      {"node change cut short", version, {0x02, 0x01, 0x07, 0x01}, 0},
      {"no terminator", version, {0x03, 0x01}, 0},
      {"blob refused", refusing, {0x05, 0x02, 0x00, 0x00, 0x00}, 1},
      {"node change refused", mutation, concat({{0x01, 0x01}, kLocked, {0x00}}), 0},
      {"int64 cut short", mutation, {0x02, 0x80}, 0},
  };
  for (const auto& c : cases) {
    Seen seen;
    EXPECT_FALSE(c.parse(c.bytes, seen)) << c.what;
    EXPECT_EQ(seen.blobs.size(), c.blobsSeen) << c.what;
  }
}

TEST(MessageParserTest, MutationHeader) {
  struct Case {
    const char* what;
    Bytes bytes;
    int64_t field2;
    bool pageGraft;
  } cases[] = {
      {"nothing", {0x00}, 0, false},
      {"page graft byte 2", {0x04, 0x02, 0x00}, 0, true},
      {"page graft byte 0", {0x04, 0x00, 0x00}, 0, false},
      {"the later mark wins", {0x04, 0x01, 0x04, 0x00, 0x00}, 0, false},
      {"field 2", {0x02, 0x03, 0x00}, -2, false},
  };
  for (const auto& c : cases) {
    MutationHeader header;
    kiwi::ByteBuffer bb(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(parseMutation(bb, nullptr, header, {})) << c.what;
    EXPECT_EQ(header.field2, c.field2) << c.what;
    EXPECT_EQ(header.pageGraft, c.pageGraft) << c.what;
  }

  // Node changes and blobs of a mutation reach the callbacks as in a version.
  const Bytes bytes = concat({{0x03, 0x01, 0x01, 0x09, 0x01, 0x01}, kLocked, {0x00}});
  Seen seen;
  MutationHeader header;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(parseMutation(bb, nullptr, header, seen.visitor()));
  EXPECT_EQ(seen.blobs, (std::vector<Bytes>{{0x09}}));
  EXPECT_EQ(seen.spans.size(), 1u);
}

}  // namespace
}  // namespace Schema
