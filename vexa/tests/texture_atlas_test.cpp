#include "vexa/src/gpu/texture_atlas.h"

#include <gtest/gtest.h>

#include <functional>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

struct PackerCase {
  const char* name;
  int32_t width;
  int32_t height;
  std::vector<std::pair<int32_t, int32_t>> before;  // rectangles placed first
  std::vector<SkylineSegment> startSkyline;         // replaces the skyline when not empty
  std::pair<int32_t, int32_t> request;
  bool placed;
  Point location;
  std::vector<SkylineSegment> skyline;
};

// Builds a packer whose skyline is exactly `segments` by placing columns of those heights.
void ShapeSkyline(SkylineRectPacker* packer, const std::vector<SkylineSegment>& segments) {
  Point at;
  for (const auto& s : segments) {
    if (s.y > 0) ASSERT_TRUE(packer->addRect(s.width, s.y, &at));
  }
}

TEST(SkylineRectPackerTest, PlacesOnTheLowestThenNarrowestSegment) {
  std::vector<PackerCase> cases = {
      {"first rect", 64, 64, {}, {}, {10, 20}, true, {0, 0}, {{0, 20, 10}, {10, 0, 54}}},
      {"second rect merges", 64, 64, {{10, 20}}, {}, {10, 20}, true, {10, 0}, {{0, 20, 20}, {20, 0, 44}}},
      {"wide rect over two segments",
       64,
       64,
       {{10, 20}},
       {},
       {60, 5},
       true,
       {0, 20},
       {{0, 25, 60}, {60, 0, 4}}},
      {"narrower segment wins a tie",
       44,
       64,
       {},
       {{0, 5, 30}, {30, 10, 4}, {34, 5, 10}},
       {8, 8},
       true,
       {34, 5},
       {{0, 5, 30}, {30, 10, 4}, {34, 13, 8}, {42, 5, 2}}},
      {"wider than the area", 64, 64, {}, {}, {65, 1}, false, {-7, -7}, {{0, 0, 64}}},
      {"fits nowhere", 64, 64, {{64, 60}}, {}, {10, 10}, false, {0, 0}, {{0, 60, 64}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkylineRectPacker packer(c.width, c.height);
    Point at;
    for (auto [w, h] : c.before) ASSERT_TRUE(packer.addRect(w, h, &at));
    ShapeSkyline(&packer, c.startSkyline);
    if (!c.startSkyline.empty()) ASSERT_EQ(packer.skyline(), c.startSkyline);
    Point location = {-7, -7};
    EXPECT_EQ(packer.addRect(c.request.first, c.request.second, &location), c.placed);
    EXPECT_EQ(location, c.location);
    EXPECT_EQ(packer.skyline(), c.skyline);
  }
  SkylineRectPacker packer(64, 64);
  Point at;
  packer.addRect(10, 20, &at);
  packer.addRect(30, 5, &at);
  EXPECT_EQ(packer.usedArea(), 350);
  packer.reset();
  EXPECT_EQ(packer.usedArea(), 0);
  EXPECT_EQ(packer.skyline(), (std::vector<SkylineSegment>{{0, 0, 64}}));
}

TEST(UsedPlotSetTest, AddsEachPlotOnce) {
  UsedPlotSet set;
  uint64_t a = (3ULL << 56) | (5ULL << 48) | 77;
  uint64_t b = (0ULL << 56) | (5ULL << 48) | 78;
  EXPECT_TRUE(set.add(a));
  EXPECT_FALSE(set.add(a));
  EXPECT_TRUE(set.add(b));
  EXPECT_FALSE(set.add(b | 1));  // another generation of the same plot
}

TEST(AtlasSizeTest, SquareForMaskFormatZeroAndHalfHeightOtherwise) {
  EXPECT_EQ(AtlasSizeFor(0, 16384).textureHeight, 2048);
  EXPECT_EQ(AtlasSizeFor(1, 16384).textureHeight, 1024);
  EXPECT_EQ(AtlasSizeFor(0, 1024).textureWidth, 1024);
  EXPECT_EQ(AtlasSizeFor(2, 4096).plotWidth, 512);
}

// 64 x 64 pages of four 32 x 32 plots; a 30 x 30 request fills a plot.
constexpr int32_t kPage = 64;
constexpr int32_t kPlot = 32;

struct Reservation {
  bool ok;
  uint64_t key = 0;
  Rect rect;
};

TEST(TextureAtlasTest, PlotsAreOrderedFromTheBottomRight) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  uint64_t counter = 1;
  auto atlas = TextureAtlas::Make(scope.context()->proxyProvider(), PixelFormat::ALPHA_8, kPage, kPage, kPlot,
                                  kPlot, &counter);
  ASSERT_NE(atlas, nullptr);
  uint64_t key = 0;
  Rect rect;
  ASSERT_TRUE(atlas->reserve(10, 4, 1, &key, &rect));
  ASSERT_EQ(atlas->pageCount(), 1u);
  EXPECT_EQ(atlas->plotsPerPage(), 4);
  const auto& page = atlas->page(0);
  EXPECT_EQ(page.plotSlots[0]->offsetX(), 32);
  EXPECT_EQ(page.plotSlots[0]->offsetY(), 32);
  EXPECT_EQ(page.recentPlots.front()->offsetX(), 0);
  EXPECT_EQ(page.recentPlots.front()->offsetY(), 0);
  // The first rectangle lands in the top-left plot, inside its one-pixel margin.
  EXPECT_EQ(rect, Rect::MakeLTRB(1, 1, 11, 5));
  EXPECT_EQ(atlas->findPlot(key), page.recentPlots.front());
  EXPECT_EQ(atlas->textureProxies().size(), 1u);
  EXPECT_EQ(atlas->textureProxies()[0]->width(), kPage);
}

TEST(TextureAtlasTest, ReserveSequences) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Step {
    uint16_t size;
    uint64_t markToken;  // 0: do not mark
    uint64_t flushToken;
    bool ok;
    size_t pages;
  };
  struct SequenceCase {
    const char* name;
    PixelFormat format;
    std::vector<Step> steps;
  };
  auto fill = [](int plots, uint64_t token, uint64_t flush, size_t startPages) {
    std::vector<Step> steps;
    for (int i = 0; i < plots; ++i) {
      steps.push_back({30, token, flush, true, startPages + static_cast<size_t>(i) / 4});
    }
    return steps;
  };
  auto concat = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<SequenceCase> cases = {
      {"fits a plot, not one pixel more", PixelFormat::ALPHA_8, {{30, 0, 1, true, 1}, {31, 0, 1, false, 1}}},
      {"oversized request adds no page", PixelFormat::ALPHA_8, {{200, 0, 1, false, 0}}},
      {"texture cannot be made", PixelFormat::Unknown, {{4, 0, 1, false, 0}, {4, 0, 1, false, 0}}},
      {"fifth page while every plot is in use", PixelFormat::ALPHA_8,
       concat(fill(16, 5, 5, 1), {{30, 5, 5, true, 5}})},
      {"pages stop at the cap", PixelFormat::ALPHA_8,
       concat(fill(static_cast<int>(TextureAtlas::kMaxPages) * 4, 5, 5, 1),
              {{30, 0, 5, false, TextureAtlas::kMaxPages}})},
      {"idle plot recycled instead of a fifth page", PixelFormat::ALPHA_8,
       concat(fill(16, 1, 1, 1), {{30, 0, 2, true, 4}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t counter = 1;
    auto atlas =
        TextureAtlas::Make(scope.context()->proxyProvider(), c.format, kPage, kPage, kPlot, kPlot, &counter);
    ASSERT_NE(atlas, nullptr);
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      uint64_t key = 0;
      Rect rect;
      ASSERT_EQ(atlas->reserve(step.size, step.size, step.flushToken, &key, &rect), step.ok);
      EXPECT_EQ(atlas->pageCount(), step.pages);
      EXPECT_EQ(atlas->textureProxies().size(), atlas->pageCount());
      if (step.ok) {
        ASSERT_NE(atlas->findPlot(key), nullptr);
        if (step.markToken != 0) atlas->markUsed(key, step.markToken);
        keys.push_back(key);
      }
    }
    if (std::string(c.name) == "idle plot recycled instead of a fifth page") {
      // The recycled plot's first owner lost its content; the others kept theirs.
      int lost = 0;
      for (size_t i = 0; i + 1 < keys.size(); ++i) lost += atlas->findPlot(keys[i]) == nullptr;
      EXPECT_EQ(lost, 1);
    }
  }
}

TEST(TextureAtlasTest, IdleAtlasDropsItsLastPageAfterEnoughFlushes) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  uint64_t counter = 1;
  auto atlas = TextureAtlas::Make(scope.context()->proxyProvider(), PixelFormat::ALPHA_8, kPage, kPage, kPlot,
                                  kPlot, &counter);
  uint64_t key = 0;
  Rect rect;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(atlas->reserve(30, 30, 1, &key, &rect));
    atlas->markUsed(key, 1);
  }
  ASSERT_EQ(atlas->pageCount(), 2u);
  uint64_t token = 2;
  atlas->trimAfterFlush(token++);  // the flush that used them
  // 128 idle flushes leave an atlas alone; from the 129th on, each flush ages the plots, and the
  // last page goes once every plot on it has been idle for more than 32 of those.
  int idleFlushes = 0;
  while (atlas->pageCount() == 2 && idleFlushes < 1000) {
    atlas->trimAfterFlush(token++);
    ++idleFlushes;
  }
  EXPECT_EQ(idleFlushes, 128 + 33);
  EXPECT_EQ(atlas->pageCount(), 1u);
  EXPECT_EQ(atlas->textureProxies().size(), 1u);
  // A key of the dropped page names nothing, and marking it is harmless.
  EXPECT_EQ(atlas->findPlot(key), nullptr);
  atlas->markUsed(key, token);
}

}  // namespace
}  // namespace vexa
