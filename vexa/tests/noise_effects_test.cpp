#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/noise_filter.h"
#include "vexa/src/layers/noise_style.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

constexpr int kSize = 64;
const Rect kBox = Rect::MakeLTRB(8, 8, 48, 56);
const Color kBlue = {0, 0, 1, 1};
const Color kRed = {1, 0, 0, 1};
const Color kGreen = {0, 1, 0, 1};

struct Effects {
  std::vector<std::shared_ptr<LayerFilter>> filters;
  std::vector<std::shared_ptr<LayerStyle>> styles;
  float dx = 0;
  float alpha = 1;
};

// Premultiplied RGBA of a blue box with the effects, drawn on the GPU.
std::vector<uint8_t> Render(const Effects& effects) {
  ScopedTestContext scope;
  auto gpuCase = CanvasCase(
      "noise",
      [&](Canvas* canvas) {
        auto root = Layer::Make();
        auto layer = TestFillLayer::Make(kBox, kBlue);
        layer->setFilters(effects.filters);
        layer->setLayerStyles(effects.styles);
        layer->setPosition({effects.dx, 0});
        layer->setAlpha(effects.alpha);
        root->addChild(layer);
        root->draw(canvas);
      },
      nullptr);
  gpuCase.width = kSize;
  gpuCase.height = kSize;
  return RenderGPUCase(scope, gpuCase);
}

const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
  return &pixels[(y * kSize + x) * 4];
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : 255;
}

// Inside the box every pixel mixes the box's blue with the grain colour channel; outside nothing
// is drawn. Returns the share of box pixels where the grain channel dominates.
double GrainShare(const std::vector<uint8_t>& pixels, int grainChannel, float dx = 0) {
  int grain = 0, inside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = Pixel(pixels, x, y);
      const bool in = x >= kBox.left + dx && x < kBox.right + dx && y >= kBox.top && y < kBox.bottom;
      if (!in) {
        EXPECT_EQ(p[3], 0) << x << "," << y;
        continue;
      }
      ++inside;
      EXPECT_EQ(p[3], 255) << x << "," << y;
      if (p[grainChannel] > 128) ++grain;
    }
  }
  return inside > 0 ? static_cast<double>(grain) / inside : 0;
}

TEST(NoiseEffectsTest, FactoriesAndSetters) {
  EXPECT_EQ(MonoNoiseFilter::Make(0, 0.5f, kRed, 1, BlendMode::SrcOver), nullptr);
  EXPECT_EQ(DuoNoiseFilter::Make(-1, 0.5f, kRed, kGreen, 1, BlendMode::SrcOver), nullptr);
  EXPECT_EQ(MultiNoiseFilter::Make(std::nanf(""), 0.5f, 1, 1, BlendMode::SrcOver), nullptr);
  EXPECT_EQ(MonoNoiseStyle::Make(0, 0.5f, kRed, 1), nullptr);
  EXPECT_EQ(DuoNoiseStyle::Make(-2, 0.5f, kRed, kGreen, 1), nullptr);
  EXPECT_EQ(MultiNoiseStyle::Make(0, 0.5f, 1, 1), nullptr);

  auto mono = MonoNoiseFilter::Make(2, 1.5f, kRed, 1, BlendMode::SrcOver);
  auto duo = DuoNoiseFilter::Make(2, -1, kRed, kGreen, 1, BlendMode::SrcOver);
  auto multi = MultiNoiseFilter::Make(2, 0.5f, 3, 1, BlendMode::SrcOver);
  EXPECT_EQ(mono->type(), 6);
  EXPECT_EQ(duo->type(), 7);
  EXPECT_EQ(multi->type(), 8);
  EXPECT_EQ(mono->density(), 1);
  EXPECT_EQ(duo->density(), 0);
  EXPECT_EQ(multi->opacity(), 1);
  mono->setSize(0);
  mono->setSize(-3);
  EXPECT_EQ(mono->size(), 2);
  mono->setDensity(-0.5f);
  EXPECT_EQ(mono->density(), 0);
  multi->setOpacity(std::nanf(""));
  EXPECT_EQ(multi->opacity(), 0);
  // The grain never leaves the layer.
  EXPECT_EQ(mono->filterBounds(kBox, 3), kBox);

  auto style = MonoNoiseStyle::Make(2, 0.5f, kRed, 1);
  EXPECT_EQ(style->type(), 4);
  EXPECT_EQ(DuoNoiseStyle::Make(2, 0.5f, kRed, kGreen, 1)->type(), 5);
  EXPECT_EQ(MultiNoiseStyle::Make(2, 0.5f, 1, 1)->type(), 6);
  EXPECT_EQ(style->position(), LayerStylePosition::Above);
  EXPECT_EQ(style->extraSourceFlags(), 0u);
  EXPECT_EQ(style->filterBounds(kBox, 2), kBox);
  style->setDensity(1.5f);
  EXPECT_EQ(style->density(), 1);
  style->setSize(-1);
  EXPECT_EQ(style->size(), 2);
}

TEST(NoiseEffectsTest, GrainStaysOnTheLayerAndFollowsIt) {
  const auto plain = Render({});
  ASSERT_EQ(plain.size(), static_cast<size_t>(kSize * kSize * 4));
  // No density: nothing changes.
  EXPECT_LE(MaxDifference(Render({{MonoNoiseFilter::Make(3, 0, kRed, 2, BlendMode::SrcOver)}, {}}), plain),
            0);
  EXPECT_LE(MaxDifference(Render({{}, {MonoNoiseStyle::Make(3, 0, kRed, 2)}}), plain), 0);
  // A multicolour grain at opacity 0 is transparent.
  EXPECT_LE(MaxDifference(Render({{}, {MultiNoiseStyle::Make(3, 1, 0, 2)}}), plain), 1);

  struct Row {
    const char* name;
    Effects effects;
    int channel;
  } rows[] = {
      {"mono filter", {{MonoNoiseFilter::Make(3, 1, kRed, 2, BlendMode::SrcOver)}, {}}, 0},
      {"mono style", {{}, {MonoNoiseStyle::Make(3, 1, kRed, 2)}}, 0},
      {"duo filter, second band", {{DuoNoiseFilter::Make(3, 1, kRed, kGreen, 2, BlendMode::SrcOver)}, {}}, 1},
      {"duo style, second band", {{}, {DuoNoiseStyle::Make(3, 1, kRed, kGreen, 2)}}, 1},
  };
  for (auto& row : rows) {
    const auto pixels = Render(row.effects);
    const double share = GrainShare(pixels, row.channel);
    EXPECT_GT(share, 0.02) << row.name;
    EXPECT_LT(share, 0.98) << row.name;
    // Moving the layer by whole pixels moves the grain with it.
    Effects moved = row.effects;
    moved.dx = 8;
    const auto shifted = Render(moved);
    int same = 0, total = 0;
    for (int y = static_cast<int>(kBox.top); y < kBox.bottom; ++y) {
      for (int x = static_cast<int>(kBox.left); x < kBox.right; ++x) {
        bool equal = true;
        for (int c = 0; c < 4; ++c)
          equal = equal && std::abs(Pixel(pixels, x, y)[c] - Pixel(shifted, x + 8, y)[c]) <= 2;
        same += equal;
        ++total;
      }
    }
    EXPECT_GE(same, total * 98 / 100) << row.name;
  }
}

TEST(NoiseEffectsTest, StyleGrainTakesTheLayerAlpha) {
  // At layer alpha 0.5 the grain of an opaque colour is drawn at half strength over the
  // half-transparent box: red never exceeds half.
  Effects effects{{}, {MonoNoiseStyle::Make(3, 1, kRed, 2)}};
  effects.alpha = 0.5f;
  const auto pixels = Render(effects);
  int reddish = 0;
  for (int y = static_cast<int>(kBox.top); y < kBox.bottom; ++y) {
    for (int x = static_cast<int>(kBox.left); x < kBox.right; ++x) {
      const uint8_t* p = Pixel(pixels, x, y);
      EXPECT_LE(p[0], 130) << x << "," << y;
      reddish += p[0] > 100;
    }
  }
  EXPECT_GT(reddish, 10);
}

}  // namespace
}  // namespace vexa
