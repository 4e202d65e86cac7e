#include "vexa/src/gpu/content_shape_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/shape.h"
#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

std::shared_ptr<Shape> RectShape(const Rect& rect) {
  Path path;
  path.addRect(rect);
  return Shape::MakeFrom(path);
}

TEST(ContentShapeImageTest, CollapseAndOutset) {
  const auto square = RectShape(Rect::MakeLTRB(0, 0, 10, 10));
  struct Row {
    DrawStyle style;
    float strokeWidth;
    StrokeAlign align;
    float spread;
    bool collapsed;
  };
  const std::vector<Row> rows = {
      {DrawStyle::Fill, 0, StrokeAlign::Center, -5, true},
      {DrawStyle::Fill, 0, StrokeAlign::Center, -4.9f, false},
      {DrawStyle::Stroke, 2, StrokeAlign::Center, -1, true},
      {DrawStyle::Stroke, 2, StrokeAlign::Center, -0.9f, false},
      {DrawStyle::FillAndStroke, 2, StrokeAlign::Outside, -7, true},
      {DrawStyle::FillAndStroke, 2, StrokeAlign::Outside, -6.9f, false},
      {DrawStyle::FillAndStroke, 2, StrokeAlign::Inside, -5, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsCollapsedBySpread(square, row.style, row.strokeWidth, row.align, row.spread), row.collapsed)
        << static_cast<int>(row.style) << " spread " << row.spread;
  }
  EXPECT_EQ(StrokeOutset(4, StrokeAlign::Center), 2);
  EXPECT_EQ(StrokeOutset(4, StrokeAlign::Outside), 4);
  EXPECT_EQ(StrokeOutset(4, StrokeAlign::Inside), 0);

  RRect rounded;
  rounded.setRectXY(Rect::MakeLTRB(0, 0, 50, 30), 4, 4);
  const auto inset = OutsetRRect(rounded, -6);
  EXPECT_EQ(inset.rect, Rect::MakeLTRB(6, 6, 44, 24));
  EXPECT_EQ(inset.radii[0].x, 0);
  EXPECT_EQ(inset.type, RRect::Type::Rect);
  EXPECT_TRUE(OutsetRRect(rounded, -100).isEmpty());
  const auto grown = OutsetRRect(rounded, 3);
  EXPECT_EQ(grown.rect, Rect::MakeLTRB(-3, -3, 53, 33));
  EXPECT_EQ(grown.radii[2].y, 7);

  auto wrapped =
      Shape::ApplyMatrix(Shape::ApplyMatrix(square, Matrix::MakeScale(2)), Matrix::MakeTrans(5, 0));
  auto [inner, matrix] = FlattenMatrixShapes(wrapped);
  EXPECT_EQ(inner, square);
  EXPECT_EQ(matrix.mapRect(Rect::MakeLTRB(0, 0, 10, 10)), Rect::MakeLTRB(5, 0, 25, 20));
}

TEST(ContentShapeImageTest, StyledRoundedRectangles) {
  RRect square;
  square.setRect(Rect::MakeLTRB(0, 0, 10, 10));
  struct Row {
    std::string name;
    DrawStyle style;
    StrokeAlign align;
    float width;
    float spread;
    Rect geometry;
    float strokeWidth;  // 0: filled
  };
  const std::vector<Row> rows = {
      {"centred stroke widened by the spread", DrawStyle::Stroke, StrokeAlign::Center, 4, 1,
       Rect::MakeLTRB(0, 0, 10, 10), 6},
      {"a stroke that swallows the hole fills", DrawStyle::Stroke, StrokeAlign::Center, 20, 0,
       Rect::MakeLTRB(-10, -10, 20, 20), 0},
      {"outside stroke centre line moves out", DrawStyle::Stroke, StrokeAlign::Outside, 2, 0,
       Rect::MakeLTRB(-1, -1, 11, 11), 2},
      {"fill grown by the spread", DrawStyle::Fill, StrokeAlign::Center, 0, 2, Rect::MakeLTRB(-2, -2, 12, 12),
       0},
      {"fill and outside stroke", DrawStyle::FillAndStroke, StrokeAlign::Outside, 3, 1,
       Rect::MakeLTRB(-4, -4, 14, 14), 0},
  };
  for (const auto& row : rows) {
    DrawLog log;
    Canvas canvas(&log);
    DrawStyledRRect(&canvas, square, row.style, row.align, row.width, row.spread);
    ASSERT_EQ(log.calls.size(), 1u) << row.name;
    const auto& call = log.calls[0];
    EXPECT_EQ(call.geometry, row.geometry) << row.name;
    EXPECT_EQ(call.stroked, row.strokeWidth > 0) << row.name;
    if (call.stroked) EXPECT_EQ(call.stroke.width, row.strokeWidth) << row.name;
    EXPECT_EQ(call.color, Color::White()) << row.name;
  }
}

TEST(ContentShapeImageTest, ImagesOfContents) {
  ContentPaint red;
  red.color = {1, 0, 0, 1};
  ShapeContent square(RectShape(Rect::MakeLTRB(10, 10, 30, 30)), &red);
  ContentShapeSource source;
  source.contents = {&square};
  source.contentScale = 2;
  source.frameOrigin = {0, 0};
  source.frameWidth = 100;
  source.frameHeight = 100;

  auto grown = MakeContentShapeImage(source, 5);
  ASSERT_NE(grown.image, nullptr);
  EXPECT_FALSE(grown.collapsed);
  // The square (10..30) grown by 5 and drawn at scale 2.
  EXPECT_EQ(grown.offset.x, 10);
  EXPECT_EQ(grown.offset.y, 10);
  EXPECT_EQ(grown.image->width(), 60);

  auto collapsed = MakeContentShapeImage(source, -10);
  EXPECT_EQ(collapsed.image, nullptr);
  EXPECT_TRUE(collapsed.collapsed);

  // Outside the frame: nothing.
  source.frameWidth = 40;
  auto outside = MakeContentShapeImage(source, 0);
  EXPECT_EQ(outside.image, nullptr);
  EXPECT_FALSE(outside.collapsed);

  ContentShapeSource none;
  none.contents = {};
  EXPECT_EQ(MakeContentShapeImage(none, 0).image, nullptr);

  // Any other path: its bounding box, grown by the stroke's reach.
  Path triangle;
  triangle.moveTo(10, 10);
  triangle.lineTo(30, 10);
  triangle.lineTo(20, 30);
  triangle.close();
  ContentPaint stroke = red;
  stroke.style = 1;
  stroke.stroke = Stroke(4);
  ShapeContent outlined(Shape::MakeFrom(triangle), &stroke, nullptr, StrokeAlign::Outside);
  ContentShapeSource other;
  other.contents = {&outlined};
  other.frameWidth = 100;
  other.frameHeight = 100;
  auto box = MakeContentShapeImage(other, 0);
  ASSERT_NE(box.image, nullptr);
  EXPECT_EQ(box.offset.x, 6);
  EXPECT_EQ(box.image->width(), 28);
  EXPECT_EQ(box.image->height(), 28);
}

}  // namespace
}  // namespace vexa
