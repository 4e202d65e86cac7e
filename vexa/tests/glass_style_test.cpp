#include "vexa/src/layers/glass_style.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/layers/layer_style_source.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(GlassStyleTest, ValuesAndDerivedSizes) {
  auto glass = GlassStyle::Make(40, 10, 0, 150, 20, 45, 30);
  EXPECT_EQ(glass->type(), 7);
  EXPECT_EQ(glass->position(), LayerStylePosition::Below);
  EXPECT_EQ(glass->extraSourceFlags(), LayerStyle::kBackgroundSource);
  EXPECT_EQ(glass->contentSourceType(), 1);
  EXPECT_EQ(glass->dispersion(), 100);
  glass->setDispersion(-5);
  EXPECT_EQ(glass->dispersion(), 0);

  // The bevel is limited to half the pane's smaller side and never negative.
  struct Row {
    float depth, halfMin, bevel;
  } rows[] = {{10, 4, 4}, {10, 20, 10}, {-3, 20, 0}, {std::nanf(""), 20, 0}, {10, INFINITY, 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(GlassStyle::Make(0, row.depth, 0, 0, 0, 0, 0)->bevel(row.halfMin), row.bevel) << row.depth;
  }
  EXPECT_FLOAT_EQ(glass->frostRadius(2), 1);  // at least half a unit
  glass->setFrost(50);
  EXPECT_FLOAT_EQ(glass->frostRadius(2), 50);

  // The frost blur is kept per scale and dropped by a new frost value.
  auto blur = glass->frostFilter(2);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(glass->frostFilter(2), blur);
  glass->setFrost(50);
  EXPECT_EQ(glass->frostFilter(2), blur);
  glass->setFrost(10);
  EXPECT_NE(glass->frostFilter(2), blur);

  // What the pane reads of the background: the blur's reach plus a pixel; with refraction, also
  // the refraction reach and two pixels of margin.
  const Rect area = Rect::MakeLTRB(10, 10, 110, 60);
  Rect expected = ImageFilter::Blur(5, 5, TileMode::Mirror)->filterBounds(area);
  expected.outset(1, 1);
  EXPECT_EQ(glass->backgroundFilterBounds(area, 1), expected);
  auto flat = GlassStyle::Make(0, 10, 10, 0, 0, 0, 0);
  EXPECT_EQ(flat->backgroundSampleBounds(area, 2), area.makeOutset(1, 1));
  // 100 x 50 at scale 2 is a 50 x 25 pane: bevel min(12.5, 10) = 10, reach 0.4 x 10 = 4.
  const float outset = (2 * glass->frostRadius(2) + 1 + 4) * 2 + 1;
  EXPECT_EQ(glass->backgroundSampleBounds(area, 2), area.makeOutset(outset, outset));
}

TEST(GlassStyleTest, DistanceFieldsOfArbitraryShapes) {
  // A 48 x 40 contour at one pixel per unit with a bevel of 8: the edge band is 2.4 units, so the
  // field would take 64 / 2.4 texels per unit, but the cap limits it to the scale that brings the
  // shorter side to 256 texels (6.4). The feather is 0.05 x bevel, 4 texels with the margin.
  const auto image = MakePixelImage(48, 40, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 255}; });
  ASSERT_NE(image, nullptr);
  auto glass = GlassStyle::Make(60, 8, 10, 0, 0, 30, 50);
  struct Row {
    const char* name;
    std::optional<Rect> clip;
    Rect refraction;
  } rows[] = {
      {"no clip: the whole field and its margin", std::nullopt, Rect::MakeLTRB(-4, -4, 311, 260)},
      {"small clip: its texels and the margin", Rect::MakeLTRB(10, 10, 20, 20),
       Rect::MakeLTRB(59, 60, 132, 132)},
      {"large clip: the whole field", Rect::MakeLTRB(0, 0, 46, 40), Rect::MakeLTRB(-4, -4, 311, 260)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GlassDistanceFields fields;
    ASSERT_TRUE(glass->layoutDistanceFields(image, 1, row.clip, 2048, &fields));
    const auto& refraction = fields.refraction;
    EXPECT_EQ(refraction.mask, image);
    EXPECT_EQ(refraction.mode, 0);
    EXPECT_EQ(refraction.maskWidth, 307);
    EXPECT_EQ(refraction.maskHeight, 256);
    EXPECT_EQ(Rect::MakeLTRB(refraction.left, refraction.top, refraction.right, refraction.bottom),
              row.refraction);
    // The edge reach is 0.3 x bevel = 2.4 units, in texels per axis.
    EXPECT_FLOAT_EQ(refraction.radiusA0, 2.4f * 307 / 48);
    EXPECT_FLOAT_EQ(refraction.radiusA1, 2.4f * 256 / 40);
    // The edge-light field: one texel per pixel, a reach of 4 texels, the clip's 1024-pixel tile
    // cut to the contour and grown by 3.
    const auto& edge = fields.edgeLight;
    EXPECT_EQ(edge.mode, 1);
    EXPECT_EQ(edge.maskWidth, 48);
    EXPECT_EQ(edge.maskHeight, 40);
    EXPECT_EQ(Rect::MakeLTRB(edge.left, edge.top, edge.right, edge.bottom), Rect::MakeLTRB(-3, -3, 51, 43));
    EXPECT_EQ(edge.radiusB0, 4);
    EXPECT_EQ(edge.radiusB1, 4);
    const auto& geometry = fields.geometry;
    EXPECT_EQ(geometry.halfWidth, 24);
    EXPECT_EQ(geometry.halfHeight, 20);
    EXPECT_FLOAT_EQ(geometry.offsetScale, 0.6f);
    EXPECT_EQ(geometry.refractionDistance, 8);
    EXPECT_FLOAT_EQ(geometry.gradientRadius, 0.4f);
    EXPECT_FLOAT_EQ(geometry.fineTexelSize.x, 48.0f / 307);
    EXPECT_FLOAT_EQ(geometry.fineTexelSize.y, 40.0f / 256);
    EXPECT_EQ(geometry.fineMaskOrigin, (Point{refraction.left, refraction.top}));
    EXPECT_EQ(geometry.edgeMaskOrigin, (Point{-3, -3}));
    EXPECT_EQ(geometry.edgeTexelSize, (Point{1, 1}));
    EXPECT_EQ(geometry.edgeSpan, (Point{4, 4}));
  }
  // Without edge light no edge field is described; a cap of 196 texels or less, or a clip beside
  // the contour, makes no fields.
  GlassDistanceFields fields;
  ASSERT_TRUE(
      GlassStyle::Make(60, 8, 10, 0, 0, 30, 0)->layoutDistanceFields(image, 1, std::nullopt, 2048, &fields));
  EXPECT_FALSE(fields.edgeLight.isValid());
  EXPECT_FALSE(glass->layoutDistanceFields(image, 1, std::nullopt, 196, &fields));
  EXPECT_TRUE(glass->layoutDistanceFields(image, 1, std::nullopt, 197, &fields));
  EXPECT_FALSE(glass->layoutDistanceFields(image, 1, Rect::MakeLTRB(60, 0, 80, 10), 2048, &fields));
}

constexpr int kSize = 64;
const Color kBackdrop = {0.2f, 0.5f, 0.8f, 1};

// A pane drawn from hand-made sources: a uniform backdrop larger than the pane, and a contour
// content of the given shape.
void DrawPane(Canvas* canvas, const std::shared_ptr<GlassStyle>& glass, const Path& path, float alpha) {
  auto surface = Surface::MakeFrom(canvas->getSurface()->getContext(), 96, 96);
  ASSERT_NE(surface, nullptr);
  surface->getCanvas()->clear(kBackdrop);
  auto content = Surface::MakeFrom(canvas->getSurface()->getContext(), 48, 40);
  ASSERT_NE(content, nullptr);
  content->getCanvas()->clear(Color::White());
  StyleDrawSource source;
  source.contentScale = 1;
  source.content = std::make_shared<StyleSourceImage>(StyleSourceImage::ContourContent,
                                                      content->makeImageSnapshot(), Point{0, 0});
  source.content->shape = ContourShape{Shape::MakeFrom(path), 0, 0, 0};
  source.extraSources.push_back(std::make_shared<StyleSourceImage>(
      StyleSourceImage::Content, surface->makeImageSnapshot(), Point{-20, -20}));
  canvas->translate(8, 12);
  glass->draw(canvas, source, alpha, BlendMode::SrcOver);
}

TEST(GlassStyleTest, PanesTakeTheLayerShape) {
  // Over a uniform backdrop, frosting and refraction change nothing: the pane is the backdrop's
  // colour in the shape of the contour, at the paint's alpha whether the pane is refracted or
  // drawn as a path filled by an image shader.
  struct Row {
    const char* name;
    int shape;  // 0 rectangle, 1 ellipse, 2 rounded rectangle, 3 triangle (an arbitrary path)
    float refraction;
    float alpha;
  } rows[] = {{"frosted rectangle", 0, 0, 0.75f},
              {"frosted ellipse", 1, 0, 0.75f},
              {"frosted rounded rectangle", 2, 0, 0.75f},
              {"frosted triangle", 3, 0, 0.75f},
              {"refracting rectangle", 0, 60, 0.75f},
              {"refracting ellipse", 1, 60, 0.75f},
              {"refracting rounded rectangle", 2, 60, 0.75f},
              {"refracting triangle", 3, 60, 0.75f}};
  for (const auto& row : rows) {
    Path path;
    const Rect shape = Rect::MakeLTRB(4, 4, 44, 36);
    if (row.shape == 0) path.addRect(shape);
    if (row.shape == 1) path.addOval(shape);
    if (row.shape == 2) {
      RRect rRect;
      rRect.setRectXY(shape, 6, 6);
      path.addRoundRect(rRect);
    }
    if (row.shape == 3) {
      path.moveTo(4, 36);
      path.lineTo(24, 4);
      path.lineTo(44, 36);
      path.close();
    }
    auto glass = GlassStyle::Make(row.refraction, 8, 20, 0, 0, 0, 0);
    auto gpuCase = CanvasCase(
        row.name, [&](Canvas* canvas) { DrawPane(canvas, glass, path, row.alpha); },
        [&](cairo_t* cr) {
          cairo_translate(cr, 8, 12);
          cairo_set_source_rgba(cr, kBackdrop.red, kBackdrop.green, kBackdrop.blue, row.alpha);
          if (row.shape == 0) cairo_rectangle(cr, shape.left, shape.top, shape.width(), shape.height());
          if (row.shape == 1) {
            cairo_save(cr);
            cairo_translate(cr, shape.centerX(), shape.centerY());
            cairo_scale(cr, shape.width() / 2, shape.height() / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
          }
          if (row.shape == 2) {
            const double r = 6;
            cairo_new_sub_path(cr);
            cairo_arc(cr, shape.right - r, shape.top + r, r, -kPi / 2, 0);
            cairo_arc(cr, shape.right - r, shape.bottom - r, r, 0, kPi / 2);
            cairo_arc(cr, shape.left + r, shape.bottom - r, r, kPi / 2, kPi);
            cairo_arc(cr, shape.left + r, shape.top + r, r, kPi, 1.5 * kPi);
            cairo_close_path(cr);
          }
          if (row.shape == 3) {
            cairo_move_to(cr, 4, 36);
            cairo_line_to(cr, 24, 4);
            cairo_line_to(cr, 44, 36);
            cairo_close_path(cr);
          }
          cairo_fill(cr);
        });
    gpuCase.width = kSize;
    gpuCase.height = kSize;
    gpuCase.edgeBand = row.shape == 0 ? 0 : 1;
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

}  // namespace
}  // namespace vexa
