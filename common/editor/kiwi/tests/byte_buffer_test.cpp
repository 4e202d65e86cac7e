#include "kiwi/src/byte_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace kiwi {
namespace {

std::vector<uint8_t> bytesOf(const ByteBuffer& bb) {
  return {bb.data(), bb.data() + bb.size()};
}

template <class T>
struct WireCase {
  T value;
  std::vector<uint8_t> bytes;
};

// Each value written with `write` gives exactly its bytes, and `read` takes them back whole.
template <class T>
void checkWireTable(const std::vector<WireCase<T>>& cases, void (ByteBuffer::*write)(T),
                    bool (ByteBuffer::*read)(T&)) {
  for (const auto& c : cases) {
    ByteBuffer bb;
    (bb.*write)(c.value);
    EXPECT_EQ(bytesOf(bb), c.bytes) << c.value;
    ByteBuffer in(c.bytes.data(), c.bytes.size());
    T out = T(1);
    EXPECT_TRUE((in.*read)(out));
    EXPECT_EQ(out, c.value);
    EXPECT_EQ(in.readIndex(), c.bytes.size()) << c.value;
  }
}

TEST(ByteBufferTest, VarUintTable) {
  checkWireTable<uint32_t>({{0, {0x00}},
                            {127, {0x7F}},
                            {128, {0x80, 0x01}},
                            {300, {0xAC, 0x02}},
                            {4294967295u, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}},
                           &ByteBuffer::writeVarUint, &ByteBuffer::readVarUint);
}

TEST(ByteBufferTest, VarIntTable) {
  checkWireTable<int32_t>({{-1, {0x01}},
                           {1, {0x02}},
                           {-2, {0x03}},
                           {-2147483647 - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
                           {2147483647, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}}},
                          &ByteBuffer::writeVarInt, &ByteBuffer::readVarInt);
}

TEST(ByteBufferTest, VarUint64Table) {
  std::vector<uint8_t> eight80(8, 0x80);
  auto with = [](std::vector<uint8_t> v, uint8_t last) {
    v.push_back(last);
    return v;
  };
  checkWireTable<uint64_t>({{0, {0x00}},
                            {127, {0x7F}},
                            {128, {0x80, 0x01}},
                            {1ull << 56, with(eight80, 0x01)},
                            {1ull << 63, with(eight80, 0x80)},
                            {~0ull, std::vector<uint8_t>(9, 0xFF)}},
                           &ByteBuffer::writeVarUint64, &ByteBuffer::readVarUint64);
  ByteBuffer bb;
  bb.writeVarInt64(-1);
  bb.writeVarInt64(std::numeric_limits<int64_t>::min());
  ByteBuffer in(bb.data(), bb.size());
  int64_t a = 0, b = 0;
  EXPECT_TRUE(in.readVarInt64(a));
  EXPECT_TRUE(in.readVarInt64(b));
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, std::numeric_limits<int64_t>::min());
}

TEST(ByteBufferTest, VarFloatTable) {
  struct Case {
    float value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0.0f, {0x00}},
               {-0.0f, {0x00}},
               {std::numeric_limits<float>::denorm_min(), {0x00}},
               {1.0f, {0x7F, 0x00, 0x00, 0x00}},
               {-1.0f, {0x7F, 0x01, 0x00, 0x00}},
               {2.0f, {0x80, 0x00, 0x00, 0x00}}};
  for (const auto& c : cases) {
    ByteBuffer bb;
    bb.writeVarFloat(c.value);
    EXPECT_EQ(bytesOf(bb), c.bytes) << c.value;
    ByteBuffer in(c.bytes.data(), c.bytes.size());
    float out = 5.0f;
    EXPECT_TRUE(in.readVarFloat(out));
    float expected = c.bytes.size() == 1 ? 0.0f : c.value;
    EXPECT_EQ(std::memcmp(&out, &expected, 4), 0) << c.value;
  }
}

TEST(ByteBufferTest, ReadersStopAtTheEnd) {
  const uint8_t five[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  ByteBuffer a(five, sizeof five);
  uint32_t u = 0;
  EXPECT_TRUE(a.readVarUint(u));
  EXPECT_EQ(a.readIndex(), 5u);

  const uint8_t shortFloat[] = {0x7F, 0x00, 0x00};
  ByteBuffer b(shortFloat, sizeof shortFloat);
  float f = 3.0f;
  EXPECT_FALSE(b.readVarFloat(f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(b.readIndex(), 1u);

  ByteBuffer empty(static_cast<const uint8_t*>(nullptr), 0);
  f = 3.0f;
  EXPECT_FALSE(empty.readVarFloat(f));
  EXPECT_EQ(f, 3.0f);
  uint8_t byte = 9;
  EXPECT_FALSE(empty.readByte(byte));
  EXPECT_EQ(byte, 0);
  bool flag = true;
  EXPECT_FALSE(empty.readBool(flag));
  EXPECT_FALSE(flag);

  const uint8_t partial[] = {0x80, 0x81};
  ByteBuffer c(partial, sizeof partial);
  EXPECT_FALSE(c.readVarUint(u));
  EXPECT_EQ(u, 0x80u);
  int32_t i = 7;
  ByteBuffer d(partial, sizeof partial);
  EXPECT_FALSE(d.readVarInt(i));
  EXPECT_EQ(i, 0);

  const uint8_t two[] = {0x02};
  ByteBuffer e(two, 1);
  EXPECT_TRUE(e.readBool(flag));
  EXPECT_TRUE(flag);
}

TEST(ByteBufferTest, Strings) {
  const uint8_t noNul[] = {'a', 'b'};
  ByteBuffer a(noNul, 2);
  std::string s = "keep";
  EXPECT_FALSE(a.readString(s));
  EXPECT_EQ(s, "keep");
  EXPECT_FALSE(a.skipString());
  EXPECT_EQ(a.readIndex(), 0u);

  const uint8_t lone[] = {0x00};
  ByteBuffer b(lone, 1);
  EXPECT_TRUE(b.readString(s));
  EXPECT_EQ(s, "");
  EXPECT_EQ(b.readIndex(), 1u);

  ByteBuffer w;
  w.writeString(std::string("ab\0cd", 5));
  EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{'a', 'b', 0}));
  ByteBuffer r(w.data(), w.size());
  EXPECT_TRUE(r.skipString());
  EXPECT_EQ(r.readIndex(), 3u);
}

// What each reader leaves behind when its bytes run out, including a read position that was set
// at or past the end.
TEST(ByteBufferTest, FailedReadsLeaveTheirState) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t start;
    uint64_t indexAfter;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0},
      {"index at the end", {1, 2}, 2, 2},
      {"index past the end", {1, 2}, 9, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = [&] {
      auto bb = std::make_unique<ByteBuffer>(c.bytes.data(), c.bytes.size());
      bb->setIndex(c.start);
      return bb;
    };
    uint8_t byte = 7;
    EXPECT_FALSE(fresh()->readByte(byte));
    EXPECT_EQ(byte, 0);
    bool flag = true;
    EXPECT_FALSE(fresh()->readBool(flag));
    EXPECT_FALSE(flag);
    float f = 3.0f;
    EXPECT_FALSE(fresh()->readVarFloat(f));
    EXPECT_EQ(f, 3.0f);
    uint32_t u = 7;
    EXPECT_FALSE(fresh()->readVarUint(u));
    EXPECT_EQ(u, 0u);
    int32_t i = 7;
    EXPECT_FALSE(fresh()->readVarInt(i));
    EXPECT_EQ(i, 0);
    std::string s = "keep";
    auto bb = fresh();
    EXPECT_FALSE(bb->readString(s));
    EXPECT_EQ(s, "keep");
    EXPECT_FALSE(bb->skipString());
    EXPECT_FALSE(bb->skip(1));
    EXPECT_EQ(bb->readIndex(), c.indexAfter);
  }

  // A varint cut short keeps the bits read so far and stays past them.
  const uint8_t cut[] = {0x85, 0x80};
  ByteBuffer a(cut, sizeof cut);
  uint32_t u = 0;
  EXPECT_FALSE(a.readVarUint(u));
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(a.readIndex(), 2u);

  // Strings follow one another; the base class pins nothing.
  const uint8_t texts[] = {'a', 'b', 0, 'c', 0};
  ByteBuffer b(texts, sizeof texts);
  std::string s;
  EXPECT_EQ(b.pin(0), 0u);
  EXPECT_TRUE(b.readString(s));
  EXPECT_EQ(s, "ab");
  EXPECT_TRUE(b.readString(s));
  EXPECT_EQ(s, "c");
  EXPECT_EQ(b.readIndex(), 5u);
  EXPECT_EQ(b.unpin(), 0u);
}

TEST(ByteBufferTest, Skip) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteBuffer bb(bytes, 3);
  EXPECT_TRUE(bb.skip(3));
  EXPECT_TRUE(bb.skip(0));
  bb.setIndex(1);
  EXPECT_FALSE(bb.skip(3));
  EXPECT_EQ(bb.readIndex(), 1u);
}

TEST(ByteBufferTest, Growth) {
  uint8_t caller[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ByteBuffer view(caller, 10);
  view.writeByte(42);
  EXPECT_EQ(view.capacity(), 22u);
  EXPECT_TRUE(view.ownsData());
  EXPECT_NE(view.data(), caller);
  EXPECT_EQ(view.data()[9], 9);
  EXPECT_EQ(view.data()[10], 42);
  EXPECT_EQ(caller[9], 9);

  ByteBuffer fresh;
  uint8_t* first = fresh.data();
  for (int i = 0; i < 256; ++i) fresh.writeByte(uint8_t(i));
  EXPECT_EQ(fresh.data(), first);
  EXPECT_EQ(fresh.capacity(), 256u);
  fresh.writeByte(0);
  EXPECT_EQ(fresh.capacity(), 514u);
  EXPECT_EQ(fresh.size(), 257u);
  EXPECT_EQ(fresh.data()[255], 255);
}

TEST(ByteBufferTest, WriteRollbackRestoresTheLength) {
  ByteBuffer bb;
  bb.writeVarUint(300);
  {
    WriteRollback rollback(bb);
    bb.writeString("partial");
  }
  EXPECT_EQ(bytesOf(bb), (std::vector<uint8_t>{0xAC, 0x02}));
  {
    WriteRollback rollback(bb);
    bb.writeByte(7);
    EXPECT_TRUE(rollback.keep());
  }
  EXPECT_EQ(bytesOf(bb), (std::vector<uint8_t>{0xAC, 0x02, 0x07}));
  // A read position past the new end moves back to it; truncating never lengthens.
  bb.setIndex(3);
  bb.truncate(1);
  EXPECT_EQ(bb.readIndex(), 1u);
  bb.truncate(5);
  EXPECT_EQ(bytesOf(bb), (std::vector<uint8_t>{0xAC}));
}

}  // namespace
}  // namespace kiwi
