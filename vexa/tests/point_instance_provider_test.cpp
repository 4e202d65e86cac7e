#include "vexa/src/gpu/point_instance_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/premul_color.h"

namespace vexa {
namespace {

TEST(PointInstanceProviderTest, WritesPositionsAndPackedColours) {
  BlockAllocator allocator(256);
  const Point points[] = {{1, 2}, {3, 4}};
  const Color colors[] = {{1, 0, 0, 0.5f}, {0, 1, 1, 1}};
  auto* plain = PointInstanceProvider::Make(&allocator, points, nullptr, 2, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->dataSize(), 16u);
  float out[6] = {};
  plain->writeInstances(out);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 4);
  auto* colored = PointInstanceProvider::Make(&allocator, points, colors, 2, ColorSpace::MakeSRGB());
  ASSERT_NE(colored, nullptr);
  EXPECT_EQ(colored->dataSize(), 24u);
  colored->writeInstances(out);
  uint32_t packed = 0;
  std::memcpy(&packed, &out[2], 4);
  // (1, 0, 0, 0.5) premultiplied: 127, 0, 0, 127.
  EXPECT_EQ(packed, 127u | (127u << 24));
  std::memcpy(&packed, &out[5], 4);
  EXPECT_EQ(packed, PackPremulColor(colors[1]));
  auto* converted = PointInstanceProvider::Make(&allocator, points, colors, 2, ColorSpace::MakeDisplayP3());
  converted->writeInstances(out);
  std::memcpy(&packed, &out[5], 4);
  EXPECT_NE(packed, PackPremulColor(colors[1]));
  EXPECT_EQ(PointInstanceProvider::Make(&allocator, nullptr, nullptr, 2, nullptr), nullptr);
  EXPECT_EQ(PointInstanceProvider::Make(&allocator, points, nullptr, 0, nullptr), nullptr);
  // While a provider lives its allocator cannot be cleared.
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    allocator.clear();
    cleared = true;
  });
  plain->~PointInstanceProvider();
  colored->~PointInstanceProvider();
  EXPECT_FALSE(cleared);
  converted->~PointInstanceProvider();
  clearer.join();
  EXPECT_TRUE(cleared);
}

}  // namespace
}  // namespace vexa
