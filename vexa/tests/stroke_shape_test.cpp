#include "vexa/src/gpu/stroke_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/src/core/font.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/glyph_shape.h"
#include "vexa/src/text/typeface.h"

namespace vexa {
namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<Shape> Square() {
  Path path;
  path.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  return Shape::MakeFrom(path);
}

TEST(StrokeShapeTest, ApplyStrokeMovesUniformShrinkingScalesOutside) {
  auto inner = Square();
  const Stroke stroke(2, LineCap::Round, LineJoin::Bevel);
  struct Case {
    const char* name;
    Matrix matrix;
    bool strokeInside;
  } cases[] = {
      {"uniform 0.5", Matrix::MakeScale(0.5f, 0.5f), true},
      {"uniform 2", Matrix::MakeScale(2, 2), false},
      {"non-uniform", Matrix::MakeScale(0.5f, 0.25f), false},
  };
  for (const auto& c : cases) {
    auto shape = Shape::ApplyStroke(Shape::ApplyMatrix(inner, c.matrix), &stroke);
    ASSERT_NE(shape, nullptr) << c.name;
    if (c.strokeInside) {
      ASSERT_EQ(shape->type(), Shape::Type::Matrix) << c.name;
      auto matrixShape = Shape::AsMatrixShape(shape);
      EXPECT_EQ(matrixShape->matrix(), c.matrix);
      ASSERT_EQ(matrixShape->shape()->type(), Shape::Type::Stroke);
      const auto& stroked = static_cast<const StrokeShape&>(*matrixShape->shape());
      EXPECT_EQ(stroked.stroke(), Stroke(4, LineCap::Round, LineJoin::Bevel));
      EXPECT_EQ(stroked.shape(), inner);
    } else {
      ASSERT_EQ(shape->type(), Shape::Type::Stroke) << c.name;
      EXPECT_EQ(static_cast<const StrokeShape&>(*shape).stroke(), stroke);
    }
  }
  EXPECT_EQ(Shape::ApplyStroke(nullptr, &stroke), nullptr);
  EXPECT_EQ(Shape::ApplyStroke(inner, nullptr), inner);
}

TEST(StrokeShapeTest, KeysBoundsAndPaths) {
  auto inner = Square();
  const auto innerKey = inner->getUniqueKey();
  auto keyOf = [&](const Stroke& stroke) { return StrokeShape(inner, stroke).getUniqueKey(); };
  EXPECT_NE(keyOf(Stroke(1)), keyOf(Stroke(2)));
  EXPECT_EQ(keyOf(Stroke(1)), keyOf(Stroke(1)));
  // Words after the inner key: two for the width alone, three with cap and join, four with the
  // miter limit, one for a hairline.
  const size_t widthOnly = keyOf(Stroke(1)).count();
  EXPECT_GT(widthOnly, innerKey.count());
  EXPECT_EQ(keyOf(Stroke(1, LineCap::Round)).count(), widthOnly + 1);
  EXPECT_EQ(keyOf(Stroke(1, LineCap::Butt, LineJoin::Miter, 10)).count(), widthOnly + 2);
  EXPECT_NE(keyOf(Stroke(1, LineCap::Round)), keyOf(Stroke(1, LineCap::Square)));
  EXPECT_EQ(keyOf(Stroke(0)).count(), widthOnly - 1);
  EXPECT_EQ(keyOf(Stroke(0)), keyOf(Stroke(-1)));

  StrokeShape wide(inner, Stroke(3, LineCap::Butt, LineJoin::Round));
  EXPECT_EQ(wide.getBounds(), Rect::MakeLTRB(-2, -2, 12, 12));
  EXPECT_EQ(wide.fillType(), PathFillType::Winding);
  EXPECT_EQ(wide.getPath().getBounds(), Rect::MakeLTRB(-1.5f, -1.5f, 11.5f, 11.5f));
  EXPECT_TRUE(wide.getPath(0.0001f).isEmpty());
  // A hairline at scale 4 is stroked one device pixel (a quarter unit) wide.
  StrokeShape hairline(inner, Stroke(0));
  EXPECT_EQ(hairline.getPath(4).getBounds(), Rect::MakeLTRB(-0.125f, -0.125f, 10.125f, 10.125f));
}

TEST(GlyphShapeTest, KeysAndPathsAtEveryScale) {
  auto typeface = Typeface::MakeFromPath(kDejaVuSans);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 20);
  const uint16_t glyph = font.getGlyphID('a');
  ASSERT_NE(glyph, 0);
  EXPECT_EQ(GlyphShape::Make(font, 0), nullptr);
  EXPECT_EQ(GlyphShape::Make(Font(), glyph), nullptr);
  auto shape = GlyphShape::Make(font, glyph);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->type(), Shape::Type::Glyph);
  EXPECT_EQ(shape->fillType(), PathFillType::Winding);
  EXPECT_EQ(shape->getUniqueKey(), GlyphShape::Make(font, glyph)->getUniqueKey());
  EXPECT_NE(shape->getUniqueKey(), GlyphShape::Make(font, glyph + 1)->getUniqueKey());
  EXPECT_NE(shape->getUniqueKey(), GlyphShape::Make(font.makeWithSize(21), glyph)->getUniqueKey());
  Font bold = font;
  bold.setFauxBold(true);
  EXPECT_NE(shape->getUniqueKey(), GlyphShape::Make(bold, glyph)->getUniqueKey());

  Path outline;
  ASSERT_TRUE(font.getPath(glyph, &outline));
  EXPECT_EQ(shape->getPath(), outline);
  EXPECT_EQ(shape->getBounds(), font.getBounds(glyph));
  // At scale 4 the outline comes from the 80-pixel font, brought back to 20 pixels.
  const Rect scaled = shape->getPath(4).getBounds();
  const Rect plain = outline.getBounds();
  EXPECT_NEAR(scaled.left, plain.left, 0.3f);
  EXPECT_NEAR(scaled.right, plain.right, 0.3f);
  EXPECT_NEAR(scaled.top, plain.top, 0.3f);
  EXPECT_NEAR(scaled.bottom, plain.bottom, 0.3f);
  EXPECT_TRUE(shape->getPath(0).isEmpty());
}

TEST(GlyphRunTest, PositionsAndAxisAlignment) {
  const uint16_t glyphs[2] = {1, 2};
  GlyphRun run;
  run.glyphs = glyphs;
  run.glyphCount = 2;
  const float xs[2] = {3, 7};
  run.positioning = GlyphPositioning::Horizontal;
  run.positions = xs;
  run.y = 5;
  EXPECT_EQ(run.getPosition(1), Point::Make(7, 5));
  EXPECT_TRUE(run.hasAxisAlignedTransforms());
  const float rotations[2][4] = {{1, 0, 0, 0}, {0, 2, 5, 5}};  // 0 and 90 degrees
  run.positioning = GlyphPositioning::RSXform;
  run.positions = &rotations[0][0];
  EXPECT_TRUE(run.hasAxisAlignedTransforms());
  EXPECT_EQ(run.getPosition(0), Point::Make(0, 0));
  const float c = std::cos(0.785398f);
  const float turned[2][4] = {{1, 0, 0, 0}, {c, c, 0, 0}};  // 45 degrees
  run.positions = &turned[0][0];
  EXPECT_FALSE(run.hasAxisAlignedTransforms());
  const float matrices[6] = {0, -1, 4, 1, 0, 4};  // a quarter turn
  run.positioning = GlyphPositioning::Matrix;
  run.positions = matrices;
  run.glyphCount = 1;
  EXPECT_TRUE(run.hasAxisAlignedTransforms());
  const float skewed[6] = {1, 0.5f, 0, 0, 1, 0};
  run.positions = skewed;
  EXPECT_FALSE(run.hasAxisAlignedTransforms());
  run.glyphCount = 0;
  EXPECT_TRUE(run.hasAxisAlignedTransforms());
}

}  // namespace
}  // namespace vexa
