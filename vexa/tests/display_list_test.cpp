#include "vexa/src/layers/display_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/background_blur_style.h"
#include "vexa/src/layers/blur_filter.h"
#include "vexa/src/layers/drop_shadow_style.h"
#include "vexa/src/layers/image_layer.h"
#include "vexa/src/layers/inner_shadow_style.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_raster_cache.h"
#include "vexa/src/layers/shadow_filter.h"
#include "vexa/src/layers/tile_grid.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

using BoxLayer = TestFillLayer;

TEST(DisplayListTest, ZoomKeys) {
  struct Case {
    float scale;
    int precision;
    int64_t key;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {2.5f, 1000, 2500},
      {0.5f, 1000, -2000},
      {0.3f, 1000, -3333},
      {0.0001f, 1000, 0},
      {-1, 1000, 0},
      {NAN, 1000, 0},
      {-NAN, 1000, 0},
      {inf, 1000, DisplayList::kMaxZoomKey},
      {-inf, 1000, 0},
      {1e30f, 1000, DisplayList::kMaxZoomKey},
      {1e10f, 1 << 30, DisplayList::kMaxZoomKey},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayList::ZoomKey(c.scale, c.precision), c.key) << c.scale;

  DisplayList list;
  list.setZoomKeyPrecision(1000);
  list.setZoomScale(0.5f);
  EXPECT_EQ(list.keyScale(), 0.5f);
  list.setZoomScale(NAN);
  EXPECT_EQ(list.zoomKey(), 0);
}

TEST(DisplayListTest, DirtyRegionsMapToWholeDevicePixels) {
  auto mapped = DisplayList::MapDirtyRegions({Rect::MakeLTRB(10.2f, 10.2f, 20.7f, 20.7f), Rect::MakeEmpty()},
                                             Matrix::I(), false, std::nullopt);
  EXPECT_EQ(mapped, std::vector<Rect>{Rect::MakeLTRB(9, 9, 22, 22)});
  mapped = DisplayList::MapDirtyRegions({Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(100, 0, 110, 10)},
                                        Matrix::MakeScale(2, 2), true, Rect::MakeWH(64, 64));
  EXPECT_EQ(mapped, std::vector<Rect>{Rect::MakeLTRB(0, 0, 21, 21)});
}

std::vector<uint8_t> Pixels(Surface* surface) {
  std::vector<uint8_t> pixels(surface->width() * surface->height() * 4);
  auto info =
      ImageInfo::Make(surface->width(), surface->height(), ColorType::RGBA8888, AlphaType::Premultiplied);
  EXPECT_TRUE(surface->readPixels(info, pixels.data()));
  return pixels;
}

// Seeded edit scripts rendered directly, through the partial cache and through tiles give the same
// pixels: the dirty regions cover every change.
struct ModeCase {
  int mode;
  int tileSize;
  int fallbackMode;
};

class CachedFramesTest : public testing::TestWithParam<ModeCase> {};

INSTANTIATE_TEST_SUITE_P(Modes, CachedFramesTest,
                         testing::Values(ModeCase{1, 256, 0}, ModeCase{2, 32, 0}, ModeCase{2, 24, 0},
                                         ModeCase{2, 256, 0}, ModeCase{2, 32, 1}, ModeCase{2, 32, 2}));

TEST_P(CachedFramesTest, EqualDirectFrames) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 96;
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto color = [&]() { return Color{uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0.3f, 1)}; };
    auto box = [&]() {
      const float x = std::round(uniform(-10, 80)), y = std::round(uniform(-10, 80));
      return Rect::MakeXYWH(x, y, std::round(uniform(4, 40)), std::round(uniform(4, 40)));
    };

    DisplayList direct, partial;
    direct.setRenderMode(0);
    partial.setRenderMode(GetParam().mode);
    partial.setTileSize(GetParam().tileSize);
    partial.setZoomFallbackMode(GetParam().fallbackMode);
    for (DisplayList* list : {&direct, &partial}) {
      list->setZoomKeyPrecision(1000);
      list->setZoomScale(1);
      list->setBackgroundColor({1, 1, 1, 1});
    }
    // The same tree twice, edited in step.
    std::vector<std::shared_ptr<BoxLayer>> layers[2];
    for (int t = 0; t < 2; ++t) {
      DisplayList* list = t == 0 ? &direct : &partial;
      std::mt19937 build(seed * 7);
      for (int i = 0; i < 10; ++i) {
        auto layer =
            BoxLayer::Make(Rect::MakeXYWH(i * 8.0f, i * 6.0f, 20, 20), Color{0.1f * i, 0.5f, 0.9f, 1});
        layers[t].push_back(layer);
        const size_t parent = i < 3 ? 0 : build() % i;
        if (i < 3) {
          list->root()->addChild(layer);
        } else {
          layers[t][parent]->addChild(layer);
        }
      }
    }
    // A blur's bounds reach twice its sigma while its kernel reaches three times: a clipped redraw
    // misses the last tail of the kernel, up to 3/255 at sharp edges.
    bool blurred = false;
    auto surfaceA = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
    auto surfaceB = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
    ASSERT_NE(surfaceA, nullptr);
    ASSERT_NE(surfaceB, nullptr);
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE(frame);
      const int edits = 1 + random() % 3;
      for (int e = 0; e < edits; ++e) {
        const int kind = random() % 13;
        const size_t index = random() % layers[0].size();
        const size_t other = random() % layers[0].size();
        const Rect r = box();
        const Color c = color();
        const float a = uniform(0, 1);
        const Matrix m =
            Matrix::MakeAll(uniform(0.5f, 1.5f), uniform(-0.3f, 0.3f), std::round(uniform(-20, 20)),
                            uniform(-0.3f, 0.3f), uniform(0.5f, 1.5f), std::round(uniform(-20, 20)), 0, 0, 1);
        const float zoom = std::round(uniform(0.5f, 2) * 4) / 4;
        const float dx = std::round(uniform(-10, 10)), dy = std::round(uniform(-10, 10));
        // A blend the fixed-function stage does: modes that read the destination in the shader
        // differ by up to 2/255 between a whole-surface and a clipped redraw.
        const BlendMode mode = random() % 2 ? BlendMode::Screen : BlendMode::SrcOver;
        const bool flag = random() % 2;
        for (int t = 0; t < 2; ++t) {
          auto& list = layers[t];
          DisplayList* displayList = t == 0 ? &direct : &partial;
          switch (kind) {
            case 0:
              list[index]->setBox(r, c);
              break;
            case 1:
              list[index]->setAlpha(a);
              break;
            case 2:
              list[index]->setMatrix(m);
              break;
            case 3:
              list[index]->setVisible(flag);
              break;
            case 4:
              list[index]->setBlendMode(mode);
              break;
            case 5:
              list[index]->setScrollRect(flag ? r : Rect::MakeEmpty());
              break;
            case 6:
              list[index]->setGroupOpacity(flag);
              break;
            case 7:
              // Refused (with a message) when it would close a cycle.
              testing::internal::CaptureStderr();
              list[index]->addChild(list[other]);
              testing::internal::GetCapturedStderr();
              break;
            case 8:
              displayList->root()->addChild(list[index]);
              break;
            case 9:
              displayList->setZoomScale(zoom);
              displayList->setContentOffset(dx, dy);
              break;
            case 10:
              // Each tree gets its own filter objects.
              blurred = blurred || flag;
              if (flag) {
                list[index]->setFilters({BlurFilter::Make(a * 4, (1 - a) * 3)});
              } else {
                list[index]->setFilters({});
              }
              break;
            case 11: {
              std::vector<std::shared_ptr<LayerStyle>> styles;
              const int which = static_cast<int>(a * 4);
              blurred = blurred || which == 1 || which == 2;
              if (which == 1) styles.push_back(DropShadowStyle::Make(3, 4, a * 3, 2, {0, 0, 0, 0.6f}, flag));
              if (which == 2) styles.push_back(InnerShadowStyle::Make(2, 3, 2, a * 2, {0.1f, 0, 0.3f, 0.8f}));
              if (which == 3) styles.push_back(DropShadowStyle::Make(-2, 1, 0, 0, {0.2f, 0.4f, 0, 1}, true));
              list[index]->setLayerStyles(std::move(styles));
              break;
            }
            case 12:
              testing::internal::CaptureStderr();
              list[index]->setMaskType(static_cast<int>(a * 6));
              list[index]->setMask(flag && index != other ? list[other] : nullptr);
              testing::internal::GetCapturedStderr();
              break;
          }
        }
      }
      direct.render(surfaceA.get(), true);
      partial.render(surfaceB.get(), true);
      // Stand-ins from other zoom levels are refined by idle frames.
      for (int idle = 0; idle < 100 && partial.hasContentChanged(); ++idle)
        partial.render(surfaceB.get(), true);
      const auto a = Pixels(surfaceA.get());
      const auto b = Pixels(surfaceB.get());
      int worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      ASSERT_LE(worst, blurred ? 3 : 1);
      EXPECT_FALSE(partial.hasContentChanged());
    }
  }
}

// Unchanged subtrees are drawn from raster caches kept in the GPU resource cache: when the texture
// size equals the drawn size (the blurred group spans exactly 64 units, the limit) the cached
// frame equals the uncached one; a change drops the subtree's cache, and a new size limit
// replaces the record. (Other sizes are resampled: the size rule picks powers of two.)
TEST(DisplayListTest, RasterCachedFramesEqualUncachedOnes) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  DisplayList cached, plain;
  std::shared_ptr<Layer> groups[2];
  std::shared_ptr<BoxLayer> boxes[2];
  for (int t = 0; t < 2; ++t) {
    DisplayList* list = t == 0 ? &cached : &plain;
    list->setZoomKeyPrecision(1000);
    list->setZoomScale(1);
    list->setBackgroundColor({1, 1, 1, 1});
    groups[t] = Layer::Make();
    groups[t]->addChild(BoxLayer::Make(Rect::MakeLTRB(3, 3, 36, 36), Color{0.9f, 0.2f, 0.1f, 1}));
    boxes[t] = BoxLayer::Make(Rect::MakeLTRB(20, 20, 61, 52), Color{0.1f, 0.3f, 0.9f, 0.7f});
    groups[t]->addChild(boxes[t]);
    groups[t]->setFilters({BlurFilter::Make(1.5f, 1.5f)});
    list->root()->addChild(groups[t]);
  }
  // Needed side 64 (3..61 grown by the blur's reach of 3): a limit of 64 keeps scale 1.
  cached.setRasterCacheMaxSize(64);
  auto a = Surface::Make(scope.context(), 80, 80, ColorType::RGBA8888);
  auto b = Surface::Make(scope.context(), 80, 80, ColorType::RGBA8888);
  auto compare = [&](const char* step) {
    cached.render(a.get(), true);
    plain.render(b.get(), true);
    const auto pa = Pixels(a.get());
    const auto pb = Pixels(b.get());
    int worst = 0;
    for (size_t i = 0; i < pa.size(); ++i) worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    EXPECT_LE(worst, 1) << step;
  };
  compare("first frame");
  EXPECT_EQ(groups[0]->rasterCache(), nullptr);
  compare("second frame, drawn from the cache");
  ASSERT_NE(groups[0]->rasterCache(), nullptr);
  compare("third frame");
  for (int t = 0; t < 2; ++t) boxes[t]->setBox(Rect::MakeLTRB(24, 18, 61, 50), Color{0.1f, 0.6f, 0.3f, 1});
  EXPECT_EQ(groups[0]->rasterCache(), nullptr);
  compare("after a change");
  compare("cached again");
  ASSERT_NE(groups[0]->rasterCache(), nullptr);
  EXPECT_EQ(groups[0]->rasterCache()->sizeLimit(), 64);
  cached.setRasterCacheMaxSize(128);
  compare("new limit");
  ASSERT_NE(groups[0]->rasterCache(), nullptr);
  EXPECT_EQ(groups[0]->rasterCache()->sizeLimit(), 128);
  // A shadow-only drop shadow lies beside the content it reads (3..61 moved by 6 and grown by
  // the blur's reach of 3 spans 6..70): cached frames still show the shadow of all of it.
  cached.setRasterCacheMaxSize(64);
  for (int t = 0; t < 2; ++t)
    groups[t]->setFilters({DropShadowFilter::Make(6, 0, 1.5f, 1.5f, Color{0.1f, 0.1f, 0.3f, 0.8f}, true)});
  compare("shadow only");
  compare("shadow only, from the cache");
  ASSERT_NE(groups[0]->rasterCache(), nullptr);
  EXPECT_EQ(groups[0]->rasterCache()->sizeLimit(), 64);
}

TEST(DisplayListTest, ContentChangesAndTheDirtyOverlay) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto surface = Surface::Make(scope.context(), 32, 32, ColorType::RGBA8888);
  ASSERT_NE(surface, nullptr);
  DisplayList list;
  list.setZoomKeyPrecision(1000);
  list.setZoomScale(1);
  list.setRenderMode(1);
  auto box = BoxLayer::Make(Rect::MakeWH(8, 8), Color{0, 0, 1, 1});
  list.root()->addChild(box);
  EXPECT_TRUE(list.hasContentChanged());
  list.render(surface.get());
  EXPECT_FALSE(list.hasContentChanged());
  // The root's own transform marks nothing above it.
  list.root()->setAlpha(0.5f);
  EXPECT_FALSE(list.hasContentChanged());

  list.setShowDirtyRegions(true);
  box->setAlpha(0.5f);
  list.render(surface.get());
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_TRUE(list.hasContentChanged()) << frame;
    list.render(surface.get());
  }
  EXPECT_FALSE(list.hasContentChanged());

  // A vanishing zoom draws nothing and clears.
  list.setZoomScale(0.0001f);
  EXPECT_TRUE(list.hasContentChanged());
  list.render(surface.get());
  const auto pixels = Pixels(surface.get());
  for (uint8_t v : pixels) ASSERT_EQ(v, 0);
}

// Budgets, atlas layouts and the pool's limits. The tile size 256 and a texture limit of at least
// 8192 give 32 x 32 tiles per atlas at most.
TEST(DisplayListTest, TilePoolLimits) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Case {
    int width, height, requested, budget;
  };
  const std::vector<Case> cases = {
      {1920, 1080, 0, 56},     {1920, 1080, 1024, 1024}, {1000, 600, 0, 20},
      {1000, 600, 1030, 1030}, {64, 64, 10, 12},
  };
  for (const auto& c : cases) {
    auto surface = Surface::Make(scope.context(), c.width, c.height, ColorType::RGBA8888);
    ASSERT_NE(surface, nullptr);
    DisplayList list;
    list.setMinTileCount(c.requested);
    list.updateTileBudget(surface.get());
    EXPECT_EQ(list.tileBudget(), c.budget) << c.width << "x" << c.height << " " << c.requested;
  }

  auto small = Surface::Make(scope.context(), 64, 64, ColorType::RGBA8888);
  auto large = Surface::Make(scope.context(), 1000, 600, ColorType::RGBA8888);
  {
    // The last atlas is laid out as the remainder block: 20 tiles as 4 x 5.
    DisplayList list;
    list.updateTileBudget(large.get());
    EXPECT_TRUE(list.addAtlasSurface(large.get()));
    ASSERT_EQ(list.cacheSurfaces().size(), 1u);
    EXPECT_EQ(list.cacheSurfaces()[0]->width(), 4 * 256);
    EXPECT_EQ(list.cacheSurfaces()[0]->height(), 5 * 256);
    EXPECT_EQ(list.freeTiles().size(), 20u);
    // The budget is used up.
    EXPECT_FALSE(list.addAtlasSurface(large.get()));
    EXPECT_TRUE(list.createRangeAtlas(large.get(), 1, 1).empty());
    // Taking more than exist hands out nothing and keeps every tile free.
    EXPECT_TRUE(list.takeFreeTiles(large.get(), 21, {}).empty());
    EXPECT_EQ(list.freeTiles().size(), 20u);
    const auto last = list.freeTiles().back();
    const auto taken = list.takeFreeTiles(large.get(), 3, {});
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.back(), last);
    EXPECT_EQ(list.freeTiles().size(), 17u);
    // A target that needs more tiles than the budget drops every atlas first.
    auto wide = Surface::Make(scope.context(), 1920, 1080, ColorType::RGBA8888);
    list.updateTileBudget(wide.get());
    EXPECT_EQ(list.tileBudget(), 56);
    EXPECT_TRUE(list.cacheSurfaces().empty());
    EXPECT_TRUE(list.freeTiles().empty());
  }
  struct RangeCase {
    int requested, columns, rows, atlasColumns, atlasRows;
  };
  // A budget of 12 (10 rounded to a 3 x 4 block) and one of 9 (3 x 3).
  for (const RangeCase& c : {RangeCase{10, 3, 2, 3, 4}, RangeCase{9, 6, 1, 6, 2}, RangeCase{9, 1, 4, 3, 4}}) {
    SCOPED_TRACE(c.columns * 10 + c.rows);
    DisplayList list;
    list.setMinTileCount(c.requested);
    list.updateTileBudget(small.get());
    const auto tiles = list.createRangeAtlas(small.get(), c.columns, c.rows);
    ASSERT_EQ(tiles.size(), size_t(c.columns * c.rows));
    ASSERT_EQ(list.cacheSurfaces().size(), 1u);
    EXPECT_EQ(list.cacheSurfaces()[0]->width(), c.atlasColumns * 256);
    EXPECT_EQ(list.cacheSurfaces()[0]->height(), c.atlasRows * 256);
    for (size_t i = 0; i < tiles.size(); ++i) {
      EXPECT_EQ(tiles[i]->sourceX, int(i) % c.columns);
      EXPECT_EQ(tiles[i]->sourceY, int(i) / c.columns);
    }
    EXPECT_EQ(list.freeTiles().size(), size_t(c.atlasColumns * c.atlasRows - c.columns * c.rows));
  }
  {
    // A range larger than the budget gets nothing.
    DisplayList list;
    list.updateTileBudget(small.get());
    EXPECT_TRUE(list.createRangeAtlas(small.get(), 3, 2).empty());
    EXPECT_TRUE(list.cacheSurfaces().empty());
  }
}

// Rendered tiles stay in place across pans; content edits re-render only the tiles under them,
// and zoom levels other than the current one stand in until idle frames refine them.
TEST(DisplayListTest, TilesAreReusedAcrossFrames) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 96;
  auto target = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
  auto reference = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(reference, nullptr);
  DisplayList tiled, direct;
  tiled.setRenderMode(2);
  tiled.setTileSize(32);
  direct.setRenderMode(0);
  std::vector<std::shared_ptr<BoxLayer>> boxes[2];
  for (int t = 0; t < 2; ++t) {
    DisplayList* list = t == 0 ? &tiled : &direct;
    list->setZoomKeyPrecision(1000);
    list->setZoomScale(1);
    list->setBackgroundColor({1, 1, 1, 1});
    for (int i = 0; i < 4; ++i) {
      auto box =
          BoxLayer::Make(Rect::MakeXYWH(i * 40.0f, i * 30.0f, 50, 40), Color{0.2f * i, 0.6f, 0.3f, 0.8f});
      boxes[t].push_back(box);
      list->root()->addChild(box);
    }
  }
  auto render = [&]() {
    tiled.render(target.get());
    direct.render(reference.get());
    const auto a = Pixels(target.get());
    const auto b = Pixels(reference.get());
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
  };
  auto both = [&](auto&& edit) {
    edit(tiled, boxes[0]);
    edit(direct, boxes[1]);
  };
  EXPECT_LE(render(), 1);
  const TileGrid* grid = tiled.tileGrid(tiled.zoomKey());
  ASSERT_NE(grid, nullptr);
  const auto first = grid->getTile(1, 1);
  ASSERT_NE(first, nullptr);
  const size_t atlases = tiled.cacheSurfaces().size();

  // Pan by one tile: the tile keeps its position and atlas square.
  both([](DisplayList& list, auto&) { list.setContentOffset(-32, -32); });
  EXPECT_LE(render(), 1);
  grid = tiled.tileGrid(tiled.zoomKey());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getTile(1, 1), first);
  EXPECT_EQ(tiled.cacheSurfaces().size(), atlases);

  // An edit far from the tile leaves it untouched; one over it re-renders it in place.
  both([](DisplayList&, auto& list) { list[3]->setAlpha(0.3f); });
  EXPECT_LE(render(), 1);
  EXPECT_EQ(tiled.tileGrid(tiled.zoomKey())->getTile(1, 1), first);
  both([](DisplayList&, auto& list) { list[0]->setBox(Rect::MakeXYWH(30, 30, 20, 20), Color{1, 0, 0, 1}); });
  EXPECT_LE(render(), 1);
  EXPECT_FALSE(tiled.hasContentChanged());

  // Zooming with stand-ins: the first frame shows the old level scaled, idle frames refine it,
  // and the settled frame equals the direct one.
  tiled.setZoomFallbackMode(1);
  tiled.setIdleFrameTileQuota(2);
  both([](DisplayList& list, auto&) { list.setZoomScale(2); });
  render();
  EXPECT_TRUE(tiled.frameIncomplete());
  int frames = 0;
  while (tiled.hasContentChanged() && frames < 100) {
    tiled.render(target.get());
    ++frames;
  }
  EXPECT_GT(frames, 1);
  EXPECT_FALSE(tiled.frameIncomplete());
  EXPECT_LE(render(), 1);
  // Both zoom levels keep their grids.
  EXPECT_NE(tiled.tileGrid(tiled.zoomKey()), nullptr);
  EXPECT_NE(tiled.tileGrid(1000), nullptr);
}

// A background blur redrawn through the partial cache and through tiles equals the direct frame:
// one region at a time, and several regions at once (the blur's own and an unrelated one), for a
// blur layer drawn straight, inside a group-opacity parent and with group opacity itself.
TEST(DisplayListTest, BackgroundBlurInPartialAndTiledFrames) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (int variant = 0; variant < 3; ++variant) {
    for (int mode : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << " mode " << mode);
      DisplayList direct, partial;
      partial.setRenderMode(mode);
      partial.setTileSize(32);
      std::shared_ptr<BoxLayer> layers[2][3];
      for (int t = 0; t < 2; ++t) {
        DisplayList* list = t == 0 ? &direct : &partial;
        list->setZoomKeyPrecision(1000);
        list->setZoomScale(1);
        list->setBackgroundColor({1, 1, 1, 1});
        for (int i = 0; i < 6; ++i) {
          list->root()->addChild(
              BoxLayer::Make(Rect::MakeXYWH(i * 16.0f, 0, 8, 96), Color{0, 0.5f, 0.2f, 1}));
        }
        layers[t][0] = BoxLayer::Make(Rect::MakeXYWH(20, 20, 40, 40), Color{1, 0, 0, 0.3f});
        layers[t][0]->setLayerStyles({BackgroundBlurStyle::Make(3, 3)});
        layers[t][1] = BoxLayer::Make(Rect::MakeXYWH(70, 70, 10, 10), Color{0, 0, 1, 1});
        layers[t][2] = BoxLayer::Make(Rect::MakeXYWH(10, 10, 20, 20), Color{0, 1, 1, 1});
        list->root()->addChild(layers[t][2]);
        layers[t][2]->addChild(layers[t][0]);
        list->root()->addChild(layers[t][1]);
        Layer* grouped = variant == 1 ? layers[t][2].get() : variant == 2 ? layers[t][0].get() : nullptr;
        if (grouped != nullptr) {
          grouped->setAlpha(0.6f);
          grouped->setGroupOpacity(true);
        }
      }
      auto a = Surface::Make(scope.context(), 96, 96, ColorType::RGBA8888);
      auto b = Surface::Make(scope.context(), 96, 96, ColorType::RGBA8888);
      for (int step = 0; step < 6; ++step) {
        for (int t = 0; t < 2; ++t) {
          if (step == 1) layers[t][1]->setMatrix(Matrix::MakeTrans(-5, -3));
          if (step == 2) layers[t][1]->setMatrix(Matrix::MakeTrans(-30, -30));
          if (step == 3) layers[t][0]->setMatrix(Matrix::MakeTrans(3, 2));
          if (step >= 4) {
            layers[t][2]->setAlpha(step == 4 ? 0.5f : 0.8f);
            layers[t][1]->setMatrix(Matrix::MakeTrans(step == 4 ? -20.0f : -25.0f, -12));
          }
        }
        direct.render(a.get(), true);
        partial.render(b.get(), true);
        const auto pa = Pixels(a.get());
        const auto pb = Pixels(b.get());
        int worst = 0;
        for (size_t i = 0; i < pa.size(); ++i) worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
        EXPECT_LE(worst, 1) << "step " << step;
      }
    }
  }
}

// A preserve-3D subtree seen in perspective: two layers crossing each other.
std::shared_ptr<Layer> MakeCrossingLayers() {
  auto root = Layer::Make();
  root->setPreserve3D(true);
  Matrix3D view;
  view.setRowColumn(3, 2, -1.0f / 300);
  view.postTranslate(48, 48, 0);
  root->setMatrix3D(view);
  const Color colors[] = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.3f, 0.9f, 1}};
  for (int i = 0; i < 2; ++i) {
    auto layer = BoxLayer::Make(Rect::MakeLTRB(-30, -24, 30, 24), colors[i]);
    Matrix3D rotation;
    rotation.preRotate(0, 1, 0, i == 0 ? 35.0f : -35.0f);
    layer->setMatrix3D(rotation);
    root->addChild(layer);
  }
  return root;
}

std::shared_ptr<Surface> RenderDirect(Context* context, const std::shared_ptr<Layer>& content) {
  DisplayList list;
  list.setZoomKeyPrecision(1000);
  list.setZoomScale(1);
  list.setBackgroundColor({1, 1, 1, 1});
  list.root()->addChild(content);
  auto surface = Surface::Make(context, 96, 96, ColorType::RGBA8888);
  if (surface != nullptr) list.render(surface.get(), true);
  return surface;
}

// The largest channel difference over the pixels `counted` accepts (x, y of pixel centres).
int WorstDifference(Surface* a, Surface* b, const std::function<bool(float, float)>& counted) {
  const auto pa = Pixels(a);
  const auto pb = Pixels(b);
  int worst = 0;
  for (size_t i = 0; i < pa.size(); ++i) {
    const auto pixel = static_cast<int>(i / 4);
    if (!counted(static_cast<float>(pixel % a->width()) + 0.5f,
                 static_cast<float>(pixel / a->width()) + 0.5f))
      continue;
    worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
  }
  return worst;
}

TEST(DisplayListTest, BackgroundBlurOverAThreeDContext) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  // Above the context, the blur reads the composited 3D result: the same as blurring an image of
  // the context drawn directly.
  auto flattened = RenderDirect(scope.context(), MakeCrossingLayers());
  ASSERT_NE(flattened, nullptr);
  auto build = [](std::shared_ptr<Layer> below) {
    auto root = Layer::Make();
    root->addChild(std::move(below));
    auto pane = BoxLayer::Make(Rect::MakeXYWH(22, 26, 40, 34), Color{1, 1, 0, 0.25f});
    pane->setLayerStyles({BackgroundBlurStyle::Make(3, 3)});
    root->addChild(pane);
    return root;
  };
  auto image = ImageLayer::Make();
  image->setImage(flattened->makeImageSnapshot());
  auto expected = RenderDirect(scope.context(), build(image));
  auto actual = RenderDirect(scope.context(), build(MakeCrossingLayers()));
  ASSERT_NE(expected, nullptr);
  ASSERT_NE(actual, nullptr);
  EXPECT_LE(WorstDifference(actual.get(), expected.get(), [](float, float) { return true; }), 1);

  // Inside a flat context the blurred layer sees the layers behind it composited so far, as the
  // same tree drawn flat does (away from the edges of the blurred crop, which the context
  // composites over its backdrop while the flat draw replaces what lies under it).
  auto context = [](bool preserve3D) {
    auto root = Layer::Make();
    root->setPreserve3D(preserve3D);
    for (int i = 0; i < 5; ++i) {
      root->addChild(BoxLayer::Make(Rect::MakeXYWH(6 + i * 18.0f, 4, 8, 88), Color{0, 0.5f, 0.2f, 1}));
    }
    auto pane = BoxLayer::Make(Rect::MakeXYWH(20, 20, 50, 50), Color{1, 0, 0, 0.3f});
    pane->setLayerStyles({BackgroundBlurStyle::Make(3, 3)});
    root->addChild(pane);
    root->addChild(BoxLayer::Make(Rect::MakeXYWH(60, 60, 20, 20), Color{0, 0, 1, 1}));
    return root;
  };
  auto flat = RenderDirect(scope.context(), context(false));
  auto composited = RenderDirect(scope.context(), context(true));
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(composited, nullptr);
  const Rect band = Rect::MakeXYWH(20, 20, 50, 50);
  Rect inner = band;
  inner.inset(12, 12);
  EXPECT_LE(WorstDifference(flat.get(), composited.get(),
                            [&](float x, float y) { return !band.contains(x, y) || inner.contains(x, y); }),
            1);
}

}  // namespace
}  // namespace vexa
