#include "dataproc/src/utils/decode_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataproc/tests/support/zstd_program.h"
#include "foundation/tests/log_capture.h"
#include "kiwi/tests/support/schema_bytes.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using testing::Bytes;
using testing::compress;

Bytes encodedMessage(uint32_t session, uint32_t type, const std::string& text = {}) {
  Schema::Message m;
  m.set_sessionID(session);
  m.set_type(type);
  if (!text.empty()) m.set_field14(text);
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(m.encode(bb));
  return {bb.data(), bb.data() + bb.size()};
}

// The same frame announcing a 2 GiB window: one-shot decompression does not care, the streaming
// decompressor refuses windows that large once the content does not fit in its output at once.
Bytes withHugeWindow(const Bytes& frame, uint32_t contentSize) {
  uint8_t fhd = frame[4];
  bool single = (fhd >> 5) & 1;
  const size_t dictSizes[] = {0, 1, 2, 4};
  const size_t fcsSizes[] = {single ? size_t(1) : size_t(0), 2, 4, 8};
  size_t header = 5 + (single ? 0 : 1) + dictSizes[fhd & 3] + fcsSizes[fhd >> 6];
  Bytes out(frame.begin(), frame.begin() + 4);
  out.push_back(uint8_t((2 << 6) | (fhd & 4)));  // 4-byte content size, keeps the checksum flag
  out.push_back(21 << 3);                        // window log 10 + 21
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(contentSize >> (8 * i)));
  out.insert(out.end(), frame.begin() + header, frame.end());
  return out;
}

TEST(DecodeUtilTest, MessagesPlainCompressedAndFallingBack) {
  const Bytes plain = encodedMessage(77, 8);
  const Bytes large = encodedMessage(77, 8, std::string(600000, 'q'));
  Bytes broken = plain;
  broken.insert(broken.begin(), {0x7F, 0x01});  // field 127, unknown without a peer schema
  struct Case {
    const char* what;
    Bytes bytes;
    bool decodes;
    std::vector<std::string> logs;
  };
  const std::vector<Case> cases = {
      {"plain", plain, true, {}},
      {"compressed", compress(plain), true, {}},
      {"compressed without size", compress(plain, false), true, {}},
      {"stream cannot start",
       withHugeWindow(compress(large), uint32_t(large.size())),
       true,
       {"zstd stream decompression failed: Frame requires too much memory for decoding",
        "failed to decompress initial chunk",
        "failed to create ZstdStreamByteBuffer, falling back to regular decode"}},
      {"streaming decode fails",
       compress(broken),
       false,
       {"streaming decode failed at index 1, decompressed " + std::to_string(broken.size()) + " bytes",
        "streaming decode failed, falling back to regular decompress"}},
      {"plain and broken", broken, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    foundation::testing::LogCapture logs;
    auto m = decodeMessage(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(logs.texts(), c.logs);
    ASSERT_EQ(m != nullptr, c.decodes);
    if (m) {
      ASSERT_NE(m->sessionID(), nullptr);
      EXPECT_EQ(*m->sessionID(), 77u);
      EXPECT_EQ(*m->type(), 8u);
    }
  }
}

TEST(DecodeUtilTest, SchemaIsReplacedOnlyBySuccess) {
  // The peer knows a field 200 of Message that this build does not.
  Bytes known = kiwi::test_support::schemaBytes(
      {{"Message",
        2,
        {{"sessionID", kiwi::BinarySchema::kTypeUint, 1}, {"extra", kiwi::BinarySchema::kTypeUint, 200}}}});
  Bytes message = {1, 5, 0xC8, 0x01, 0x2A, 0};  // sessionID 5, field 200 = 42, end
  Bytes frame = compress(message);

  foundation::testing::LogCapture logs;
  ASSERT_TRUE(setBinarySchema(known.data(), known.size()));
  const Schema::BinarySchema* current = currentBinarySchema();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(logs.texts().back(), "binary schema set successfully, size: " + std::to_string(known.size()));

  const Bytes garbage = {0x05, 'M'};
  EXPECT_FALSE(setBinarySchema(garbage.data(), garbage.size()));
  EXPECT_EQ(logs.texts().back(), "failed to parse binary schema, size: 2");
  EXPECT_FALSE(setBinarySchema(nullptr, 0));
  EXPECT_EQ(logs.texts().back(), "received empty schema buffer");
  EXPECT_EQ(currentBinarySchema(), current);

  for (const Bytes* bytes : {&message, &frame}) {
    auto m = decodeMessage(bytes->data(), bytes->size());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m->sessionID(), 5u);
  }
}

TEST(DecodeUtilTest, NodeChanges) {
  Schema::MemoryPools pools;
  Schema::NodeChange change;
  change.set_name("frame 1");
  change.set_opacity(0.5f);
  kiwi::ByteBuffer bb;
  ASSERT_TRUE(change.encode(bb));
  auto decoded = decodeNodeChange(bb.data(), bb.size());
  ASSERT_NE(decoded, nullptr);
  ASSERT_NE(decoded->opacity(), nullptr);
  EXPECT_EQ(*decoded->opacity(), 0.5f);

  foundation::testing::LogCapture logs;
  const Bytes truncated(bb.data(), bb.data() + bb.size() - 1);
  EXPECT_EQ(decodeNodeChange(truncated.data(), truncated.size()), nullptr);
  EXPECT_EQ(logs.texts(),
            std::vector<std::string>{"decode node change failed, size: " + std::to_string(truncated.size())});
}

}  // namespace
}  // namespace dataproc
