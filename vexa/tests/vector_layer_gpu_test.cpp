#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/layers/vector_layer.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/path_modifiers.h"
#include "vexa/src/layers/vectors/repeater.h"
#include "vexa/src/layers/vectors/shape_elements.h"
#include "vexa/src/layers/vectors/shape_style.h"
#include "vexa/src/layers/vectors/text_modifiers.h"
#include "vexa/src/layers/vectors/text_selector.h"
#include "vexa/src/layers/vectors/vector_group.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/cairo_font.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/canvas_case.h"

namespace vexa {
namespace {

constexpr double kPi = 3.14159265358979323846;

const Color kRed = {0.9f, 0.1f, 0.1f, 1};
const Color kBlue = {0.1f, 0.2f, 0.9f, 1};
const Color kGreen = {0.1f, 0.7f, 0.3f, 1};

void SetColor(cairo_t* cr, const Color& color, double alpha = 1) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
}

std::shared_ptr<FillStyle> Fill(const Color& color, float alpha = 1) {
  auto fill = FillStyle::Make(SolidColorSource::Make(color));
  fill->setAlpha(alpha);
  return fill;
}

std::shared_ptr<StrokeStyle> StrokeOf(const Color& color, float width) {
  auto stroke = StrokeStyle::Make(SolidColorSource::Make(color));
  stroke->setStrokeWidth(width);
  return stroke;
}

GPUCase VectorCase(const std::string& name, std::vector<std::shared_ptr<VectorElement>> contents,
                   std::function<void(cairo_t*)> drawCairo) {
  return CanvasCase(
      name,
      [contents](Canvas* canvas) {
        auto layer = VectorLayer::Make();
        layer->setContents(contents);
        layer->draw(canvas);
      },
      std::move(drawCairo));
}

TEST(VectorLayerGPUTest, ShapesFillsAndStrokesMatchCairo) {
  // A rounded rectangle and an ellipse filled, a star stroked with round joins.
  auto rectangle = Rectangle::Make();
  rectangle->setPosition({20, 20});
  rectangle->setSize({28, 20});
  rectangle->setRoundness(4);
  auto ellipse = Ellipse::Make();
  ellipse->setPosition({44, 40});
  ellipse->setSize({30, 20});
  auto star = Polystar::Make();
  star->setPosition({32, 32});
  star->setOuterRadius(24);
  star->setInnerRadius(10);
  auto stroke = StrokeOf(kGreen, 3);
  stroke->setLineJoin(1);
  Polystar::Values starValues = star->values();
  auto filled = VectorGroup::Make();
  filled->setElements({rectangle, ellipse, Fill(kRed)});
  auto stroked = VectorGroup::Make();
  stroked->setElements({star, stroke});
  auto gpuCase = VectorCase("shapes", {filled, stroked}, [starValues](cairo_t* cr) {
    SetColor(cr, kRed);
    cairo_new_sub_path(cr);
    const double l = 6, t = 10, r = 34, b = 30, radius = 4;
    cairo_arc(cr, r - radius, t + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, r - radius, b - radius, radius, 0, kPi / 2);
    cairo_arc(cr, l + radius, b - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, l + radius, t + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 44, 40);
    cairo_scale(cr, 15, 10);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    SetColor(cr, kGreen);
    AppendCairoPath(cr, Polystar::MakePath(starValues));
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  });
  gpuCase.edgeBand = 1;
  // The round joins at the star's sharp tips are anti-aliased by distance, not by area.
  gpuCase.edgeTolerance = 64;
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(VectorLayerGPUTest, DashedAndAlignedStrokesMatchCairo) {
  auto line = ShapePath::Make();
  Path path;
  path.moveTo(4, 12);
  path.lineTo(60, 12);
  line->setPath(path);
  auto dashed = StrokeOf(kBlue, 4);
  dashed->setDashes({8, 4});
  dashed->setDashOffset(2);
  auto box = Rectangle::Make();
  box->setPosition({32, 42});
  box->setSize({40, 24});
  auto inside = StrokeOf(kRed, 6);
  inside->setStrokeAlign(1);
  auto group = VectorGroup::Make();
  group->setElements({box, inside});
  auto gpuCase = VectorCase("dashes and inside stroke", {line, dashed, group}, [](cairo_t* cr) {
    SetColor(cr, kBlue);
    const double dashes[] = {8, 4};
    cairo_set_dash(cr, dashes, 2, 2);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 4, 12);
    cairo_line_to(cr, 60, 12);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    SetColor(cr, kRed);
    cairo_rectangle(cr, 12, 30, 40, 24);
    cairo_rectangle(cr, 18, 36, 28, 12);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  });
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(VectorLayerGPUTest, GradientsGroupsAndRepeatersMatchCairo) {
  // A linear gradient fitted to a rectangle's bounds; the rectangle is repeated three times to
  // the right with fading copies, inside a group at half opacity moved down.
  auto rectangle = Rectangle::Make();
  rectangle->setPosition({10, 10});
  rectangle->setSize({16, 16});
  auto gradient = LinearGradient::Make({0, 0}, {1, 0}, {kRed, kBlue}, {0, 1});
  auto repeater = Repeater::Make();
  repeater->setPosition({20, 0});
  repeater->setEndAlpha(0.25f);
  auto group = VectorGroup::Make();
  group->setElements({rectangle, FillStyle::Make(gradient), repeater});
  group->setAlpha(0.5f);
  group->setPosition({2, 20});
  auto gpuCase = VectorCase("gradient repeater", {group}, [](cairo_t* cr) {
    // Copy 0 on top: draw copies 2, 1, 0. Alphas 1 - 0.75 t / 3, times the group's 0.5.
    for (int i = 2; i >= 0; --i) {
      const double left = 2 + 2 + 20 * i;
      const double top = 20 + 2;
      cairo_pattern_t* pattern = cairo_pattern_create_linear(left, 0, left + 16, 0);
      cairo_pattern_add_color_stop_rgb(pattern, 0, kRed.red, kRed.green, kRed.blue);
      cairo_pattern_add_color_stop_rgb(pattern, 1, kBlue.red, kBlue.green, kBlue.blue);
      cairo_set_source(cr, pattern);
      cairo_rectangle(cr, left, top, 16, 16);
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, 0.5 * (1 - 0.75 * i / 3.0));
      cairo_reset_clip(cr);
      cairo_pattern_destroy(pattern);
    }
  });
  gpuCase.insideTolerance = 3;
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(VectorLayerGPUTest, TrimmedAndMergedOutlinesMatchCairo) {
  // The left half of a circle's outline (trimmed from 0.5 to 1 of its length; the outline starts
  // at the top and runs clockwise) stroked, and two overlapping squares merged by XOR and filled.
  auto circle = Ellipse::Make();
  circle->setPosition({32, 20});
  circle->setSize({40, 40});
  auto trim = TrimPath::Make();
  trim->setStart(0.5f);
  auto arc = VectorGroup::Make();
  arc->setElements({circle, trim, StrokeOf(kBlue, 4)});
  auto a = Rectangle::Make();
  a->setPosition({24, 48});
  a->setSize({20, 20});
  auto b = Rectangle::Make();
  b->setPosition({36, 48});
  b->setSize({20, 20});
  auto merge = MergePath::Make();
  merge->setMode(MergePathOp::XOR);
  auto squares = VectorGroup::Make();
  squares->setElements({a, b, merge, Fill(kRed)});
  auto gpuCase = VectorCase("trim and merge", {arc, squares}, [](cairo_t* cr) {
    SetColor(cr, kBlue);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, 32, 20, 20, kPi / 2, 3 * kPi / 2);
    cairo_stroke(cr);
    SetColor(cr, kRed);
    cairo_rectangle(cr, 14, 38, 20, 20);
    cairo_rectangle(cr, 26, 38, 20, 20);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  });
  gpuCase.edgeBand = 1;
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(VectorLayerGPUTest, TextWithGlyphOverridesMatchesCairo) {
  // Three glyphs filled blue; a text modifier colours the middle one red and another moves the
  // last one down, so the text is exploded into glyphs and drawn as two styled runs.
  const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto typeface = Typeface::MakeFromPath(kDejaVu);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 24);
  const uint16_t h = font.getGlyphID('H');
  const uint16_t glyphs[] = {h, h, h};
  const Point positions[] = {{6, 30}, {26, 30}, {46, 30}};
  auto text = Text::Make(TextBlob::MakeFrom(glyphs, positions, 3, font));
  ASSERT_NE(text, nullptr);
  auto byIndex = [](float start, float end) {
    auto selector = RangeSelector::Make();
    selector->setUnit(SelectorUnit::Index);
    selector->setStart(start);
    selector->setEnd(end);
    return selector;
  };
  auto red = TextModifier::Make();
  red->setSelectors({byIndex(1, 2)});
  red->setFillColor(kRed);
  auto down = TextModifier::Make();
  down->setSelectors({byIndex(2, 3)});
  down->setPosition({0, 6});
  auto gpuCase = VectorCase("text overrides", {text, red, down, Fill(kBlue)}, [h, kDejaVu](cairo_t* cr) {
    CairoFont cairoFont(kDejaVu);
    cairoFont.apply(cr, 24);
    const double y[] = {30, 30, 36};
    for (int i = 0; i < 3; ++i) {
      SetColor(cr, i == 1 ? kRed : kBlue);
      cairo_glyph_t glyph = {h, 6.0 + 20 * i, y[i]};
      cairo_show_glyphs(cr, &glyph, 1);
    }
  });
  gpuCase.edgeBand = 1;
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

}  // namespace
}  // namespace vexa
