#include "vexa/src/gpu/layer_content.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/layer_recorder.h"

namespace vexa {
namespace {

ContentPaint Solid(const Color& color) {
  ContentPaint paint;
  paint.color = color;
  return paint;
}

ContentPaint Stroked(float width, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter) {
  ContentPaint paint = Solid({1, 0, 0, 1});
  paint.style = 1;
  paint.stroke = Stroke(width, cap, join);
  return paint;
}

uint64_t DrawCount(const std::function<void(Canvas*)>& draw) {
  RecordingContext recorder;
  Canvas canvas(&recorder);
  draw(&canvas);
  auto picture = recorder.finishRecordingAsPicture();
  return picture != nullptr ? picture->drawCount() : 0;
}

TEST(LayerContentTest, PaintColourShaderAndStroke) {
  // A shader that is a plain colour folds into the colour, its alpha multiplied.
  ContentPaint shaded = Solid({0.2f, 0.4f, 0.6f, 0.5f});
  shaded.shader = Shader::MakeColorShader({0.1f, 0.3f, 0.5f, 0.5f});
  RectContent folded(Rect::MakeLTRB(0, 0, 10, 10), &shaded);
  ASSERT_TRUE(folded.color().has_value());
  EXPECT_FLOAT_EQ(folded.color()->red, 0.1f);
  EXPECT_FLOAT_EQ(folded.color()->alpha, 0.25f);
  EXPECT_EQ(folded.getShader(), nullptr);

  // Stroke reach on bounds: half the width rounded up; a hairline reaches one unit.
  const auto stroke3 = Stroked(3);
  const auto hairline = Stroked(0);
  EXPECT_EQ(RectContent(Rect::MakeLTRB(0, 0, 10, 10), &stroke3).getBounds(), Rect::MakeLTRB(-2, -2, 12, 12));
  EXPECT_EQ(RectContent(Rect::MakeLTRB(0, 0, 10, 10), &hairline).getBounds(), Rect::MakeLTRB(-1, -1, 11, 11));

  // Equal geometry whatever the colours; the stroke and colour presence count.
  const auto red = Solid({1, 0, 0, 1});
  const auto blue = Solid({0, 0, 1, 1});
  RectContent a(Rect::MakeLTRB(0, 0, 10, 10), &red);
  RectContent b(Rect::MakeLTRB(0, 0, 10, 10), &blue);
  RectContent c(Rect::MakeLTRB(0, 0, 10, 10), &stroke3);
  RectContent colorless(Rect::MakeLTRB(0, 0, 10, 10), nullptr);
  EXPECT_TRUE(a.hasSameGeometry(&b));
  EXPECT_FALSE(a.hasSameGeometry(&c));
  EXPECT_FALSE(a.hasSameGeometry(&colorless));
  EXPECT_FALSE(a.hasSameGeometry(nullptr));
}

TEST(LayerContentTest, ColourlessAndTransparentContents) {
  RectContent colorless(Rect::MakeLTRB(0, 0, 10, 10), nullptr);
  EXPECT_TRUE(colorless.getBounds().isEmpty());
  EXPECT_EQ(colorless.getBounds(true), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_FALSE(colorless.hitTestPoint(5, 5));
  EXPECT_TRUE(colorless.hitTestPoint(5, 5, true));
  EXPECT_TRUE(colorless.contourEqualsContent(false));
  EXPECT_FALSE(colorless.contourEqualsContent(true));
  EXPECT_EQ(DrawCount([&](Canvas* c) { colorless.drawDefault(c, 1, true); }), 0u);
  EXPECT_EQ(DrawCount([&](Canvas* c) { colorless.drawContour(c, true, true); }), 1u);
  EXPECT_EQ(DrawCount([&](Canvas* c) { colorless.drawContour(c, true, false); }), 0u);

  const auto clear = Solid({1, 0, 0, 0});
  RectContent transparent(Rect::MakeLTRB(0, 0, 10, 10), &clear);
  EXPECT_FALSE(transparent.hitTestPoint(5, 5));
  EXPECT_FALSE(transparent.contourEqualsContent());
  EXPECT_EQ(transparent.getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(DrawCount([&](Canvas* c) { transparent.drawDefault(c, 1, true); }), 0u);
}

TEST(LayerContentTest, HitTestsOfEachKind) {
  const auto red = Solid({1, 0, 0, 1});
  RectContent rect(Rect::MakeLTRB(0, 0, 10, 10), &red);
  RRect rounded;
  rounded.setRectXY(Rect::MakeLTRB(0, 0, 20, 20), 8, 8);
  RRectContent rRect(rounded, &red);
  RectsContent rects({Rect::MakeLTRB(0, 0, 5, 5), Rect::MakeLTRB(10, 0, 15, 5)}, &red);
  auto outside = Stroked(4, LineCap::Butt, LineJoin::Round);
  auto square = Shape::MakeFrom([] {
    Path path;
    path.addRect(Rect::MakeLTRB(0, 0, 10, 10));
    return path;
  }());
  ShapeContent outsideStroke(square, &outside, nullptr, StrokeAlign::Outside);
  ShapeContent insideStroke(square, &outside, nullptr, StrokeAlign::Inside);
  MatrixContent collapsed(std::make_unique<RectContent>(Rect::MakeLTRB(0, 0, 10, 10), &red),
                          Matrix::MakeScale(0));
  MatrixContent moved(std::make_unique<RectContent>(Rect::MakeLTRB(0, 0, 10, 10), &red),
                      Matrix::MakeTrans(100, 0));

  struct Row {
    std::string name;
    const LayerContent* content;
    float x, y;
    bool hit;
  };
  const std::vector<Row> rows = {
      {"rectangle corner", &rect, 0, 0, true},
      {"rectangle right edge is open", &rect, 10, 5, false},
      {"rounded corner outside the curve", &rRect, 1, 1, false},
      {"rounded centre", &rRect, 10, 10, true},
      {"second of the rectangles", &rects, 12, 2, true},
      {"gap between the rectangles", &rects, 7, 2, false},
      {"just inside an outside stroke", &outsideStroke, 1, 5, false},
      {"just outside an outside stroke", &outsideStroke, -1, 5, true},
      {"just inside an inside stroke", &insideStroke, 1, 5, true},
      {"a scale of zero never hits", &collapsed, 0, 0, false},
      {"moved by its matrix", &moved, 105, 5, true},
      {"not where it was", &moved, 5, 5, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.content->hitTestPoint(row.x, row.y), row.hit) << row.name;
  }
  // An outside stroke of width 4 reaches 4 beyond the shape.
  EXPECT_EQ(outsideStroke.getBounds(), Rect::MakeLTRB(-4, -4, 14, 14));
  EXPECT_EQ(insideStroke.getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(moved.getBounds(), Rect::MakeLTRB(100, 0, 110, 10));
  EXPECT_EQ(moved.getTightBounds(Matrix::MakeScale(2)), Rect::MakeLTRB(200, 0, 220, 20));
}

TEST(LayerContentTest, ContainerDrawsBelowAndAboveTheChildren) {
  const auto red = Solid({1, 0, 0, 1});
  std::vector<std::unique_ptr<LayerContent>> contents;
  contents.push_back(std::make_unique<RectContent>(Rect::MakeLTRB(0, 0, 10, 10), &red));
  contents.push_back(std::make_unique<RectContent>(Rect::MakeLTRB(20, 0, 30, 10), &red));
  contents.push_back(std::make_unique<RectContent>(Rect::MakeLTRB(40, 0, 50, 10), &red));
  ContainerContent container(std::move(contents), 2);
  bool more = false;
  EXPECT_EQ(DrawCount([&](Canvas* c) { more = container.drawDefault(c, 1, true); }), 2u);
  EXPECT_TRUE(more);
  EXPECT_EQ(DrawCount([&](Canvas* c) { container.drawForeground(c, 1, true); }), 1u);
  EXPECT_EQ(container.getBounds(), Rect::MakeLTRB(0, 0, 50, 10));

  std::vector<std::unique_ptr<LayerContent>> two;
  two.push_back(std::make_unique<RectContent>(Rect::MakeLTRB(0, 0, 10, 10), &red));
  two.push_back(std::make_unique<RectContent>(Rect::MakeLTRB(0, 0, 10, 10), &red));
  ContainerContent allBelow(std::move(two), 2);
  bool remains = true;
  EXPECT_EQ(DrawCount([&](Canvas* c) { remains = allBelow.drawDefault(c, 1, true); }), 2u);
  EXPECT_FALSE(remains);
}

const LayerContent* Inner(const LayerContent* content) {
  if (content != nullptr && content->type() == LayerContent::Type::Matrix) {
    return static_cast<const MatrixContent*>(content)->content();
  }
  return content;
}

TEST(LayerRecorderTest, BatchesAndSimplifies) {
  LayerPaint red;
  red.color = {1, 0, 0, 1};
  LayerPaint blue = red;
  blue.color = {0, 0, 1, 1};

  LayerRecorder batch;
  for (int i = 0; i < 10; ++i) batch.addRect(Rect::MakeXYWH(i * 20.0f, 0, 10, 10), &red);
  auto rects = batch.finishRecording();
  ASSERT_NE(rects, nullptr);
  ASSERT_EQ(rects->type(), LayerContent::Type::Rects);
  EXPECT_EQ(static_cast<const RectsContent*>(rects.get())->rects().size(), 10u);

  LayerRecorder split;
  for (int i = 0; i < 10; ++i) split.addRect(Rect::MakeXYWH(i * 20.0f, 0, 10, 10), i < 5 ? &red : &blue);
  auto container = split.finishRecording();
  ASSERT_EQ(container->type(), LayerContent::Type::Container);
  EXPECT_EQ(static_cast<const ContainerContent*>(container.get())->contents().size(), 2u);

  auto lineWith = [&](LineCap cap) {
    LayerPaint stroke = red;
    stroke.style = 1;
    stroke.stroke = Stroke(4, cap);
    Path line;
    line.moveTo(0, 10);
    line.lineTo(100, 10);
    LayerRecorder recorder;
    recorder.addPath(line, &stroke);
    return recorder.finishRecording();
  };
  auto butt = lineWith(LineCap::Butt);
  ASSERT_EQ(butt->type(), LayerContent::Type::Rect);
  EXPECT_EQ(static_cast<const RectContent*>(butt.get())->rect(), Rect::MakeLTRB(0, 8, 100, 12));
  EXPECT_FALSE(butt->getBounds().isEmpty());
  EXPECT_EQ(static_cast<const PaintedContent*>(butt.get())->stroke(), nullptr);
  auto squareCap = lineWith(LineCap::Square);
  ASSERT_EQ(squareCap->type(), LayerContent::Type::Rect);
  EXPECT_EQ(static_cast<const RectContent*>(squareCap.get())->rect(), Rect::MakeLTRB(-2, 8, 102, 12));
  auto round = lineWith(LineCap::Round);
  ASSERT_EQ(round->type(), LayerContent::Type::RRect);
  EXPECT_EQ(static_cast<const RRectContent*>(round.get())->rRect().rect, Rect::MakeLTRB(-2, 8, 102, 12));
  EXPECT_EQ(static_cast<const RRectContent*>(round.get())->rRect().radii[0].x, 2);

  struct Row {
    std::string name;
    std::function<void(LayerRecorder*)> record;
    LayerContent::Type type;
  };
  LayerPaint stroke = red;
  stroke.style = 1;
  stroke.stroke = Stroke(2);
  LayerPaint inside = stroke;
  inside.strokeAlign = StrokeAlign::Inside;
  Path closedRect;
  closedRect.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  Path openRect;
  openRect.moveTo(0, 0);
  openRect.lineTo(10, 0);
  openRect.lineTo(10, 10);
  openRect.lineTo(0, 10);
  Path oval;
  oval.addOval(Rect::MakeLTRB(0, 0, 10, 20));
  Path diagonal;
  diagonal.moveTo(0, 0);
  diagonal.lineTo(10, 10);
  const std::vector<Row> rows = {
      {"closed rectangle path, stroked", [&](LayerRecorder* r) { r->addPath(closedRect, &stroke); },
       LayerContent::Type::Rect},
      {"open rectangle path, stroked", [&](LayerRecorder* r) { r->addPath(openRect, &stroke); },
       LayerContent::Type::Path},
      {"oval path", [&](LayerRecorder* r) { r->addPath(oval, &red); }, LayerContent::Type::RRect},
      {"diagonal line", [&](LayerRecorder* r) { r->addPath(diagonal, &stroke); }, LayerContent::Type::Path},
      {"inside stroke on a rectangle",
       [&](LayerRecorder* r) { r->addRect(Rect::MakeLTRB(0, 0, 10, 10), &inside); },
       LayerContent::Type::Shape},
      {"non-uniform matrix shape, stroked",
       [&](LayerRecorder* r) {
         r->addShape(Shape::ApplyMatrix(Shape::MakeFrom(closedRect), Matrix::MakeScale(2, 3)), &stroke);
       },
       LayerContent::Type::Shape},
      {"uniform matrix shape, stroked",
       [&](LayerRecorder* r) {
         r->addShape(Shape::ApplyMatrix(Shape::MakeFrom(closedRect), Matrix::MakeScale(2, 2)), &stroke);
       },
       LayerContent::Type::Rect},
  };
  for (const auto& row : rows) {
    LayerRecorder recorder;
    row.record(&recorder);
    auto content = recorder.finishRecording();
    ASSERT_NE(content, nullptr) << row.name;
    EXPECT_EQ(Inner(content.get())->type(), row.type) << row.name;
  }
}

TEST(LayerRecorderTest, PlacementAndContourLists) {
  LayerPaint red;
  red.color = {1, 0, 0, 1};
  LayerRecorder single;
  single.addRect(Rect::MakeLTRB(0, 0, 10, 10), &red);
  EXPECT_EQ(single.finishRecording()->type(), LayerContent::Type::Rect);
  LayerRecorder empty;
  EXPECT_EQ(empty.finishRecording(), nullptr);

  LayerPaint above = red;
  above.placement = LayerPlacement::Foreground;
  LayerRecorder placed;
  placed.addRect(Rect::MakeLTRB(0, 0, 10, 10), &above);
  placed.addRRect(
      [] {
        RRect r;
        r.setRectXY(Rect::MakeLTRB(0, 0, 10, 10), 2, 2);
        return r;
      }(),
      &red);
  auto container = placed.finishRecording();
  ASSERT_EQ(container->type(), LayerContent::Type::Container);
  const auto* both = static_cast<const ContainerContent*>(container.get());
  EXPECT_EQ(both->foregroundStart(), 1u);
  EXPECT_EQ(both->contents()[0]->type(), LayerContent::Type::RRect);

  // The same rectangle with an image shader and then a solid colour: the solid one stands for both.
  LayerPaint image = red;
  Bitmap bitmap(2, 2, false, false);
  image.shader = ImageShader::Make(Image::MakeFrom(bitmap));
  ASSERT_NE(image.shader, nullptr);
  LayerRecorder runs;
  runs.addRect(Rect::MakeLTRB(0, 0, 10, 10), &image);
  runs.addRect(Rect::MakeLTRB(0, 0, 10, 10), &red);
  runs.addRect(Rect::MakeLTRB(0, 0, 10, 10), nullptr);
  auto reduced = runs.finishRecording();
  const auto* lists = static_cast<const ContainerContent*>(reduced.get());
  ASSERT_EQ(lists->contents().size(), 3u);
  // The colourless third rectangle is its own run (colour presence differs).
  ASSERT_EQ(lists->contourContents().size(), 2u);
  EXPECT_EQ(lists->contourContents()[0], lists->contents()[1].get());
  EXPECT_EQ(lists->contourContents()[1], lists->contents()[2].get());
  ASSERT_TRUE(lists->coloredContourContents().has_value());
  EXPECT_EQ(lists->coloredContourContents()->size(), 1u);
  EXPECT_EQ(lists->getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
}

}  // namespace
}  // namespace vexa
