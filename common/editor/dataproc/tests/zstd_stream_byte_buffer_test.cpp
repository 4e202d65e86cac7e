#include "dataproc/src/utils/zstd_stream_byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/compress_tool.h"
#include "dataproc/tests/support/read_kinds.h"
#include "dataproc/tests/support/zstd_program.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::Bytes;
using testing::compress;
using testing::Kind;
using testing::readOne;
using testing::runZstd;

// A Kiwi stream of every value kind, with strings long and short, written by the plain writer.
struct Item {
  Kind kind;
  uint64_t value;
  std::string text;
};

struct Document {
  std::vector<Item> items;
  Bytes bytes;
};

Document makeDocument(size_t targetSize, uint32_t seed) {
  std::mt19937_64 rng(seed);
  kiwi::ByteBuffer w;
  Document doc;
  while (w.size() < targetSize) {
    Item it{Kind(rng() % 10), rng(), {}};
    switch (it.kind) {
      case Kind::Byte:
        w.writeByte(uint8_t(it.value));
        break;
      case Kind::Bool:
        w.writeByte(uint8_t(it.value % 3));
        break;
      case Kind::Uint:
        w.writeVarUint(uint32_t(it.value >> (rng() % 32)));
        break;
      case Kind::Int:
        w.writeVarInt(int32_t(it.value >> (rng() % 32)));
        break;
      case Kind::Float: {
        float f = (it.value % 5 == 0) ? 0.0f : float(int64_t(it.value % 20001) - 10000) / 7.0f;
        w.writeVarFloat(f);
        break;
      }
      case Kind::String:
      case Kind::SkipString:
        it.text.assign(rng() % 50 == 0 ? 70000 : rng() % 40, char('a' + rng() % 26));
        w.writeString(it.text);
        break;
      case Kind::Skip:
        it.value = rng() % 20 == 0 ? 300000 : rng() % 64;
        for (uint64_t i = 0; i < it.value; ++i) w.writeByte(uint8_t(rng()));
        break;
      case Kind::Uint64:
        w.writeVarUint64(it.value >> (rng() % 64));
        break;
      case Kind::Int64:
        w.writeVarInt64(int64_t(it.value >> (rng() % 64)));
        break;
    }
    doc.items.push_back(std::move(it));
  }
  doc.bytes.assign(w.data(), w.data() + w.size());
  return doc;
}

// Reads the document's items from both buffers, comparing each result and read position, with
// pins held across long stretches now and then, then one read of every kind past the end.
void readAlongside(kiwi::ByteBuffer& plain, ZstdStreamByteBuffer& stream, const Document& doc,
                   uint32_t seed) {
  std::mt19937 rng(seed);
  uint64_t pinnedAt = 0;
  bool pinned = false;
  uint64_t maxWindow = 0;
  int pinRounds = 0;
  for (size_t i = 0; i < doc.items.size(); ++i) {
    const Item& it = doc.items[i];
    if (!pinned && rng() % 100 == 0) {
      pinnedAt = stream.readIndex();
      ASSERT_EQ(stream.pin(pinnedAt), 1u);
      ASSERT_EQ(stream.pin(pinnedAt + 1), 2u);  // nested; the lower one holds
      pinned = true;
    }
    std::string a = readOne(plain, it.kind, it.value);
    std::string b = readOne(stream, it.kind, it.value);
    ASSERT_EQ(a, b) << "item " << i;
    ASSERT_EQ(plain.readIndex(), stream.readIndex()) << "item " << i;
    if (it.kind == Kind::String) ASSERT_EQ(a, "ok " + it.text);
    maxWindow = std::max(maxWindow, stream.windowLength());
    if (pinned && stream.readIndex() - pinnedAt > (9 << 19)) {
      ASSERT_LE(stream.windowBase(), pinnedAt);
      ASSERT_EQ(std::memcmp(stream.dataAt(pinnedAt), plain.dataAt(pinnedAt), stream.readIndex() - pinnedAt),
                0);
      EXPECT_EQ(stream.unpin(), 1u);
      EXPECT_EQ(stream.unpin(), 0u);
      EXPECT_EQ(stream.unpin(), 0u);
      pinned = false;
      ++pinRounds;
    }
  }
  EXPECT_GT(pinRounds, 0);
  EXPECT_EQ(stream.readIndex(), doc.bytes.size());
  if (!pinned) {
    EXPECT_LT(maxWindow, doc.bytes.size());  // passed bytes were dropped
  }
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(readOne(plain, Kind(k), 1), readOne(stream, Kind(k), 1)) << k;
    EXPECT_EQ(plain.readIndex(), stream.readIndex());
  }
}

class ZstdStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    doc_ = new Document(makeDocument(12 << 20, 7));
    framed_ = new Bytes(compress(doc_->bytes));
  }
  static void TearDownTestSuite() {
    delete doc_;
    delete framed_;
  }
  static Document* doc_;
  static Bytes* framed_;
};
Document* ZstdStreamTest::doc_ = nullptr;
Bytes* ZstdStreamTest::framed_ = nullptr;

TEST_F(ZstdStreamTest, StreamReadsWhatAPlainBufferReads) {
  ASSERT_EQ(runZstd("-d", *framed_), doc_->bytes);
  for (size_t chunk : {size_t(4096), size_t(65536), kStreamChunkSize}) {
    SCOPED_TRACE(chunk);
    kiwi::ByteBuffer plain(doc_->bytes.data(), doc_->bytes.size());
    ZstdStreamByteBuffer stream(framed_->data(), framed_->size(), chunk);
    ASSERT_TRUE(stream.valid());
    readAlongside(plain, stream, *doc_, uint32_t(chunk));
    EXPECT_TRUE(stream.finished());
  }
}

TEST_F(ZstdStreamTest, PinnedBytesStayUntilReleased) {
  ZstdStreamByteBuffer stream(framed_->data(), framed_->size(), kStreamChunkSize);
  ASSERT_TRUE(stream.valid());
  ASSERT_TRUE(stream.skip(1000));
  EXPECT_EQ(stream.pin(1000), 1u);
  EXPECT_EQ(stream.pin(1500), 2u);
  ASSERT_TRUE(stream.skip(6 << 20));
  uint8_t b = 0;
  ASSERT_TRUE(stream.readByte(b));
  EXPECT_LE(stream.windowBase(), 1000u);
  EXPECT_EQ(std::memcmp(stream.dataAt(1000), doc_->bytes.data() + 1000, 6 << 20), 0);
  EXPECT_EQ(stream.unpin(), 1u);
  ASSERT_TRUE(stream.readByte(b));
  EXPECT_LE(stream.windowBase(), 1000u);  // still held by the other pin
  EXPECT_EQ(stream.unpin(), 0u);
  ASSERT_TRUE(stream.readByte(b));
  EXPECT_EQ(stream.windowBase(), stream.readIndex());
  EXPECT_EQ(*stream.dataAt(stream.readIndex()), doc_->bytes[stream.readIndex()]);
  EXPECT_EQ(stream.size(), stream.windowBase() + stream.windowLength());
}

// The frame kinds the zstd program makes, through the one-shot path, the stream buffer and the
// buffer factory.
TEST(ZstdFramesTest, FrameKinds) {
  Bytes text;
  for (int i = 0; i < 50000; ++i) {
    std::string line = "line " + std::to_string(i * 7919 % 100003) + ";";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes second(text.begin(), text.begin() + 1000);
  Bytes withSize = compress(text), withoutSize = compress(text, false);
  Bytes secondWithSize = compress(second), secondWithoutSize = compress(second, false);
  ASSERT_EQ(runZstd("-d", withSize), text);
  ASSERT_EQ(runZstd("-d", withoutSize), text);

  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Bytes truncated(withoutSize.begin(), withoutSize.begin() + withoutSize.size() / 2);
  Bytes truncatedWithSize(withSize.begin(), withSize.begin() + withSize.size() / 2);
  Bytes corrupted = withSize;
  for (size_t i = corrupted.size() / 3; i < corrupted.size() / 3 + 8; ++i) corrupted[i] ^= 0x5A;
  const Bytes oneByte = {0x28};

  struct Case {
    const char* what;
    Bytes frame;
    bool isFrame;
    Bytes oneShot;  // expected one-shot output (empty: fails)
    const char* oneShotLog;
    Bytes streamed;    // what the stream buffer yields before it stops
    bool streamFails;  // the read past its bytes fails for a reason other than the end
  };
  bool zstdOk = true;
  Bytes zstdTruncated = runZstd("-d", truncated, &zstdOk);
  EXPECT_FALSE(zstdOk);
  runZstd("-d", corrupted, &zstdOk);
  EXPECT_FALSE(zstdOk);
  const std::vector<Case> cases = {
      {"with content size", withSize, true, text, nullptr, text, false},
      {"without content size", withoutSize, true, text, nullptr, text, false},
      {"concatenated, first with size",
       join(withSize, secondWithSize),
       true,
       {},
       "decompression failed: ",
       text,
       false},
      {"concatenated, first without size", join(withoutSize, secondWithSize), true, text, nullptr, text,
       false},
      {"concatenated, no sizes", join(withoutSize, secondWithoutSize), true, text, nullptr, text, false},
      {"truncated without size", truncated, true, {}, nullptr, {}, false},
      {"truncated with size", truncatedWithSize, true, {}, "decompression failed: ", {}, false},
      {"corrupted", corrupted, true, {}, "decompression failed: ", {}, true},
      {"one byte",
       oneByte,
       false,
       {},
       "cannot get decompressed size, maybe not a valid ZSTD frame",
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isZstdFrame(c.frame.data(), c.frame.size()), c.isFrame);
    foundation::testing::LogCapture logs;
    Bytes oneShot = decompressZstd(c.frame.data(), c.frame.size());
    if (std::string(c.what).rfind("truncated without", 0) == 0) {
      // The streamed one-shot path hands back what the frame held before the cut: a prefix of
      // the text, at least as long as the zstd program got out of it.
      ASSERT_FALSE(oneShot.empty());
      ASSERT_LE(oneShot.size(), text.size());
      EXPECT_TRUE(std::equal(oneShot.begin(), oneShot.end(), text.begin()));
      EXPECT_GE(oneShot.size(), zstdTruncated.size());
    } else {
      EXPECT_EQ(oneShot, c.oneShot);
    }
    if (c.oneShotLog) EXPECT_TRUE(logs.containsSubstring(c.oneShotLog));

    auto made = createByteBuffer(c.frame.data(), c.frame.size());
    ASSERT_NE(made, nullptr);
    if (!c.isFrame) {
      EXPECT_EQ(made->data(), c.frame.data());  // the caller's bytes, not copied
      EXPECT_EQ(made->size(), c.frame.size());
      continue;
    }
    auto* stream = dynamic_cast<ZstdStreamByteBuffer*>(made.get());
    ASSERT_NE(stream, nullptr);
    // Read byte by byte to the first failure; a cut frame yields the prefix zstd could produce.
    Bytes got;
    uint8_t b = 0;
    while (stream->readByte(b)) got.push_back(b);
    EXPECT_EQ(b, 0);
    if (!c.streamed.empty()) EXPECT_EQ(got, c.streamed);
    if (std::string(c.what).rfind("truncated", 0) == 0) {
      EXPECT_LT(got.size(), text.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), text.begin()));
    }
    if (c.streamFails) EXPECT_TRUE(logs.containsSubstring("zstd stream decompression failed: "));
    // The bytes before the failed read stay readable.
    if (!got.empty()) {
      stream->setIndex(stream->size() - 1);
      ASSERT_TRUE(stream->readByte(b));
      EXPECT_EQ(b, got.back());
    }
  }
}

TEST(ZstdFramesTest, EdgesOfConstructionAndSize) {
  Bytes empty = compress({});
  ASSERT_TRUE(isZstdFrame(empty.data(), empty.size()));
  EXPECT_TRUE(decompressZstd(empty.data(), empty.size()).empty());
  EXPECT_FALSE(isZstdFrame(nullptr, 0));

  Bytes small = compress(Bytes(100, 'x'));
  foundation::testing::LogCapture logs;
  ZstdStreamByteBuffer tooSmall(small.data(), small.size(), 4095);
  EXPECT_FALSE(tooSmall.valid());
  auto texts = logs.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "failed to extend buffer, tried sizes from 4095 to 4096, current buffer=0, decompressed=0");
  EXPECT_EQ(texts[1], "failed to decompress initial chunk");

  // A corrupted first block: the factory hands back nothing.
  Bytes noisy(200000);
  std::mt19937 rng(3);
  for (auto& b : noisy) b = uint8_t(rng() % 7);
  Bytes bad = compress(noisy);
  for (size_t i = 8; i < 40; ++i) bad[i] ^= 0xFF;
  if (isZstdFrame(bad.data(), bad.size())) EXPECT_EQ(createByteBuffer(bad.data(), bad.size()), nullptr);
}

}  // namespace
}  // namespace dataproc
