#include "vexa/src/gpu/global_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

TEST(GlobalCacheTest, GradientTablesAreSharedByStopsAndTheLeastRecentIsEvicted) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  GlobalCache cache(scope.context());
  const Color colors[] = {{1, 0, 0, 1}, {0, 0, 1, 0.5f}};
  // Stops that differ from the base in one value only, or in their number.
  auto gradient = [&cache, &colors](float end, float red = 1, int32_t count = 2) {
    Color stops[] = {{red, colors[0].green, colors[0].blue, colors[0].alpha}, colors[1]};
    const float positions[] = {0, end};
    return cache.getGradient(stops, positions, count);
  };

  auto base = gradient(1);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->width(), 256);
  EXPECT_EQ(base->height(), 1);
  EXPECT_EQ(gradient(1), base);
  EXPECT_EQ(cache.gradientCount(), 1u);
  const auto shortened = gradient(0.99999994f);
  const auto dimmed = gradient(1, 0.99999994f);
  const auto single = gradient(1, 1, 1);
  for (const auto& other : {shortened, dimmed, single}) {
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, base);
  }
  EXPECT_NE(shortened, dimmed);
  EXPECT_EQ(cache.gradientCount(), 4u);

  // Fill the cache with the base among the oldest, then touch it: the next oldest goes.
  std::vector<std::shared_ptr<TextureProxy>> held;
  for (size_t i = cache.gradientCount(); i < GlobalCache::kMaxGradientCount; ++i) {
    held.push_back(gradient(0.5f + 0.01f * static_cast<float>(i)));
  }
  EXPECT_EQ(cache.gradientCount(), GlobalCache::kMaxGradientCount);
  EXPECT_EQ(gradient(1), base);
  EXPECT_EQ(gradient(0.99999994f), shortened);
  // Now the dimmed one is the least recent.
  const auto newcomer = gradient(0.25f);
  EXPECT_EQ(cache.gradientCount(), GlobalCache::kMaxGradientCount);
  EXPECT_EQ(gradient(1), base);
  EXPECT_EQ(gradient(0.99999994f), shortened);
  EXPECT_EQ(gradient(0.25f), newcomer);
  EXPECT_EQ(gradient(1, 1, 1), single);
  // The evicted one comes back as a new texture, pushing out the oldest of the filling ones.
  const auto again = gradient(1, 0.99999994f);
  EXPECT_NE(again, dimmed);
  EXPECT_EQ(gradient(1, 0.99999994f), again);
  EXPECT_EQ(cache.gradientCount(), GlobalCache::kMaxGradientCount);
  EXPECT_NE(gradient(0.5f + 0.01f * 4), held.front());
  EXPECT_EQ(gradient(0.5f + 0.01f * 31), held.back());
}

}  // namespace
}  // namespace vexa
