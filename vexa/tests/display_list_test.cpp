#include "vexa/src/layers/display_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/layer.h"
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

// Seeded edit scripts rendered directly and through the partial cache give the same pixels: the
// dirty regions cover every change.
TEST(DisplayListTest, PartialFramesEqualDirectFrames) {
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
    partial.setRenderMode(1);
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
    auto surfaceA = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
    auto surfaceB = Surface::Make(scope.context(), kSize, kSize, ColorType::RGBA8888);
    ASSERT_NE(surfaceA, nullptr);
    ASSERT_NE(surfaceB, nullptr);
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE(frame);
      const int edits = 1 + random() % 3;
      for (int e = 0; e < edits; ++e) {
        const int kind = random() % 10;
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
          }
        }
      }
      direct.render(surfaceA.get(), true);
      partial.render(surfaceB.get(), true);
      const auto a = Pixels(surfaceA.get());
      const auto b = Pixels(surfaceB.get());
      int worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      ASSERT_LE(worst, 1);
      EXPECT_FALSE(partial.hasContentChanged());
    }
  }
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

}  // namespace
}  // namespace vexa
