#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

using FillLayer = TestFillLayer;

const Color kRed = {0.9f, 0.1f, 0.1f, 1};
const Color kBlue = {0.1f, 0.2f, 0.9f, 0.8f};
const Color kYellow = {0.95f, 0.85f, 0.2f, 1};
const Color kTeal = {0.2f, 0.6f, 0.55f, 1};

void CairoRect(cairo_t* cr, const Rect& rect, const Color& color, double alpha = 1) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
}

const Rect kLeft = Rect::MakeLTRB(6, 6, 40, 40);
const Rect kRight = Rect::MakeLTRB(24, 24, 58, 58);

// A root holding an opaque two-colour backdrop and a group of two overlapping rectangles.
std::shared_ptr<Layer> TwoRectScene(std::shared_ptr<Layer>* group) {
  auto top = Layer::Make();
  top->addChild(FillLayer::Make(Rect::MakeLTRB(0, 0, 64, 32), kYellow));
  top->addChild(FillLayer::Make(Rect::MakeLTRB(0, 32, 64, 64), kTeal));
  *group = Layer::Make();
  (*group)->addChild(FillLayer::Make(kLeft, kRed));
  (*group)->addChild(FillLayer::Make(kRight, kBlue));
  top->addChild(*group);
  return top;
}

// An opaque backdrop: pixman's non-separable modes do not give the source over a transparent
// destination, so the blends are compared where the destination is opaque.
void CairoBackdrop(cairo_t* cr) {
  CairoRect(cr, Rect::MakeLTRB(0, 0, 64, 32), kYellow);
  CairoRect(cr, Rect::MakeLTRB(0, 32, 64, 64), kTeal);
}

TEST(LayerDrawTest, GroupOpacityMatchesCairo) {
  for (bool groupOpacity : {false, true}) {
    auto gpuCase = CanvasCase(
        groupOpacity ? "group opacity" : "per-layer opacity",
        [groupOpacity](Canvas* canvas) {
          std::shared_ptr<Layer> group;
          auto top = TwoRectScene(&group);
          group->setAlpha(0.5f);
          group->setGroupOpacity(groupOpacity);
          top->draw(canvas);
        },
        [groupOpacity](cairo_t* cr) {
          CairoBackdrop(cr);
          if (groupOpacity) {
            cairo_push_group(cr);
            CairoRect(cr, kLeft, kRed);
            CairoRect(cr, kRight, kBlue);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 0.5);
          } else {
            CairoRect(cr, kLeft, kRed, 0.5);
            CairoRect(cr, kRight, kBlue, 0.5);
          }
        });
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(LayerDrawTest, BlendModesMatchCairoOperators) {
  struct Mode {
    BlendMode mode;
    cairo_operator_t op;
  };
  const std::vector<Mode> modes = {
      {BlendMode::Multiply, CAIRO_OPERATOR_MULTIPLY},
      {BlendMode::Screen, CAIRO_OPERATOR_SCREEN},
      {BlendMode::Overlay, CAIRO_OPERATOR_OVERLAY},
      {BlendMode::Darken, CAIRO_OPERATOR_DARKEN},
      {BlendMode::Lighten, CAIRO_OPERATOR_LIGHTEN},
      {BlendMode::HardLight, CAIRO_OPERATOR_HARD_LIGHT},
      {BlendMode::SoftLight, CAIRO_OPERATOR_SOFT_LIGHT},
      {BlendMode::Difference, CAIRO_OPERATOR_DIFFERENCE},
      {BlendMode::Exclusion, CAIRO_OPERATOR_EXCLUSION},
      {BlendMode::Luminosity, CAIRO_OPERATOR_HSL_LUMINOSITY},
      {BlendMode::Xor, CAIRO_OPERATOR_XOR},
      {BlendMode::PlusLighter, CAIRO_OPERATOR_ADD},
      {BlendMode::DstOver, CAIRO_OPERATOR_DEST_OVER},
      {BlendMode::SrcATop, CAIRO_OPERATOR_ATOP},
      {BlendMode::DstOut, CAIRO_OPERATOR_DEST_OUT},
  };
  for (const auto& m : modes) {
    auto gpuCase = CanvasCase(
        "blend " + std::to_string(static_cast<int>(m.mode)),
        [m](Canvas* canvas) {
          std::shared_ptr<Layer> group;
          auto top = TwoRectScene(&group);
          group->setBlendMode(m.mode);
          group->setAlpha(0.75f);
          top->draw(canvas);
        },
        [m](cairo_t* cr) {
          CairoBackdrop(cr);
          cairo_push_group(cr);
          CairoRect(cr, kLeft, kRed);
          CairoRect(cr, kRight, kBlue);
          cairo_pop_group_to_source(cr);
          cairo_set_operator(cr, m.op);
          cairo_paint_with_alpha(cr, 0.75);
        });
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

using Rgb = std::array<double, 3>;

double Lum(const Rgb& c) {
  return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  for (double& v : c) v += d;
  const double lum = Lum(c);
  const double lo = std::min({c[0], c[1], c[2]});
  const double hi = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    if (lo < 0) v = lum + (v - lum) * lum / (lum - lo);
    if (hi > 1) v = lum + (v - lum) * (1 - lum) / (hi - lum);
  }
  return c;
}

double Sat(const Rgb& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

Rgb SetSat(const Rgb& c, double s) {
  const double lo = std::min({c[0], c[1], c[2]});
  const double hi = std::max({c[0], c[1], c[2]});
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = hi > lo ? (c[i] - lo) * s / (hi - lo) : 0;
  return out;
}

// The blend function B(backdrop, source) of modes pixman computes too coarsely to serve as
// an oracle (in 8-bit steps, off by up to 45/255 for saturation).
Rgb Blend(BlendMode mode, const Rgb& b, const Rgb& s) {
  Rgb out;
  switch (mode) {
    case BlendMode::ColorDodge:
      for (int i = 0; i < 3; ++i) out[i] = b[i] == 0 ? 0 : s[i] >= 1 ? 1 : std::min(1.0, b[i] / (1 - s[i]));
      return out;
    case BlendMode::ColorBurn:
      for (int i = 0; i < 3; ++i)
        out[i] = b[i] >= 1 ? 1 : s[i] == 0 ? 0 : 1 - std::min(1.0, (1 - b[i]) / s[i]);
      return out;
    case BlendMode::Hue:
      return SetLum(SetSat(s, Sat(b)), Lum(b));
    case BlendMode::Saturation:
      return SetLum(SetSat(b, Sat(s)), Lum(b));
    default:
      return SetLum(s, Lum(b));
  }
}

TEST(LayerDrawTest, NonSeparableAndDodgeModesMatchTheFormulas) {
  auto rgb = [](const Color& c) { return Rgb{c.red, c.green, c.blue}; };
  // Sample points: the group's colour (unpremultiplied) and coverage, over an opaque backdrop.
  struct Sample {
    int x, y;
    Color backdrop;
    Rgb source;
    double alpha;
  };
  const Rgb blueOverRed = {0.8 * kBlue.red + 0.2 * kRed.red, 0.8 * kBlue.green + 0.2 * kRed.green,
                           0.8 * kBlue.blue + 0.2 * kRed.blue};
  const std::vector<Sample> samples = {
      {10, 10, kYellow, rgb(kRed), 1}, {30, 28, kYellow, blueOverRed, 1}, {50, 28, kYellow, rgb(kBlue), 0.8},
      {10, 36, kTeal, rgb(kRed), 1},   {30, 36, kTeal, blueOverRed, 1},   {50, 50, kTeal, rgb(kBlue), 0.8},
  };
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (BlendMode mode : {BlendMode::ColorDodge, BlendMode::Hue, BlendMode::Saturation, BlendMode::Color}) {
    auto gpuCase = CanvasCase(
        "blend",
        [mode](Canvas* canvas) {
          std::shared_ptr<Layer> group;
          auto top = TwoRectScene(&group);
          group->setBlendMode(mode);
          group->setAlpha(0.75f);
          top->draw(canvas);
        },
        nullptr);
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), 64u * 64 * 4);
    for (const auto& sample : samples) {
      const Rgb b = rgb(sample.backdrop);
      const Rgb blended = Blend(mode, b, sample.source);
      const double as = 0.75 * sample.alpha;
      for (int i = 0; i < 3; ++i) {
        const double expected = (1 - as) * b[i] + as * blended[i];
        const int got = pixels[(sample.y * 64 + sample.x) * 4 + i];
        EXPECT_NEAR(got, expected * 255, 2.0)
            << "mode " << static_cast<int>(mode) << " at " << sample.x << "," << sample.y << " channel " << i;
      }
    }
  }
}

TEST(LayerDrawTest, ScrollRectsShiftAndClip) {
  auto gpuCase = CanvasCase(
      "scroll rect",
      [](Canvas* canvas) {
        auto top = Layer::Make();
        auto scrolled = Layer::Make();
        scrolled->setMatrix(Matrix::MakeTrans(4, 2));
        scrolled->setScrollRect(Rect::MakeLTRB(10, 20, 50, 52));
        scrolled->addChild(FillLayer::Make(Rect::MakeLTRB(0, 0, 30, 40), kRed));
        scrolled->addChild(FillLayer::Make(Rect::MakeLTRB(30, 30, 64, 64), kBlue));
        top->addChild(scrolled);
        // Hidden and fully transparent children draw nothing.
        auto hidden = FillLayer::Make(Rect::MakeWH(64, 64), kYellow);
        hidden->setVisible(false);
        top->addChild(hidden);
        auto clear = FillLayer::Make(Rect::MakeWH(64, 64), kYellow);
        clear->setAlpha(0);
        top->addChild(clear);
        top->draw(canvas);
      },
      [](cairo_t* cr) {
        cairo_translate(cr, 4 - 10, 2 - 20);
        cairo_rectangle(cr, 10, 20, 40, 32);
        cairo_clip(cr);
        CairoRect(cr, Rect::MakeLTRB(0, 0, 30, 40), kRed);
        CairoRect(cr, Rect::MakeLTRB(30, 30, 64, 64), kBlue);
      });
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

// Culling: with render rectangles, layers whose bounds only touch them are skipped; the canvas
// depth is back where it was; a vanishing scale draws nothing.
TEST(LayerDrawTest, CullingScaleAndCanvasDepth) {
  auto gpuCase = CanvasCase(
      "culling",
      [](Canvas* canvas) {
        auto root = RootLayer::Make();
        auto inside = FillLayer::Make(Rect::MakeLTRB(0, 0, 32, 32), kRed);
        auto touching = FillLayer::Make(Rect::MakeLTRB(32, 0, 64, 32), kBlue);
        root->addChild(inside);
        root->addChild(touching);
        root->updateDirtyRegions();
        const std::vector<Rect> renderRects = {Rect::MakeLTRB(0, 0, 32, 64)};
        LayerDrawParams params;
        params.renderRects = &renderRects;
        const int depth = canvas->getSaveCount();
        root->drawLayer(params, canvas, 1, BlendMode::SrcOver);
        EXPECT_EQ(canvas->getSaveCount(), depth);
        canvas->save();
        canvas->scale(0.0002f, 0.0002f);
        root->draw(canvas);
        canvas->restore();
        EXPECT_EQ(canvas->getSaveCount(), depth);
        root->draw(canvas, 0);
      },
      [](cairo_t* cr) { CairoRect(cr, Rect::MakeLTRB(0, 0, 32, 32), kRed); });
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(LayerDrawTest, LocalClipBounds) {
  EXPECT_FALSE(GetLocalClipBounds(nullptr).has_value());
  auto gpuCase = CanvasCase(
      "local clip",
      [](Canvas* canvas) {
        auto bounds = GetLocalClipBounds(canvas);
        ASSERT_TRUE(bounds.has_value());
        EXPECT_EQ(*bounds, Rect::MakeWH(64, 64));
        canvas->save();
        canvas->translate(10, 0);
        canvas->scale(2, 2);
        canvas->clipRect(Rect::MakeLTRB(0, 0, 10.2f, 5), true);
        EXPECT_EQ(*GetLocalClipBounds(canvas), Rect::MakeLTRB(0, 0, 11, 5));
        canvas->scale(0, 1);
        EXPECT_EQ(*GetLocalClipBounds(canvas), Rect::MakeEmpty());
        canvas->restore();
      },
      [](cairo_t*) {});
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

}  // namespace
}  // namespace vexa
