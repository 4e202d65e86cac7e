#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/blend_filter.h"
#include "vexa/src/layers/color_matrix_filter.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/shadow_filter.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

const Rect kBox = Rect::MakeLTRB(12, 10, 44, 40);
const Color kTeal = {0.2f, 0.6f, 0.55f, 1};

void CairoBox(cairo_t* cr, const Rect& rect, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
}

// One filtered box drawn at a canvas scale against cairo's drawing of the expected result.
GPUCase FilteredBox(const std::string& name, float scale, std::shared_ptr<LayerFilter> filter,
                    std::function<void(cairo_t*)> expected) {
  return CanvasCase(
      name,
      [scale, filter](Canvas* canvas) {
        canvas->scale(scale, scale);
        auto layer = TestFillLayer::Make(kBox, kTeal);
        layer->setFilters({filter});
        layer->draw(canvas);
      },
      [scale, expected](cairo_t* cr) {
        cairo_scale(cr, scale, scale);
        expected(cr);
      });
}

TEST(LayerFiltersTest, BlendAndColorMatrixMatchCairo) {
  const Color tint = {0.9f, 0.3f, 0.1f, 0.6f};
  struct Row {
    const char* name;
    BlendMode mode;
    cairo_operator_t op;
  } rows[] = {
      {"multiply", BlendMode::Multiply, CAIRO_OPERATOR_MULTIPLY},
      {"screen", BlendMode::Screen, CAIRO_OPERATOR_SCREEN},
      {"source-in", BlendMode::SrcIn, CAIRO_OPERATOR_ATOP},
  };
  for (const auto& row : rows) {
    auto filter = BlendFilter::Make(tint, row.mode);
    EXPECT_EQ(filter->type(), 1);
    EXPECT_TRUE(CheckGPUCase(FilteredBox(row.name, 1, filter, [&](cairo_t* cr) {
      CairoBox(cr, kBox, kTeal);
      if (row.mode == BlendMode::SrcIn) {
        // The tint alone where the box is: clear the box first.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        CairoBox(cr, kBox, kTeal);
      }
      cairo_set_operator(cr, row.mode == BlendMode::SrcIn ? CAIRO_OPERATOR_OVER : row.op);
      CairoBox(cr, kBox, tint);
    })));
  }

  // Red and blue swapped, alpha halved; the identity leaves the box as it is.
  const std::array<float, 20> swap = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0};
  const std::array<float, 20> identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_TRUE(CheckGPUCase(FilteredBox("colour matrix", 1.5f, ColorMatrixFilter::Make(swap), [](cairo_t* cr) {
    CairoBox(cr, kBox, {kTeal.blue, kTeal.green, kTeal.red, 0.5f});
  })));
  EXPECT_TRUE(CheckGPUCase(FilteredBox("identity colour matrix", 1, ColorMatrixFilter::Make(identity),
                                       [](cairo_t* cr) { CairoBox(cr, kBox, kTeal); })));
}

TEST(LayerFiltersTest, ShadowsMatchCairo) {
  const Color shadow = {0.1f, 0.1f, 0.3f, 0.8f};
  for (float scale : {1.0f, 2.0f}) {
    for (bool shadowOnly : {false, true}) {
      const std::string suffix = std::string(shadowOnly ? " only" : "") + " at " + std::to_string(scale);
      EXPECT_TRUE(
          CheckGPUCase(FilteredBox("drop shadow" + suffix, scale,
                                   DropShadowFilter::Make(4, 6, 0, 0, shadow, shadowOnly), [&](cairo_t* cr) {
                                     Rect moved = kBox;
                                     moved.offset(4, 6);
                                     CairoBox(cr, moved, shadow);
                                     if (!shadowOnly) CairoBox(cr, kBox, kTeal);
                                   })));
      // Moved by (4, 5), the box leaves an L-shaped band along its left and top edges unreached.
      EXPECT_TRUE(CheckGPUCase(
          FilteredBox("inner shadow" + suffix, scale, InnerShadowFilter::Make(4, 5, 0, 0, shadow, shadowOnly),
                      [&](cairo_t* cr) {
                        if (!shadowOnly) CairoBox(cr, kBox, kTeal);
                        cairo_set_source_rgba(cr, shadow.red, shadow.green, shadow.blue, shadow.alpha);
                        cairo_rectangle(cr, kBox.left, kBox.top, kBox.width(), 5);
                        cairo_rectangle(cr, kBox.left, kBox.top + 5, 4, kBox.height() - 5);
                        cairo_fill(cr);
                      })));
    }
  }
}

TEST(LayerFiltersTest, ImageFiltersFollowScaleAndChanges) {
  auto root = RootLayer::Make();
  auto layer = TestFillLayer::Make(kBox, kTeal);
  root->addChild(layer);
  auto shadow = DropShadowFilter::Make(2, 3, 1, 1, Color::Black(), false);
  layer->setFilters({shadow});
  EXPECT_EQ(shadow->type(), 4);
  EXPECT_EQ(InnerShadowFilter::Make(0, 0, 0, 0, Color::Black(), false)->type(), 5);
  EXPECT_EQ(ColorMatrixFilter::Make({})->type(), 3);

  // Offsets and blur scale with the drawing: the shadow's reach doubles at scale 2.
  const Rect atOne = shadow->filterBounds(Rect::MakeWH(10, 10), 1);
  const Rect atTwo = shadow->filterBounds(Rect::MakeWH(20, 20), 2);
  EXPECT_FLOAT_EQ(atTwo.right, 2 * atOne.right);
  EXPECT_FLOAT_EQ(atTwo.bottom, 2 * atOne.bottom);
  auto built = shadow->getImageFilter(2);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(shadow->getImageFilter(2), built);

  // A change rebuilds the filter and marks the owner; an equal value changes nothing.
  struct Setter {
    const char* name;
    std::function<void()> change;
    bool changes;
  } setters[] = {
      {"same blur", [&] { shadow->setBlurX(1); }, false},
      {"blur", [&] { shadow->setBlurX(2); }, true},
      {"NaN blur", [&] { shadow->setBlurY(std::nanf("")); }, true},
      {"same colour", [&] { shadow->setColor(Color::Black()); }, false},
      {"colour", [&] { shadow->setColor(kTeal); }, true},
      {"shadow only", [&] { shadow->setShadowOnly(true); }, true},
  };
  for (const auto& setter : setters) {
    root->updateDirtyRegions();
    ASSERT_FALSE(layer->dirtyTransform());
    auto before = shadow->getImageFilter(2);
    setter.change();
    EXPECT_EQ(shadow->getImageFilter(2) != before, setter.changes) << setter.name;
    EXPECT_EQ(layer->dirtyTransform(), setter.changes) << setter.name;
  }

  auto blend = BlendFilter::Make(kTeal, BlendMode::Multiply);
  auto first = blend->getImageFilter(1);
  EXPECT_EQ(blend->getImageFilter(1), first);
  blend->setColor(kTeal);
  EXPECT_EQ(blend->getImageFilter(1), first);
  blend->setColor(Color::Black());
  EXPECT_NE(blend->getImageFilter(1), first);
}

}  // namespace
}  // namespace vexa
