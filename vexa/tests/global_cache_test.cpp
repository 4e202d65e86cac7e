#include "vexa/src/gpu/global_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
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

// The 16-bit indices of an uploaded index buffer, read by mapping it.
std::vector<uint16_t> ReadIndices(const std::shared_ptr<GPUBufferProxy>& proxy) {
  auto resource = std::static_pointer_cast<BufferResource>(proxy->resource());
  if (resource == nullptr) return {};
  auto* buffer = static_cast<GLBuffer*>(resource->gpuBuffer().get());
  glBindBuffer(GL_COPY_READ_BUFFER, buffer->bufferID());
  const auto* data =
      static_cast<const uint16_t*>(glMapBufferRange(GL_COPY_READ_BUFFER, 0, buffer->size(), GL_MAP_READ_BIT));
  if (data == nullptr) return {};
  std::vector<uint16_t> indices(data, data + buffer->size() / sizeof(uint16_t));
  glUnmapBuffer(GL_COPY_READ_BUFFER);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return indices;
}

TEST(GlobalCacheTest, SharedIndexPatternsRepeatShiftedByTheirVertices) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* cache = context->globalCache();
  struct Case {
    std::string name;
    std::function<std::shared_ptr<GPUBufferProxy>()> get;
    size_t perPattern;
    uint16_t vertices;
    size_t repeats;
    std::vector<uint16_t> head;  // the pattern's first indices
    std::vector<uint16_t> tail;  // its last indices
  };
  const std::vector<Case> cases = {
      {"rounded fill",
       [cache] { return cache->getRRectIndexBuffer(false, 1); },
       54,
       16,
       1024,
       {0, 1, 5, 0, 5, 4},
       {5, 6, 10, 5, 10, 9}},
      {"rounded stroke",
       [cache] { return cache->getRRectIndexBuffer(true, 2); },
       48,
       16,
       1024,
       {0, 1, 5, 0, 5, 4},
       {9, 10, 14, 9, 14, 13}},
      {"rounded, aliased",
       [cache] { return cache->getRRectIndexBuffer(true, 0); },
       6,
       4,
       1024,
       {0, 1, 2},
       {0, 2, 3}},
      {"hairline line",
       [cache] { return cache->getHairlineLineIndexBuffer(); },
       18,
       6,
       256,
       {0, 1, 3, 0, 3, 2},
       {0, 2, 4, 1, 5, 3}},
      {"hairline quad",
       [cache] { return cache->getHairlineQuadIndexBuffer(); },
       9,
       5,
       256,
       {0, 1, 2},
       {1, 4, 2}},
  };
  std::vector<std::shared_ptr<GPUBufferProxy>> proxies;
  for (const auto& c : cases) {
    proxies.push_back(c.get());
    ASSERT_NE(proxies.back(), nullptr) << c.name;
    EXPECT_EQ(c.get(), proxies.back()) << c.name;
  }
  // The quads of aliased rounded rectangles are one buffer whatever the stroke.
  EXPECT_EQ(cache->getRRectIndexBuffer(false, 0), proxies[2]);
  EXPECT_NE(proxies[0], proxies[1]);
  EXPECT_NE(proxies[3], proxies[4]);
  context->flushAndSubmit(true);
  for (size_t n = 0; n < cases.size(); ++n) {
    const auto& c = cases[n];
    const auto indices = ReadIndices(proxies[n]);
    ASSERT_EQ(indices.size(), c.perPattern * c.repeats) << c.name;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), indices.begin())) << c.name;
    EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(), indices.begin() + c.perPattern - c.tail.size()))
        << c.name;
    size_t mismatches = 0;
    for (size_t i = c.perPattern; i < indices.size(); ++i) {
      const auto copy = i / c.perPattern;
      if (indices[i] != indices[i % c.perPattern] + copy * c.vertices) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << c.name;
  }
}

}  // namespace
}  // namespace vexa
