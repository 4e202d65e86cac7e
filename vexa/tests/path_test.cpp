#include "vexa/src/core/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "vexa/src/core/rrect.h"

namespace vexa {
namespace {

std::vector<Point> movePoints(const Path& path) {
  std::vector<Point> out;
  for (auto it = path.begin(); !it.done(); it.next()) {
    if (it.verb() == PathVerb::Move) out.push_back(it.points()[0]);
    if (it.verb() == PathVerb::Line) out.push_back(it.points()[1]);
  }
  return out;
}

TEST(PathTest, CopyOnWriteKeepsOtherHandlesUnchanged) {
  Path a;
  a.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  Rect boundsBefore = a.getBounds();
  Path b = a;
  EXPECT_TRUE(a.sharesRecordWith(b));
  b.lineTo(50, 50);
  b.setFillType(PathFillType::EvenOdd);
  EXPECT_FALSE(a.sharesRecordWith(b));
  EXPECT_EQ(a.countVerbs(), 5);
  EXPECT_EQ(a.getFillType(), PathFillType::Winding);
  EXPECT_EQ(a.getBounds(), boundsBefore);
  EXPECT_EQ(b.getBounds(), Rect::MakeLTRB(0, 0, 50, 50));

  // Setting the current fill type or transforming by the identity does not copy.
  Path c = a;
  c.setFillType(PathFillType::Winding);
  c.transform(Matrix::I());
  EXPECT_TRUE(c.sharesRecordWith(a));
  c.setFillType(static_cast<PathFillType>(7));
  EXPECT_EQ(c.getFillType(), PathFillType::Winding);

  // The unique key is shared by handles of one record and changes with the geometry.
  Path d = a;
  UniqueKey key = PathRef::GetUniqueKey(a);
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(PathRef::GetUniqueKey(d), key);
  d.lineTo(1, 2);
  EXPECT_NE(PathRef::GetUniqueKey(d), key);
}

TEST(PathTest, SharedRecordBoundsFromManyThreads) {
  Path path;
  for (int i = 0; i < 1000; ++i) path.lineTo(static_cast<float>(i), static_cast<float>(-i));
  std::vector<Path> copies(8, path);
  std::vector<Rect> bounds(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { bounds[i] = copies[i].getBounds(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& b : bounds) EXPECT_EQ(b, Rect::MakeLTRB(0, -999, 999, 0));
}

TEST(PathTest, FillTypes) {
  Path p;
  const PathFillType expected[4] = {PathFillType::InverseWinding, PathFillType::InverseEvenOdd,
                                    PathFillType::Winding, PathFillType::EvenOdd};
  for (int i = 0; i < 4; ++i) {
    p.setFillType(static_cast<PathFillType>(i));
    p.toggleInverseFillType();
    EXPECT_EQ(p.getFillType(), expected[i]);
  }
}

TEST(PathTest, AddRectCornersAndDirection) {
  Path p;
  p.addRect(Rect::MakeLTRB(0, 0, 10, 20), false, 5);
  EXPECT_EQ(movePoints(p)[0], (Point{10, 0}));
  Path r;
  r.addRect(Rect::MakeLTRB(0, 0, 10, 20), true, 0);
  auto pts = movePoints(r);
  ASSERT_GE(pts.size(), 4u);
  EXPECT_EQ(pts[0], (Point{0, 0}));
  EXPECT_EQ(pts[1], (Point{0, 20}));
  EXPECT_EQ(pts[2], (Point{10, 20}));
  EXPECT_EQ(pts[3], (Point{10, 0}));
  Rect rect;
  bool closed = false;
  bool reversed = false;
  EXPECT_TRUE(r.isRect(&rect, &closed, &reversed));
  EXPECT_EQ(rect, Rect::MakeLTRB(0, 0, 10, 20));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(reversed);
  EXPECT_FALSE(r.isRRect());
}

TEST(PathTest, AddPathAppendAndBooleanOps) {
  Path other;
  other.setFillType(PathFillType::EvenOdd);
  other.addRect(Rect::MakeLTRB(5, 5, 15, 15));
  Path empty;
  EXPECT_TRUE(empty.addPath(other, PathOp::Append));
  EXPECT_EQ(empty.getFillType(), PathFillType::EvenOdd);
  Path nonEmpty;
  nonEmpty.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_TRUE(nonEmpty.addPath(other, PathOp::Append));
  EXPECT_EQ(nonEmpty.getFillType(), PathFillType::Winding);

  Path base;
  base.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  Path diff = base;
  ASSERT_TRUE(diff.addPath(other, PathOp::Difference));
  EXPECT_TRUE(diff.contains(2, 2));
  EXPECT_FALSE(diff.contains(7, 7));
  EXPECT_EQ(diff.getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
  Path weird = base;
  ASSERT_TRUE(weird.addPath(other, static_cast<PathOp>(6)));  // acts as Union
  EXPECT_TRUE(weird.contains(12, 12));
  EXPECT_TRUE(weird.contains(2, 2));
  Path negative = base;
  ASSERT_TRUE(negative.addPath(other, static_cast<PathOp>(-1)));
  EXPECT_TRUE(negative.contains(12, 12));
}

TEST(PathTest, ArcsAndOvals) {
  Rect oval = Rect::MakeLTRB(0, 0, 40, 20);
  Path arc;
  arc.addArc(oval, 90, 360);
  Path ovalPath;
  ovalPath.addOval(oval, false, 2);
  EXPECT_EQ(arc, ovalPath);
  EXPECT_TRUE(ovalPath.isOval());
  EXPECT_FALSE(ovalPath.isRRect());

  Path quarters;
  quarters.addArc(oval, 45, -360);
  int cubics = 0;
  Point first;
  Point last;
  for (auto it = quarters.begin(); !it.done(); it.next()) {
    if (it.verb() == PathVerb::Move) first = it.points()[0];
    if (it.verb() == PathVerb::Cubic) {
      ++cubics;
      last = it.points()[3];
    }
  }
  EXPECT_EQ(cubics, 4);
  EXPECT_NEAR(last.x, first.x, 1e-4);
  EXPECT_NEAR(last.y, first.y, 1e-4);

  Path nothing;
  nothing.addArc(Rect::MakeLTRB(0, 0, 0, 10), 0, 90);
  nothing.addArc(oval, 0, 0);
  EXPECT_TRUE(nothing.isEmpty());

  // A quarter arc ends on the oval at the end angle.
  Path q;
  q.addArc(oval, 0, 90);
  Point end;
  ASSERT_TRUE(q.getLastPoint(&end));
  EXPECT_NEAR(end.x, 20, 1e-4);
  EXPECT_NEAR(end.y, 20, 1e-4);
}

TEST(PathTest, EllipticalArcTo) {
  Path line;
  line.moveTo(0, 0);
  line.arcTo(0, 10, 0, 0, false, {10, 0});
  EXPECT_TRUE(line.isLine());
  Path same;
  same.moveTo(5, 5);
  same.arcTo(10, 10, 0, 0, false, {5, 5});
  EXPECT_EQ(same.countVerbs(), 2);

  Path half;
  half.moveTo(0, 0);
  half.arcTo(10, 10, 0, 0, false, {20, 0});
  int conics = 0;
  for (auto it = half.begin(); !it.done(); it.next()) {
    if (it.verb() == PathVerb::Conic) {
      ++conics;
      EXPECT_NEAR(it.conicWeight(), std::sqrt(0.5f), 1e-6);
      for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(it.points()[i].x, std::round(it.points()[i].x));
        EXPECT_EQ(it.points()[i].y, std::round(it.points()[i].y));
      }
    } else {
      EXPECT_EQ(it.conicWeight(), 0.0f);
    }
  }
  EXPECT_EQ(conics, 2);
  Point end;
  half.getLastPoint(&end);
  EXPECT_EQ(end, (Point{20, 0}));
  // Clockwise with y down: the half circle from (0,0) to (20,0) bulges upwards.
  EXPECT_NEAR(half.computeTightBounds().top, -10, 1e-3);
}

TEST(PathTest, ConicToQuadsAndIteration) {
  auto pts = Path::ConvertConicToQuads({0, 0}, {10, 0}, {10, 10}, 0.7071f, 1);
  EXPECT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts.front(), (Point{0, 0}));
  EXPECT_EQ(pts.back(), (Point{10, 10}));
  Path empty;
  EXPECT_TRUE(empty.begin().done());
  EXPECT_EQ(empty.getBounds(), Rect());
  Path t;
  t.addRect(Rect::MakeLTRB(0, 0, 1, 1));
  t.transform(Matrix::MakeScale(2, 3));
  EXPECT_EQ(t.getBounds(), Rect::MakeLTRB(0, 0, 2, 3));
  t.reverse();
  EXPECT_EQ(t.getBounds(), Rect::MakeLTRB(0, 0, 2, 3));
  bool reversed = false;
  EXPECT_TRUE(t.isRect(nullptr, nullptr, &reversed));
  EXPECT_TRUE(reversed);
}

TEST(PathTest, Transform3DDropsZ) {
  Path p;
  p.addRect(Rect::MakeLTRB(0, 0, 1, 1));
  Path same = p;
  same.transform3D(Matrix3D::I());
  EXPECT_TRUE(same.sharesRecordWith(p));
  Matrix3D m;
  m.setRowColumn(0, 0, 2);  // x scale
  m.setRowColumn(1, 3, 5);  // y translation
  m.setRowColumn(2, 2, 7);  // z scale: ignored
  m.setRowColumn(0, 2, 9);  // x from z: ignored (z is 0 on the plane)
  p.transform3D(m);
  EXPECT_EQ(p.getBounds(), Rect::MakeLTRB(0, 5, 2, 6));
}

TEST(RRectTest, NormalisesAndClassifies) {
  RRect rr;
  rr.setRectXY(Rect::MakeLTRB(0, 0, 10, 10), 8, 8);
  EXPECT_EQ(rr.radii[0], (Point{5, 5}));
  EXPECT_EQ(rr.type, RRect::Type::Oval);
  rr.setRectXY(Rect::MakeLTRB(0, 0, 10, 20), 3, 3);
  EXPECT_EQ(rr.type, RRect::Type::Simple);
  Point radii[4] = {{3, 3}, {3, 3}, {4, 3}, {3, 3}};
  rr.setRectRadii(Rect::MakeLTRB(10, 20, 0, 0), radii);
  EXPECT_EQ(rr.type, RRect::Type::Complex);
  EXPECT_EQ(rr.rect, Rect::MakeLTRB(0, 0, 10, 20));
  Point negative[4] = {{-1, 3}, {3, 3}, {3, 3}, {3, 3}};
  rr.setRectRadii(Rect::MakeLTRB(0, 0, 10, 20), negative);
  EXPECT_EQ(rr.radii[0], (Point{0, 0}));
  EXPECT_EQ(rr.type, RRect::Type::Complex);

  Path p;
  RRect simple;
  simple.setRectXY(Rect::MakeLTRB(0, 0, 100, 50), 10, 10);
  p.addRoundRect(simple);
  RRect back;
  EXPECT_TRUE(p.isRRect(&back));
  EXPECT_EQ(back, simple);
}

TEST(RRectTest, ContainmentInnerRectAndTransform) {
  RRect rr;
  rr.setRectXY(Rect::MakeLTRB(0, 0, 100, 100), 10, 10);
  EXPECT_TRUE(rr.containsPoint(5, 50));
  EXPECT_TRUE(rr.containsPoint(50, 5));
  EXPECT_FALSE(rr.containsPoint(1, 1));

  rr.setRectXY(Rect::MakeLTRB(0, 0, 200, 40), 5, 5);
  EXPECT_EQ(rr.innerRect(), Rect::MakeLTRB(5, 0, 195, 40));
  rr.setRectXY(Rect::MakeLTRB(0, 0, 100, 40), 20, 20);
  Rect inner = rr.innerRect();
  EXPECT_NEAR(inner.left, 20 * (1 - 1 / std::sqrt(2.0)), 1e-5);
  EXPECT_NEAR(inner.bottom, 40 - 20 * (1 - 1 / std::sqrt(2.0)), 1e-5);

  Point radii[4] = {{2, 6}, {0, 0}, {0, 0}, {0, 0}};
  rr.setRectRadii(Rect::MakeLTRB(0, 0, 20, 10), radii);
  Matrix rot;
  rot.setRotate(90);
  auto turned = rr.transform(rot);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->rect, Rect::MakeLTRB(-10, 0, 0, 20));
  // The top-left corner moves to the top-right with its radii swapped.
  EXPECT_EQ(turned->radii[1], (Point{6, 2}));
  Matrix rot45;
  rot45.setRotate(45);
  EXPECT_FALSE(rr.transform(rot45).has_value());

  RRect a;
  a.setRectXY(Rect::MakeLTRB(0, 0, 10, 10), 2, 2);
  RRect b;
  b.setRectXY(Rect::MakeLTRB(20, 20, 30, 30), 2, 2);
  auto disjoint = RRect::intersect(a, b);
  ASSERT_TRUE(disjoint.has_value());
  EXPECT_TRUE(disjoint->isEmpty());
}

}  // namespace
}  // namespace vexa
