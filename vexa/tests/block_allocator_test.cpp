#include "vexa/src/core/block_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vexa {
namespace {

TEST(BlockAllocatorTest, BlocksDoubleAndTailsAreLeftBehind) {
  BlockAllocator allocator(256);
  auto* first = static_cast<uint8_t*>(allocator.allocate(40));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(allocator.allocate(16)), first + 40);
  EXPECT_EQ(allocator.blockCount(), 1u);
  allocator.allocate(300);  // does not fit the 200 left: a 512-byte block
  EXPECT_EQ(allocator.blockCount(), 2u);
  allocator.allocate(300);  // 212 left in the second: a 1024-byte block
  EXPECT_EQ(allocator.blockCount(), 3u);
  allocator.allocate(10);  // fits the third block; the tail of the first is not reused
  EXPECT_EQ(allocator.blockCount(), 3u);
  allocator.allocate(5000);  // 2048, 4096, 8192
  EXPECT_EQ(allocator.blockCount(), 4u);
  auto [start, used] = allocator.currentBlock();
  EXPECT_NE(start, nullptr);
  EXPECT_EQ(used, 5000u);
  EXPECT_EQ(allocator.usedSize(), 40u + 16 + 300 + 300 + 10 + 5000);

  BlockAllocator capped(16384, 2097152);
  EXPECT_NE(capped.allocate(3 * 1024 * 1024), nullptr);
  EXPECT_EQ(capped.currentBlock().second, 3u * 1024 * 1024);

  BlockAllocator zero(100);
  EXPECT_NE(zero.allocate(0), nullptr);
  EXPECT_EQ(zero.blockCount(), 1u);
}

TEST(BlockAllocatorTest, AlignedPlacementSkipsToTheBoundary) {
  struct alignas(16) Wide {
    explicit Wide(int v) : value(v) {}
    double a = 0;
    int value;
  };
  BlockAllocator allocator(64);
  auto* odd = static_cast<uint8_t*>(allocator.allocate(3));
  ASSERT_NE(odd, nullptr);
  auto* wide = allocator.make<Wide>(7);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % alignof(Wide), 0u);
  EXPECT_EQ(wide->value, 7);
  // The plain form stays byte-packed right after the aligned object.
  EXPECT_EQ(static_cast<uint8_t*>(allocator.allocate(1)), reinterpret_cast<uint8_t*>(wide + 1));
  // A request that needs a new block is aligned in it too, whatever malloc returned.
  auto* pointers = allocator.allocateArray<void*>(40);
  ASSERT_NE(pointers, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers) % alignof(void*), 0u);
  EXPECT_EQ(allocator.blockCount(), 2u);
  void* page = allocator.allocate(8, 4096);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  EXPECT_EQ(allocator.allocate(8, 3), nullptr);
  EXPECT_EQ(allocator.allocateArray<uint64_t>(SIZE_MAX / 4), nullptr);
}

TEST(BlockAllocatorTest, ClearAndRelease) {
  BlockAllocator allocator(256);
  EXPECT_EQ(allocator.release(), nullptr);
  allocator.allocate(200);
  allocator.allocate(400);
  allocator.allocate(900);
  EXPECT_EQ(allocator.blockCount(), 3u);
  allocator.clear(300);  // keeps the first block (256) and the second (the total reaches 768)
  EXPECT_EQ(allocator.blockCount(), 2u);
  EXPECT_EQ(allocator.usedSize(), 0u);
  EXPECT_EQ(allocator.currentBlock().first, nullptr);
  EXPECT_EQ(allocator.release(), nullptr);
  EXPECT_EQ(allocator.blockCount(), 2u);

  allocator.allocate(10);
  auto buffer = allocator.release();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->blockCount(), 1u);
  EXPECT_EQ(allocator.blockCount(), 0u);
  allocator.allocate(10);
  allocator.clear(0);
  EXPECT_EQ(allocator.blockCount(), 0u);
}

TEST(BlockAllocatorTest, ClearWaitsForReferences) {
  BlockAllocator allocator(256);
  allocator.allocate(10);
  auto reference = allocator.addReference();
  EXPECT_EQ(allocator.addReference(), reference);
  std::atomic<bool> dropped{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dropped = true;
    reference.reset();
  });
  allocator.clear();
  EXPECT_TRUE(dropped.load());
  worker.join();
}

}  // namespace
}  // namespace vexa
