#include "vexa/src/core/path_measure.h"

#include <2geom/bezier-curve.h>
#include <gtest/gtest.h>

#include <cmath>

namespace vexa {
namespace {

TEST(PathMeasureTest, WalksContours) {
  Path path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  path.moveTo(0, 5);
  path.lineTo(0, 25);
  auto measure = PathMeasure::MakeFrom(path);
  path.reset();  // the measure keeps its own copy
  EXPECT_FLOAT_EQ(measure->getLength(), 10);
  EXPECT_FALSE(measure->isClosed());
  EXPECT_TRUE(measure->nextContour());
  EXPECT_FLOAT_EQ(measure->getLength(), 20);
  Point position;
  Point tangent;
  ASSERT_TRUE(measure->getPosTan(5, &position, &tangent));
  EXPECT_EQ(position, Point::Make(0, 10));
  EXPECT_EQ(tangent, Point::Make(0, 1));
  EXPECT_FALSE(measure->nextContour());
  EXPECT_EQ(measure->getLength(), 0);
}

TEST(PathMeasureTest, PosTanNeedsBothOutputs) {
  Path path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  auto measure = PathMeasure::MakeFrom(path);
  Point position = Point::Make(7, 7);
  EXPECT_FALSE(measure->getPosTan(1, &position, nullptr));
  EXPECT_EQ(position, Point::Make(7, 7));
  auto empty = PathMeasure::MakeFrom(Path());
  Point tangent = Point::Make(7, 7);
  EXPECT_FALSE(empty->getPosTan(1, &position, &tangent));
  EXPECT_EQ(position, Point::Make(0, 0));
  EXPECT_EQ(tangent, Point::Make(0, 0));
}

TEST(PathMeasureTest, SegmentsAppendToTheDestination) {
  Path rect;
  rect.addRect(Rect::MakeLTRB(0, 0, 10, 20));
  auto measure = PathMeasure::MakeFrom(rect);
  EXPECT_TRUE(measure->isClosed());
  EXPECT_FLOAT_EQ(measure->getLength(), 60);
  EXPECT_FALSE(measure->getSegment(0, 60, nullptr));
  Path destination;
  destination.moveTo(100, 100);
  destination.lineTo(110, 100);
  Path shared = destination;
  ASSERT_TRUE(measure->getSegment(0, 60, &destination));
  EXPECT_EQ(shared.countPoints(), 2);  // the destination was detached before it changed
  PathIterator it(destination);
  it.next();
  it.next();
  EXPECT_EQ(it.verb(), PathVerb::Move);
  EXPECT_EQ(destination.getBounds(), Rect::MakeLTRB(0, 0, 110, 100));
  Path half;
  ASSERT_TRUE(measure->getSegment(5, 25, &half));
  EXPECT_EQ(half.getBounds(), Rect::MakeLTRB(5, 0, 10, 15));
}

TEST(PathMeasureTest, CurveLengthsMatchLib2geom) {
  const Point cubics[][4] = {
      {{0, 0}, {30, 80}, {70, -40}, {100, 10}},
      {{0, 0}, {100, 0}, {0, 100}, {100, 100}},
      {{10, 10}, {10, 10}, {50, 90}, {90, 10}},
  };
  for (const auto& c : cubics) {
    Path path;
    path.moveTo(c[0]);
    path.cubicTo(c[1], c[2], c[3]);
    double theirs = Geom::bezier_length(Geom::Point(c[0].x, c[0].y), Geom::Point(c[1].x, c[1].y),
                                        Geom::Point(c[2].x, c[2].y), Geom::Point(c[3].x, c[3].y), 1e-6);
    // Pieces are measured along the curve, not by their chords: within a thousandth at
    // resolution scale 1.
    float ours = PathMeasure::MakeFrom(path)->getLength();
    EXPECT_NEAR(ours, theirs, theirs * 1e-3);
  }
}

}  // namespace
}  // namespace vexa
