#include "vexa/src/core/unique_id.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vexa {
namespace {

TEST(UniqueKeyTest, FreshAndAppendedLayouts) {
  UniqueKey a = UniqueKey::Make();
  UniqueKey b = UniqueKey::Make();
  ASSERT_EQ(a.count(), 1u);
  EXPECT_NE(a.data()[0], 0u);
  EXPECT_EQ(a.hash(), a.domainID());
  EXPECT_NE(a, b);

  const uint32_t tag[] = {7, 9};
  UniqueKey once = UniqueKey::Append(a, tag, 1);
  ASSERT_EQ(once.count(), 3u);
  EXPECT_EQ(once.data()[1], a.domainID());
  EXPECT_EQ(once.data()[2], 7u);
  // Hash of {id, 7}: h = 2, then h ^= w + 0x9E3779B9 + (h << 6) + (h >> 2) per word.
  uint32_t h = 2;
  h ^= a.domainID() + 0x9E3779B9u + (h << 6) + (h >> 2);
  h ^= 7u + 0x9E3779B9u + (h << 6) + (h >> 2);
  EXPECT_EQ(once.data()[0], h);

  UniqueKey twice = UniqueKey::Append(once, tag + 1, 1);
  ASSERT_EQ(twice.count(), 4u);
  EXPECT_EQ(twice.data()[2], 7u);
  EXPECT_EQ(twice.data()[3], 9u);
  EXPECT_EQ(twice, UniqueKey::Append(a, tag, 2));
  EXPECT_NE(UniqueKey::Append(b, tag, 1), once);

  EXPECT_EQ(UniqueKey::Append(a, nullptr, 3), a);
  EXPECT_EQ(UniqueKey::Append(a, tag, 0), a);
  UniqueKey none = UniqueKey::Append(UniqueKey(), tag, 2);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.useCount(), 0);
  EXPECT_EQ(none.hash(), 0u);
  EXPECT_EQ(none, UniqueKey());
}

TEST(UniqueKeyTest, CopiesAndMovesCountHolders) {
  UniqueKey a = UniqueKey::Make();
  EXPECT_EQ(a.useCount(), 1);
  {
    UniqueKey copy = a;
    UniqueKey derived = UniqueKey::Append(a, std::vector<uint32_t>{1}.data(), 1);
    EXPECT_EQ(a.useCount(), 3);
    UniqueKey moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.useCount(), 0);
    EXPECT_EQ(moved, a);
    EXPECT_EQ(a.useCount(), 3);
    EXPECT_EQ(a.useCount(), 3);
    moved = UniqueKey::Make();  // releases a's domain before taking the new one
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(moved.useCount(), 1);
  }
  EXPECT_EQ(a.useCount(), 1);
}

TEST(LazyUniqueKeyTest, OneDomainUntilReset) {
  LazyUniqueKey slot;
  std::vector<UniqueKey> keys(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { keys[i] = slot.get(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const auto& key : keys) {
    EXPECT_EQ(key, keys[0]);
  }
  EXPECT_EQ(keys[0].useCount(), 9);  // the slot and eight keys

  ResetCachedRef(slot);
  EXPECT_EQ(keys[0].useCount(), 8);
  UniqueKey fresh = slot.get();
  EXPECT_NE(fresh, keys[0]);
  EXPECT_EQ(fresh.useCount(), 2);
}

}  // namespace
}  // namespace vexa
