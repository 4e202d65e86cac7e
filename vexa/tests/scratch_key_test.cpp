#include <gtest/gtest.h>

#include <unordered_map>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {
namespace {

TEST(ScratchKeyTest, WordsAreTheHashThenTheList) {
  BytesKey bytes;
  bytes.write(7u);
  bytes.write(10);
  bytes.write(20);
  ScratchKey key = bytes;
  ASSERT_EQ(key.count(), 4u);
  const uint32_t list[] = {7, 10, 20};
  uint32_t h = 3;
  for (uint32_t w : list) h ^= w + 0x9E3779B9u + (h << 6) + (h >> 2);
  EXPECT_EQ(key.data()[0], h);
  EXPECT_EQ(key.hash(), h);
  EXPECT_EQ(key.data()[3], 20u);
  EXPECT_EQ(BytesKeyHasher()(bytes), h);
  EXPECT_EQ(BytesKeyHasher()(BytesKey()), 0u);
  EXPECT_TRUE(ScratchKey(BytesKey()).empty());

  BytesKey other;
  other.write(7u);
  other.write(10);
  other.write(20.0f);
  EXPECT_NE(ScratchKey(other), key);
  EXPECT_FALSE(other == bytes);
  ScratchKey copy = key;
  EXPECT_EQ(copy, key);
  std::unordered_map<ScratchKey, int, ResourceKeyHasher> map;
  map[key] = 1;
  EXPECT_EQ(map.count(copy), 1u);
}

}  // namespace
}  // namespace vexa
