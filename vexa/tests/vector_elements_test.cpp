#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pathgeom/path.h"
#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/path_measure.h"
#include "vexa/src/core/reversed_shape.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/layers/vector_layer.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/image_pattern.h"
#include "vexa/src/layers/vectors/painter.h"
#include "vexa/src/layers/vectors/path_modifiers.h"
#include "vexa/src/layers/vectors/repeater.h"
#include "vexa/src/layers/vectors/shape_elements.h"
#include "vexa/src/layers/vectors/shape_style.h"
#include "vexa/src/layers/vectors/text_shape.h"
#include "vexa/src/layers/vectors/vector_group.h"

namespace vexa {
namespace {

std::shared_ptr<Shape> LineShape(float x0, float y0, float x1, float y1) {
  Path path;
  path.moveTo(x0, y0);
  path.lineTo(x1, y1);
  return Shape::MakeFrom(path);
}

float Length(const Path& path) {
  auto measure = PathMeasure::MakeFrom(path);
  float length = 0;
  do {
    length += measure->getLength();
  } while (measure->nextContour());
  return length;
}

// The on-curve and control points of the path in order (a close adds none).
std::vector<Point> Points(const Path& path) {
  std::vector<Point> points;
  pathgeom::RawPathIter iter(path.geometry());
  pathgeom::Point p[4];
  for (pathgeom::Verb verb; (verb = iter.next(p)) != pathgeom::Verb::Done;) {
    const int count = verb == pathgeom::Verb::Move || verb == pathgeom::Verb::Line ? 1
                      : verb == pathgeom::Verb::Cubic                              ? 3
                      : verb == pathgeom::Verb::Close                              ? 0
                                                                                   : 2;
    const int first = verb == pathgeom::Verb::Move ? 0 : 1;
    for (int i = 0; i < count; ++i) points.push_back({p[first + i].x, p[first + i].y});
  }
  return points;
}

std::shared_ptr<FillStyle> RedFill() {
  return FillStyle::Make(SolidColorSource::Make({1, 0, 0, 1}));
}

// A layer that is ours to watch: its content flag tells whether an element invalidated it.
struct WatchedLayer {
  std::shared_ptr<VectorLayer> layer = VectorLayer::Make();
  bool invalidated() {
    const bool dirty = layer->dirtyContent();
    layer->getContent();
    return dirty;
  }
};

TEST(VectorElementsTest, SettersInvalidateOnlyOnChange) {
  auto rectangle = Rectangle::Make();
  auto fill = RedFill();
  auto group = VectorGroup::Make();
  group->setElements({rectangle, fill});
  WatchedLayer watched;
  watched.layer->setContents({group});
  watched.invalidated();
  struct Step {
    std::string name;
    std::function<void()> change;
    bool invalidates;
  };
  const float nan = std::nanf("");
  const std::vector<Step> steps = {
      {"same position",
       [&] {
         rectangle->setPosition({0, 0});
       },
       false},
      {"new position",
       [&] {
         rectangle->setPosition({5, 0});
       },
       true},
      {"same roundness", [&] { rectangle->setRoundness(0); }, false},
      {"fill alpha", [&] { fill->setAlpha(0.5f); }, true},
      {"same fill alpha", [&] { fill->setAlpha(0.5f); }, false},
      {"nan rotation", [&] { group->setRotation(nan); }, true},
      {"nan rotation again", [&] { group->setRotation(nan); }, true},
      {"colour source",
       [&] {
         std::static_pointer_cast<SolidColorSource>(fill->colorSource())->setColor({0, 1, 0, 1});
       },
       true},
      {"same colour",
       [&] {
         std::static_pointer_cast<SolidColorSource>(fill->colorSource())->setColor({0, 1, 0, 1});
       },
       false},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(watched.invalidated(), step.invalidates) << step.name;
  }
  // Children replaced in a group on two layers leave both layers' owner lists.
  WatchedLayer second;
  second.layer->setContents({group});
  auto ellipse = Ellipse::Make();
  group->setElements({ellipse, fill});
  EXPECT_TRUE(rectangle->owners().empty());
  EXPECT_EQ(ellipse->owners().size(), 2u);
  ellipse->setSize({5, 5});
  EXPECT_TRUE(watched.invalidated());
  EXPECT_TRUE(second.invalidated());
  watched.layer->setContents({});
  EXPECT_EQ(ellipse->owners().size(), 1u);
}

TEST(VectorElementsTest, ShapesOfTheGeometricElements) {
  VectorContext context;
  auto rectangle = Rectangle::Make();
  rectangle->setSize({0, 0});
  rectangle->setPosition({10, 20});
  rectangle->apply(&context);
  auto ellipse = Ellipse::Make();
  ellipse->setSize({-4, 0});
  ellipse->apply(&context);
  ASSERT_EQ(context.geometries.size(), 2u);
  const Rect tiny = context.geometries[0]->getShape()->getBounds();
  EXPECT_NEAR(tiny.width(), 0.005f, 1e-6f);
  EXPECT_NEAR(tiny.centerX(), 10, 1e-5f);
  EXPECT_NEAR(tiny.centerY(), 20, 1e-5f);
  EXPECT_NEAR(context.geometries[1]->getShape()->getBounds().height(), 0.005f, 1e-6f);

  struct Case {
    std::string name;
    int32_t type;
    float count;
    size_t points;  // distinct on-curve points, the start included
  };
  const std::vector<Case> cases = {
      {"pentagon", 1, 5, 6},    {"2.7-gon", 1, 2.7f, 3}, {"star", 0, 5, 11},
      {"2.5 star", 0, 2.5f, 7}, {"no points", 1, 0, 0},  {"nan star", 0, std::nanf(""), 0},
  };
  for (const auto& c : cases) {
    Polystar::Values values;
    values.polystarType = c.type;
    values.pointCount = c.count;
    const auto points = Points(Polystar::MakePath(values));
    EXPECT_EQ(points.size(), c.points) << c.name;
    if (points.empty()) continue;
    // The first point lies straight up at the outer radius.
    if (c.count != std::floor(c.count) && c.type == 0) continue;
    EXPECT_NEAR(points[0].x, 0, 1e-3f) << c.name;
    EXPECT_NEAR(points[0].y, -100, 1e-3f) << c.name;
  }
  // Reversal changes the winding and the vertex order, not the outline.
  Polystar::Values star;
  star.innerRadius = 40;
  auto forward = Points(Polystar::MakePath(star));
  star.reversed = true;
  auto backward = Points(Polystar::MakePath(star));
  ASSERT_EQ(forward.size(), backward.size());
  for (size_t i = 0; i < forward.size(); ++i) {
    EXPECT_NEAR(forward[i].x, backward[(forward.size() - 1 - i) % (forward.size() - 1)].x, 1e-3f) << i;
    EXPECT_NEAR(forward[i].y, backward[(forward.size() - 1 - i) % (forward.size() - 1)].y, 1e-3f) << i;
  }
  // The polystar reports the square around the outer radius even when the inner one is larger.
  auto polystar = Polystar::Make();
  polystar->setInnerRadius(300);
  polystar->setPosition({5, 5});
  VectorContext stars;
  polystar->apply(&stars);
  EXPECT_EQ(stars.geometries[0]->getShape()->getBounds(), Rect::MakeLTRB(-95, -95, 105, 105));
}

TEST(VectorElementsTest, ReversedShapes) {
  auto shape = LineShape(0, 0, 10, 0);
  auto reversed = Shape::ApplyReverse(shape);
  EXPECT_EQ(Shape::ApplyReverse(reversed), shape);
  EXPECT_EQ(Points(reversed->getPath())[0], Point::Make(10, 0));
  auto moved = Shape::ApplyMatrix(shape, Matrix::MakeTrans(5, 5));
  auto movedReversed = Shape::ApplyReverse(moved);
  ASSERT_NE(Shape::AsMatrixShape(movedReversed), nullptr);
  EXPECT_EQ(Shape::AsMatrixShape(movedReversed)->shape()->type(), Shape::Type::Reversed);
  EXPECT_EQ(Points(movedReversed->getPath())[0], Point::Make(15, 5));
  EXPECT_EQ(Shape::ApplyReverse(nullptr), nullptr);
  // A path element reverses its shape and places it at its position.
  auto element = ShapePath::Make();
  Path path;
  path.moveTo(0, 0);
  path.lineTo(4, 0);
  element->setPath(path);
  element->setReversed(true);
  element->setPosition({1, 2});
  VectorContext context;
  element->apply(&context);
  ASSERT_EQ(context.geometries.size(), 1u);
  EXPECT_EQ(context.geometries[0]->matrix, Matrix::MakeTrans(1, 2));
  EXPECT_EQ(Points(context.geometries[0]->getShape()->getPath())[0], Point::Make(4, 0));
  element->setPath(Path());
  VectorContext empty;
  element->apply(&empty);
  EXPECT_TRUE(empty.geometries.empty());
}

TEST(VectorElementsTest, TrimEffectAgainstPathMeasureSegments) {
  // A closed square of perimeter 400 and an open line of 100: 500 in all.
  Path path;
  path.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  path.moveTo(0, 200);
  path.lineTo(100, 200);
  struct Case {
    float start, end;
    float length;  // expected length of the result (-1: no effect)
    Point first;   // first point of the result
  };
  const std::vector<Case> cases = {
      {0, 1, -1, {}},
      {0.2f, 0.6f, 200, {100, 0}},
      {1.2f, 1.6f, 200, {100, 0}},
      {0.6f, 0.2f, 200, {0, 100}},
      {0.9f, 1.1f, 100, {50, 200}},
      {0.5f, 0.5f, 0, {}},
      {std::nanf(""), 1, -1, {}},
      {0, INFINITY, -1, {}},
  };
  for (const auto& c : cases) {
    auto effect = PathEffect::MakeTrim(c.start, c.end);
    if (c.length < 0) {
      EXPECT_EQ(effect, nullptr) << c.start << ".." << c.end;
      continue;
    }
    ASSERT_NE(effect, nullptr);
    Path trimmed = path;
    ASSERT_TRUE(effect->filterPath(&trimmed));
    EXPECT_NEAR(Length(trimmed), c.length, 0.01f) << c.start << ".." << c.end;
    if (c.length > 0) {
      EXPECT_NEAR(Points(trimmed)[0].x, c.first.x, 1e-3f) << c.start << ".." << c.end;
      EXPECT_NEAR(Points(trimmed)[0].y, c.first.y, 1e-3f) << c.start << ".." << c.end;
    }
  }
  // The wrap joins on a single closed contour: one contour, 0.8..1.1 of a square's perimeter.
  Path square;
  square.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  Path wrapped = square;
  PathEffect::MakeTrim(0.8f, 1.1f)->filterPath(&wrapped);
  auto measure = PathMeasure::MakeFrom(wrapped);
  EXPECT_NEAR(measure->getLength(), 120, 0.01f);
  EXPECT_FALSE(measure->nextContour());
}

TEST(VectorElementsTest, ContinuousTrimAcrossOutlines) {
  struct Case {
    std::string name;
    float start, end;
    std::vector<float> lengths;  // -1: shape removed
  };
  const std::vector<Case> cases = {
      {"middle", 0.25f, 0.75f, {-1, 200}},
      {"whole", 0, 1, {100, 300}},
      {"reversed", 0.75f, 0.25f, {-1, 200}},
      {"wrap", 0.5f, 1.25f, {100, 200}},
  };
  for (const auto& c : cases) {
    VectorContext context;
    context.addShape(LineShape(0, 0, 100, 0));
    context.addShape(LineShape(0, 10, 300, 10));
    context.addShape(LineShape(5, 5, 5, 5));
    auto trim = TrimPath::Make();
    trim->setTrimType(TrimPathType::Continuous);
    trim->setStart(c.start);
    trim->setEnd(c.end);
    trim->apply(&context);
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      const auto& shape = context.geometries[i]->shape;
      if (c.lengths[i] < 0) {
        EXPECT_EQ(shape, nullptr) << c.name << " " << i;
      } else {
        ASSERT_NE(shape, nullptr) << c.name << " " << i;
        EXPECT_NEAR(Length(shape->getPath()), c.lengths[i], 0.01f) << c.name << " " << i;
      }
    }
    EXPECT_NE(context.geometries[2]->shape, nullptr) << c.name << ": zero-length outlines stay";
  }
  // From half way back to the start: the whole first outline and the first third of the second,
  // each running backwards.
  VectorContext context;
  context.addShape(LineShape(0, 0, 100, 0));
  context.addShape(LineShape(0, 10, 300, 10));
  auto trim = TrimPath::Make();
  trim->setTrimType(TrimPathType::Continuous);
  trim->setStart(0.5f);
  trim->setEnd(0);
  trim->apply(&context);
  auto first = Points(context.geometries[0]->shape->getPath());
  EXPECT_NEAR(first.front().x, 100, 1e-3f);
  EXPECT_NEAR(first.back().x, 0, 1e-3f);
  auto second = Points(context.geometries[1]->shape->getPath());
  EXPECT_NEAR(second.front().x, 100, 1e-3f);
  EXPECT_NEAR(second.back().x, 0, 1e-3f);
}

TEST(VectorElementsTest, RoundCornerAndMerge) {
  for (float radius : {0.0f, -3.0f, 10.0f}) {
    VectorContext context;
    context.addShape(Shape::MakeFrom([] {
      Path p;
      p.addRect(Rect::MakeLTRB(0, 0, 50, 50));
      return p;
    }()));
    auto corner = RoundCorner::Make();
    corner->setRadius(radius);
    corner->apply(&context);
    EXPECT_EQ(context.geometries[0]->shape->getPath().isRect(), radius <= 0) << radius;
  }
  VectorContext context;
  auto square = [](float size) {
    Path p;
    p.addRect(Rect::MakeWH(size, size));
    return Shape::MakeFrom(p);
  };
  context.addShape(square(10), {5, 5});
  RedFill()->apply(&context);
  context.addShape(square(10));
  auto merge = MergePath::Make();
  merge->apply(&context);
  EXPECT_TRUE(context.painters.empty());
  ASSERT_EQ(context.geometries.size(), 1u);
  EXPECT_TRUE(context.geometries[0]->matrix.isIdentity());
  EXPECT_EQ(context.geometries[0]->getShape()->getBounds(), Rect::MakeLTRB(0, 0, 15, 15));
  VectorContext bare;
  RedFill()->apply(&bare);
  merge->apply(&bare);
  EXPECT_TRUE(bare.painters.empty()) << "a fill without geometry adds no painter";
}

TEST(VectorElementsTest, RepeaterCopies) {
  struct Case {
    std::string name;
    float copies;
    size_t geometries;
    std::vector<float> alphas;  // painter alphas in drawing order
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"default", 3, 3, {1, 1, 1}}, {"two and a half", 2.5f, 3, {0.5f, 1, 1}},
      {"zero", 0, 0, {}},           {"negative", -1, 1, {1}},
      {"nan", nan, 0, {}},          {"infinite", INFINITY, 0, {}},
  };
  for (const auto& c : cases) {
    VectorContext context;
    context.addShape(LineShape(0, 0, 10, 0));
    RedFill()->apply(&context);
    auto repeater = Repeater::Make();
    repeater->setCopies(c.copies);
    repeater->apply(&context);
    ASSERT_EQ(context.geometries.size(), c.geometries) << c.name;
    ASSERT_EQ(context.painters.size(), c.alphas.size()) << c.name;
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      EXPECT_FLOAT_EQ(context.painters[i]->alpha, c.alphas[i]) << c.name << " " << i;
      // Below the original: the last painter draws copy 0, on top.
      ASSERT_EQ(context.painters[i]->geometries.size(), 1u);
      EXPECT_EQ(context.painters[i]->geometries[0], context.geometries[i].get()) << c.name;
    }
    if (c.name == "default") {
      for (size_t i = 0; i < 3; ++i) {
        const float step = static_cast<float>(2 - i) * 100;
        EXPECT_EQ(context.geometries[i]->matrix, Matrix::MakeTrans(step, step)) << i;
      }
    }
  }
  // Fading over four copies, above the original, with a scale per step about the anchor.
  VectorContext context;
  context.addShape(LineShape(0, 0, 10, 0));
  context.addShape(LineShape(0, 0, 0, 10));
  // A painter that captured only the first geometry paints only its clones.
  auto painter = std::make_unique<FillPainter>();
  painter->geometries = {context.geometries[0].get()};
  painter->matrices = {Matrix::I()};
  context.painters.push_back(std::move(painter));
  auto repeater = Repeater::Make();
  repeater->setCopies(4);
  repeater->setOrder(RepeaterOrder::AboveOriginal);
  repeater->setEndAlpha(0);
  repeater->setScale({0.5f, 0.5f});
  repeater->setPosition({0, 0});
  repeater->setAnchor({10, 10});
  repeater->apply(&context);
  ASSERT_EQ(context.painters.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(context.painters[i]->alpha, 1 - 0.25f * static_cast<float>(i));
    EXPECT_EQ(context.painters[i]->geometries[0], context.geometries[2 * i].get());
    const float s = std::pow(0.5f, static_cast<float>(i));
    const Point p = context.geometries[2 * i]->matrix.mapXY(0, 0);
    EXPECT_NEAR(p.x, 10 - 10 * s, 1e-4f);
  }
  // Huge counts are capped, and the cap shrinks with the content.
  EXPECT_EQ(Repeater::CopyCount(1e30f, 1), Repeater::kMaxCopies);
  EXPECT_EQ(Repeater::CopyCount(5000, 1000), static_cast<int>(Repeater::kMaxOutputs / 1000));
  EXPECT_EQ(Repeater::CopyCount(2.1f, 4), 3);
}

TEST(VectorElementsTest, GroupsTransformAndFade) {
  auto group = VectorGroup::Make();
  group->setSkew(45);
  EXPECT_NEAR(group->getMatrix().mapXY(0, 10).x, -10, 1e-4f);
  EXPECT_NEAR(group->getMatrix().mapXY(0, 10).y, 10, 1e-4f);
  group->setSkew(0);
  group->setSkewAxis(30);
  EXPECT_TRUE(group->getMatrix().isIdentity());
  group->setAnchor({5, 5});
  group->setScale({2, 3});
  group->setRotation(90);
  group->setPosition({100, 0});
  Matrix expected = Matrix::MakeTrans(-5, -5);
  expected.postScale(2, 3);
  expected.postRotate(90);
  expected.postTranslate(100, 0);
  EXPECT_EQ(group->getMatrix(), expected);

  // Nested groups chain their matrices onto the geometries and their alphas into the painters,
  // and a stroke captured inside records at the scale applied outside.
  auto inner = VectorGroup::Make();
  auto line = ShapePath::Make();
  Path path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  line->setPath(path);
  auto stroke = StrokeStyle::Make(SolidColorSource::Make({0, 0, 0, 1}));
  inner->setElements({line, stroke});
  inner->setAlpha(0.5f);
  inner->setScale({2, 2});
  auto outer = VectorGroup::Make();
  outer->setElements({inner, nullptr});
  outer->setAlpha(0.5f);
  outer->setPosition({1, 1});
  EXPECT_EQ(outer->elements().size(), 1u);
  VectorContext context;
  outer->apply(&context);
  ASSERT_EQ(context.painters.size(), 1u);
  EXPECT_FLOAT_EQ(context.painters[0]->alpha, 0.25f);
  Matrix chained = Matrix::MakeScale(2, 2);
  chained.postTranslate(1, 1);
  EXPECT_EQ(context.geometries[0]->matrix, chained);
  EXPECT_EQ(context.painters[0]->extraMatrix(0), chained);
  EXPECT_EQ(context.painters[0]->strokeInfo().width, 1);
  VectorContext empty;
  VectorGroup::Make()->apply(&empty);
  EXPECT_TRUE(empty.geometries.empty() && empty.painters.empty());
}

TEST(VectorElementsTest, DashesOfStrokes) {
  struct Case {
    std::string name;
    std::vector<float> dashes;
    LineCap cap;
    bool dashed;
  };
  const std::vector<Case> cases = {
      {"square closes small gaps", {4, 2}, LineCap::Square, false},
      {"butt keeps them", {4, 2}, LineCap::Butt, true},
      {"odd list", {4, 2, 1}, LineCap::Butt, true},
      {"empty", {}, LineCap::Butt, false},
      {"all zero", {0, 0}, LineCap::Butt, false},
  };
  for (const auto& c : cases) {
    Stroke stroke(3, c.cap);
    auto effect = makeDashEffect(c.dashes, 0, false, stroke);
    EXPECT_EQ(effect != nullptr, c.dashed) << c.name;
  }
  // An odd list repeats once: 4 on, 2 off, 1 on, 4 off, 2 on, 1 off over a 14-long line.
  Path line;
  line.moveTo(0, 0);
  line.lineTo(14, 0);
  makeDashEffect({4, 2, 1}, 0, false, Stroke(1))->filterPath(&line);
  EXPECT_NEAR(Length(line), 4 + 1 + 2, 1e-4f);
  // The width feeds the square-cap merge, so changing it rebuilds the dashes.
  auto style = StrokeStyle::Make(SolidColorSource::Make({0, 0, 0, 1}));
  style->setDashes({4, 2});
  style->setLineCap(2);
  style->setStrokeWidth(3);
  VectorContext context;
  context.addShape(LineShape(0, 0, 10, 0));
  style->apply(&context);
  EXPECT_EQ(static_cast<StrokePainter*>(context.painters[0].get())->pathEffect, nullptr);
  style->setStrokeWidth(1);
  style->apply(&context);
  EXPECT_NE(static_cast<StrokePainter*>(context.painters[1].get())->pathEffect, nullptr);
  style->setStrokeWidth(0);
  style->apply(&context);
  EXPECT_EQ(context.painters.size(), 2u) << "no painter for a zero width";
}

TEST(VectorElementsTest, GradientsAndImagePatterns) {
  auto gradient = LinearGradient::Make({0, 0}, {1, 0}, {{1, 0, 0, 1}, {0, 0, 1, 1}}, {0, 1});
  EXPECT_EQ(gradient->getMatrix(Rect::MakeLTRB(10, 20, 50, 20)),
            Matrix::MakeAll(40, 0, 10, 0, 0.0625f, 20, 0, 0, 1));
  EXPECT_EQ(gradient->kind(), 0);
  EXPECT_NE(gradient->getShader(), nullptr);
  WatchedLayer watched;
  auto fill = FillStyle::Make(gradient);
  watched.layer->setContents({fill});
  watched.invalidated();
  gradient->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
  EXPECT_FALSE(watched.invalidated());
  gradient->setEndPoint({2, 0});
  EXPECT_TRUE(watched.invalidated());

  auto red = Shader::MakeColorShader({1, 0, 0, 1});
  EXPECT_TRUE(red->isEqual(*Shader::MakeColorShader({1, 0, 0, 1})));
  EXPECT_FALSE(red->isEqual(*gradient->getShader()));
  EXPECT_EQ(red->makeWithMatrix(Matrix::MakeScale(2)), red);

  // A 100 x 50 image placed into a 200 x 200 box by each scale mode.
  Bitmap bitmap(100, 50, false, false);
  auto image = Image::MakeFrom(bitmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ImagePattern::Make(nullptr, TileMode::Clamp, TileMode::Clamp, {}), nullptr);
  auto pattern = ImagePattern::Make(image, TileMode::Repeat, TileMode::Repeat, {});
  const Rect box = Rect::MakeLTRB(0, 0, 200, 200);
  struct Case {
    int32_t mode;
    Matrix expected;
  };
  const std::vector<Case> cases = {
      {2, Matrix::MakeAll(2, 0, 0, 0, 2, 50, 0, 0, 1)},
      {3, Matrix::MakeAll(4, 0, -100, 0, 4, 0, 0, 0, 1)},
      {1, Matrix::MakeAll(2, 0, 0, 0, 4, 0, 0, 0, 1)},
      {0, Matrix::I()},
  };
  for (const auto& c : cases) {
    pattern->setScaleMode(c.mode);
    EXPECT_EQ(pattern->getScaleMatrix(box), c.expected) << c.mode;
    EXPECT_EQ(pattern->fitsToGeometry(), c.mode != 0);
  }
  EXPECT_TRUE(pattern->getScaleMatrix(Rect::MakeEmpty()).isIdentity());
  WatchedLayer owner;
  owner.layer->setContents({FillStyle::Make(pattern)});
  owner.invalidated();
  pattern->setMatrix(Matrix::MakeScale(2));
  EXPECT_TRUE(owner.invalidated());
  pattern->setMatrix(Matrix::MakeScale(2));
  EXPECT_FALSE(owner.invalidated());
  EXPECT_NE(pattern->getShader(), nullptr);
}

TEST(VectorElementsTest, PaintedShapeBounds) {
  auto square = Shape::MakeFrom([] {
    Path p;
    p.addRect(Rect::MakeLTRB(0, 0, 10, 10));
    return p;
  }());
  auto scaled = Shape::ApplyMatrix(square, Matrix::MakeScale(2));
  struct Case {
    int32_t style;
    float width;
    int32_t align;
    Rect bounds;
  };
  const std::vector<Case> cases = {
      {0, 4, 2, Rect::MakeLTRB(0, 0, 20, 20)},
      {1, 4, 0, Rect::MakeLTRB(-4, -4, 24, 24)},
      {2, 4, 2, Rect::MakeLTRB(-8, -8, 28, 28)},
      {1, 4, 1, Rect::MakeLTRB(0, 0, 20, 20)},
  };
  for (const auto& c : cases) {
    PaintedShape painted(scaled, c.style, c.width, c.align);
    EXPECT_EQ(painted.getBounds(), c.bounds) << c.style << " " << c.align;
  }
}

TEST(VectorElementsTest, SingleShapeSummary) {
  auto makePath = [] {
    auto element = ShapePath::Make();
    Path path;
    path.addRect(Rect::MakeLTRB(0, 0, 10, 10));
    element->setPath(path);
    element->setPosition({3, 4});
    return element;
  };
  auto stroke = [](float width) {
    auto style = StrokeStyle::Make(SolidColorSource::Make({0, 0, 0, 1}));
    style->setStrokeWidth(width);
    return style;
  };
  auto clearFill = FillStyle::Make(SolidColorSource::Make({1, 1, 1, 0}));
  auto path = makePath();
  struct Case {
    std::string name;
    std::vector<std::shared_ptr<VectorElement>> contents;
    int mode;  // -1: no summary
    float width;
  };
  const std::vector<Case> cases = {
      {"fill", {path, RedFill()}, 0, 0},
      {"fill and stroke", {path, RedFill(), stroke(3)}, 2, 3},
      {"two strokes", {path, stroke(1), stroke(2)}, -1, 0},
      {"clear fill and stroke", {path, clearFill, stroke(2)}, 1, 2},
      {"two paths", {path, makePath(), RedFill()}, -1, 0},
      {"no style", {path}, -1, 0},
  };
  for (const auto& c : cases) {
    auto layer = VectorLayer::Make();
    layer->setContents(c.contents);
    auto record = layer->getContour();
    if (c.mode < 0) {
      EXPECT_EQ(record, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->paintMode, c.mode) << c.name;
    EXPECT_EQ(record->strokeWidth, c.width) << c.name;
    EXPECT_EQ(record->shape->getBounds(), Rect::MakeLTRB(3, 4, 13, 14)) << c.name;
  }
  // Disabled elements are skipped.
  auto fill = RedFill();
  fill->setEnabled(false);
  auto layer = VectorLayer::Make();
  layer->setContents({path, fill});
  EXPECT_EQ(layer->getContour(), nullptr);
}

}  // namespace
}  // namespace vexa
