#include "vexa/src/core/buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vexa/src/core/data.h"

namespace vexa {
namespace {

TEST(BufferTest, EmptyAndReleased) {
  Buffer empty(0);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.bytes(), nullptr);
  EXPECT_EQ(empty.release(), nullptr);
  EXPECT_FALSE(empty.alloc(0));

  Buffer buffer(4);
  ASSERT_EQ(buffer.size(), 4u);
  std::memcpy(buffer.bytes(), "abcd", 4);
  auto data = buffer.release();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size(), 4u);
  EXPECT_EQ(std::memcmp(data->data(), "abcd", 4), 0);
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(buffer.bytes(), nullptr);
  EXPECT_TRUE(buffer.alloc(8));
  EXPECT_EQ(buffer.size(), 8u);
}

TEST(BufferTest, CopiedEmptyDataIsTheSharedEmptyBlock) {
  auto a = Data::MakeWithCopy(nullptr, 0);
  auto b = Data::MakeWithCopy("x", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size(), 0u);
  EXPECT_EQ(a.get(), b.get());
}

}  // namespace
}  // namespace vexa
