#include "bridge/include/bridge/base/api_buffer_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace bridge {
namespace {

constexpr uint32_t kInvalid = ApiBufferTable::kInvalidHandle;

TEST(ApiBufferTableTest, IssuesHandlesFromOneAndNeverReusesThem) {
  ApiBufferTable table;
  const uint32_t a = table.alloc(16);
  const uint32_t b = table.alloc(0);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(table.size(a), 16u);
  EXPECT_NE(table.get(b), nullptr);  // a zero-size block still has its own handle
  EXPECT_EQ(table.size(b), 0u);
  std::memset(table.get(a), 0xAB, 16);

  table.free(a);
  EXPECT_EQ(table.get(a), nullptr);
  EXPECT_EQ(table.size(a), 0u);
  EXPECT_EQ(table.alloc(4), 3u);

  // Unknown, repeated and failure handles change nothing.
  for (uint32_t h : {a, 0u, kInvalid, 99u}) table.free(h);
  EXPECT_EQ(table.count(), 2u);
}

TEST(ApiBufferTableTest, AdoptTakesOverMallocdBlocks) {
  ApiBufferTable table;
  EXPECT_EQ(table.adopt(nullptr, 8), kInvalid);
  void* block = std::malloc(8);
  EXPECT_EQ(table.adopt(block, 0), kInvalid);
  EXPECT_EQ(table.count(), 0u);

  const uint32_t h = table.adopt(block, 8);
  EXPECT_EQ(table.get(h), block);
  // The same address again keeps its handle and takes the new size.
  EXPECT_EQ(table.adopt(block, 5), h);
  EXPECT_EQ(table.size(h), 5u);
  table.free(h);
  EXPECT_EQ(table.count(), 0u);
}

// Blocks still registered when the table goes are released with it (checked by the leak
// sanitizers and valgrind runs).
TEST(ApiBufferTableTest, DestructionReleasesRemainingBlocks) {
  auto table = std::make_unique<ApiBufferTable>();
  table->alloc(32);
  table->adopt(std::malloc(7), 7);
  EXPECT_EQ(table->count(), 2u);
  table.reset();
}

// After the counter wraps, 0, the failure value and live handles are skipped.
TEST(ApiBufferTableTest, WrappedCounterSkipsReservedAndLiveHandles) {
  ApiBufferTable table;
  const uint32_t live1 = table.alloc(1);  // 1
  const uint32_t live2 = table.alloc(1);  // 2
  table.setNextHandleForTesting(0xFFFFFFFEu);
  EXPECT_EQ(table.alloc(1), 0xFFFFFFFEu);
  const uint32_t wrapped = table.alloc(1);
  EXPECT_EQ(wrapped, 3u);
  EXPECT_NE(wrapped, live1);
  EXPECT_NE(wrapped, live2);
  EXPECT_EQ(table.size(live1), 1u);
  EXPECT_EQ(table.count(), 4u);
}

TEST(ApiBufferTableTest, EightThreadsAllocateReadAndFree) {
  ApiBufferTable table;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::vector<uint32_t>> kept(kThreads);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const uint32_t h = table.alloc(8);
        auto* p = static_cast<uint8_t*>(table.get(h));
        std::memset(p, t, 8);
        if (table.size(h) != 8 || p[7] != t) ++mismatches;
        if (i % 4 == 0) {
          kept[t].push_back(h);
        } else {
          table.free(h);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  std::set<uint32_t> unique;
  for (auto& v : kept) unique.insert(v.begin(), v.end());
  EXPECT_EQ(unique.size(), size_t(kThreads * kRounds / 4));
  EXPECT_EQ(table.count(), unique.size());
}

}  // namespace
}  // namespace bridge
