#include "pathgeom/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pathgeom/curves.h"

namespace pathgeom {
namespace {

std::vector<Verb> iterVerbs(const Path& p, bool forceClose = false) {
  PathIter it(p, forceClose);
  Point pts[4];
  std::vector<Verb> out;
  for (Verb v; (v = it.next(pts)) != Verb::Done;) out.push_back(v);
  return out;
}

TEST(PathTest, SegmentsWithoutContourStartAtLastMoveOrOrigin) {
  Path p;
  p.lineTo(5, 5);
  ASSERT_EQ(p.countVerbs(), 2);
  EXPECT_EQ(p.verbs()[0], Verb::Move);
  EXPECT_EQ(p.getPoint(0), Point(0, 0));

  Path q;
  q.moveTo(3, 4).lineTo(10, 4).close().lineTo(7, 7);
  // After a close the next segment starts a new contour at the closed contour's start.
  ASSERT_EQ(q.countVerbs(), 5);
  EXPECT_EQ(q.verbs()[3], Verb::Move);
  EXPECT_EQ(q.getPoint(2), Point(3, 4));
  // A second close does not repeat.
  q.close().close();
  EXPECT_EQ(q.countVerbs(), 6);
}

TEST(PathTest, DegenerateConicWeights) {
  struct Case {
    float w;
    std::vector<Verb> verbs;
  } cases[] = {
      {0, {Verb::Move, Verb::Line}},
      {-1, {Verb::Move, Verb::Line}},
      {std::numeric_limits<float>::quiet_NaN(), {Verb::Move, Verb::Line}},
      {std::numeric_limits<float>::infinity(), {Verb::Move, Verb::Line, Verb::Line}},
      {1, {Verb::Move, Verb::Quad}},
      {0.5f, {Verb::Move, Verb::Conic}},
  };
  for (const auto& c : cases) {
    Path p;
    p.moveTo(0, 0).conicTo(10, 0, 10, 10, c.w);
    EXPECT_EQ(p.verbs(), c.verbs) << "weight " << c.w;
  }
}

TEST(PathTest, BoundsAreZeroForNonFinitePoints) {
  Path p;
  EXPECT_EQ(p.getBounds(), Rect());
  p.moveTo(0, 0).quadTo(50, 100, 100, 0);
  EXPECT_EQ(p.getBounds(), Rect::MakeLTRB(0, 0, 100, 100));
  EXPECT_EQ(p.computeTightBounds(), Rect::MakeLTRB(0, 0, 100, 50));
  p.lineTo(NAN, 3);
  EXPECT_EQ(p.getBounds(), Rect());
  EXPECT_FALSE(p.isFinite());
}

TEST(PathTest, TightBoundsOfCubicAndConic) {
  Path p;
  p.moveTo(0, 0).cubicTo(0, 100, 100, 100, 100, 0);
  Rect tb = p.computeTightBounds();
  EXPECT_FLOAT_EQ(tb.bottom, 75);
  Path o;
  o.addOval(Rect::MakeLTRB(10, 20, 30, 60));
  Rect ob = o.computeTightBounds();
  EXPECT_NEAR(ob.left, 10, 1e-4);
  EXPECT_NEAR(ob.top, 20, 1e-4);
  EXPECT_NEAR(ob.right, 30, 1e-4);
  EXPECT_NEAR(ob.bottom, 60, 1e-4);
}

TEST(PathTest, IteratorAddsClosingLineAndSkipsTrailingMove) {
  Path p;
  p.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).close().moveTo(50, 50);
  EXPECT_EQ(iterVerbs(p), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close}));
  // Open contours are closed only when asked.
  Path open;
  open.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10);
  EXPECT_EQ(iterVerbs(open), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line}));
  EXPECT_EQ(iterVerbs(open, true),
            (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close}));
  EXPECT_TRUE(iterVerbs(Path()).empty());
}

TEST(PathTest, IteratorReportsConicWeight) {
  Path p;
  p.moveTo(0, 0).conicTo(5, 0, 5, 5, 0.25f);
  PathIter it(p, false);
  Point pts[4];
  EXPECT_EQ(it.next(pts), Verb::Move);
  EXPECT_EQ(it.next(pts), Verb::Conic);
  EXPECT_EQ(it.conicWeight(), 0.25f);
  EXPECT_EQ(pts[0], Point(0, 0));
  EXPECT_EQ(pts[2], Point(5, 5));
}

TEST(PathTest, OvalStartsAndDirections) {
  const Rect r = Rect::MakeLTRB(0, 0, 20, 10);
  struct Case {
    Direction dir;
    unsigned start;
    Point first;
    Point second;
  } cases[] = {
      {Direction::CW, 0, {10, 0}, {20, 5}},
      {Direction::CW, 1, {20, 5}, {10, 10}},
      {Direction::CCW, 0, {10, 0}, {0, 5}},
      {Direction::CCW, 6, {10, 10}, {20, 5}},
  };
  for (const auto& c : cases) {
    Path p;
    p.addOval(r, c.dir, c.start);
    ASSERT_EQ(p.countVerbs(), 6);
    EXPECT_EQ(p.getPoint(0), c.first);
    EXPECT_EQ(p.getPoint(2), c.second);
    Rect ob;
    Direction d;
    unsigned s;
    ASSERT_TRUE(p.isOval(&ob, &d, &s));
    EXPECT_EQ(ob, r);
    EXPECT_EQ(d, c.dir);
    EXPECT_EQ(s, c.start % 4);
    EXPECT_EQ(p.conicWeights()[0], 0.707106781f);
  }
  Path notOval;
  notOval.moveTo(0, 0).lineTo(1, 1);
  notOval.addOval(r);
  EXPECT_FALSE(notOval.isOval(nullptr));
  // Any further edit forgets the oval.
  Path edited;
  edited.addOval(r);
  edited.lineTo(3, 3);
  EXPECT_FALSE(edited.isOval(nullptr));
}

TEST(PathTest, RRectContourAndRecord) {
  RRect rr;
  Point radii[4] = {{2, 2}, {4, 4}, {2, 2}, {4, 4}};
  rr.setRectRadii(Rect::MakeLTRB(0, 0, 20, 20), radii);
  ASSERT_EQ(rr.getType(), RRect::Type::Complex);
  Path p;
  p.addRRect(rr, Direction::CW, 0);
  EXPECT_EQ(p.getPoint(0), Point(2, 0));
  EXPECT_EQ(p.getPoint(1), Point(16, 0));
  RRect back;
  Direction d;
  unsigned start;
  ASSERT_TRUE(p.isRRect(&back, &d, &start));
  EXPECT_EQ(back, rr);
  EXPECT_EQ(start, 0u);
  // Degenerate records become a rectangle or an oval.
  Path rectPath;
  rectPath.addRRect(RRect::MakeRect(Rect::MakeLTRB(0, 0, 5, 5)));
  EXPECT_FALSE(rectPath.isRRect(nullptr));
  EXPECT_TRUE(rectPath.isRect(nullptr));
  Path ovalPath;
  ovalPath.addRRect(RRect::MakeOval(Rect::MakeLTRB(0, 0, 5, 5)));
  EXPECT_TRUE(ovalPath.isOval(nullptr));
}

TEST(RRectTest, Classification) {
  struct Case {
    Rect r;
    Point radii[4];
    RRect::Type type;
  } cases[] = {
      {Rect::MakeLTRB(0, 0, 10, 10), {{8, 8}, {8, 8}, {8, 8}, {8, 8}}, RRect::Type::Oval},
      {Rect::MakeLTRB(0, 0, 10, 20), {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, RRect::Type::Simple},
      {Rect::MakeLTRB(0, 0, 10, 20), {{3, 3}, {3, 3}, {3, 3}, {1, 3}}, RRect::Type::Complex},
      {Rect::MakeLTRB(0, 0, 10, 20), {{1, 2}, {3, 2}, {3, 4}, {1, 4}}, RRect::Type::NinePatch},
      {Rect::MakeLTRB(0, 0, 10, 20), {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, RRect::Type::Rect},
      {Rect::MakeLTRB(0, 0, 0, 20), {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, RRect::Type::Empty},
      {Rect::MakeLTRB(10, 10, 0, 0), {{-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}}, RRect::Type::Rect},
  };
  for (const auto& c : cases) {
    RRect rr;
    rr.setRectRadii(c.r, c.radii);
    EXPECT_EQ(rr.getType(), c.type);
    EXPECT_TRUE(rr.rect().isSorted());
  }
  RRect scaled;
  scaled.setRectXY(Rect::MakeLTRB(0, 0, 10, 10), 8, 8);
  EXPECT_EQ(scaled.radii(RRect::kUpperLeft), Point(5, 5));
  EXPECT_TRUE(scaled.isOval());
}

TEST(PathTest, AddPathAppendExtendAndReverse) {
  Path a;
  a.moveTo(0, 0).lineTo(10, 0);
  Path b;
  b.moveTo(10, 10).lineTo(20, 10);
  Path app = a;
  app.addPath(b);
  EXPECT_EQ(app.countVerbs(), 4);
  Path ext = a;
  ext.addPath(b, AddPathMode::Extend);
  EXPECT_EQ(ext.verbs(), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line}));

  Path closed;
  closed.moveTo(0, 0).lineTo(10, 0).quadTo(10, 10, 0, 10).close();
  Path rev;
  rev.reverseAddPath(closed);
  EXPECT_EQ(rev.verbs(), (std::vector<Verb>{Verb::Move, Verb::Quad, Verb::Line, Verb::Close}));
  EXPECT_EQ(rev.getPoint(0), Point(0, 10));
  EXPECT_EQ(rev.getPoint(3), Point(0, 0));
}

TEST(PathTest, ConicToQuadsPow2) {
  Conic c({0, 0}, {10, 0}, {10, 10}, 0.707106781f);
  Point pts[1 + 2 * 2];
  int n = c.chopIntoQuadsPOW2(pts, 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(pts[0], Point(0, 0));
  EXPECT_EQ(pts[4], Point(10, 10));
  // The joint lies on the circle of radius 10 about (0, 10).
  EXPECT_NEAR(distance(pts[2], Point(0, 10)), 10, 1e-4);
  EXPECT_GE(c.computeQuadPOW2(0.25f), 1);
}

TEST(PathTest, ContainsUnderFillTypes) {
  Path p;
  p.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  p.addRect(Rect::MakeLTRB(2, 2, 8, 8));
  EXPECT_TRUE(p.contains(5, 5));
  p.setFillType(FillType::EvenOdd);
  EXPECT_FALSE(p.contains(5, 5));
  EXPECT_TRUE(p.contains(1, 1));
  p.setFillType(FillType::InverseEvenOdd);
  EXPECT_TRUE(p.contains(5, 5));
  EXPECT_TRUE(p.contains(50, 50));
  Path circle;
  circle.addCircle(0, 0, 10);
  EXPECT_TRUE(circle.contains(6.9f, 6.9f));
  EXPECT_FALSE(circle.contains(7.2f, 7.2f));
  Path cubic;
  cubic.moveTo(0, 0).cubicTo(0, 20, 20, 20, 20, 0).close();
  EXPECT_TRUE(cubic.contains(10, 14));
  EXPECT_FALSE(cubic.contains(10, 15.5f));
}

TEST(PathTest, RectAndConvexityQueries) {
  Path r;
  r.addRect(Rect::MakeLTRB(1, 2, 3, 4), Direction::CCW);
  Rect out;
  bool closed = false;
  Direction dir;
  ASSERT_TRUE(r.isRect(&out, &closed, &dir));
  EXPECT_EQ(out, Rect::MakeLTRB(1, 2, 3, 4));
  EXPECT_TRUE(closed);
  EXPECT_EQ(dir, Direction::CCW);
  EXPECT_TRUE(r.isConvex());
  EXPECT_EQ(r.getFirstDirection(), FirstDirection::CCW);

  Path open;
  open.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10);
  ASSERT_TRUE(open.isRect(&out, &closed, &dir));
  EXPECT_FALSE(closed);
  EXPECT_EQ(dir, Direction::CW);

  Path diag;
  diag.moveTo(0, 0).lineTo(10, 0).lineTo(12, 10).lineTo(0, 10).close();
  EXPECT_FALSE(diag.isRect(nullptr));
  EXPECT_TRUE(diag.isConvex());

  Path concave;
  concave.moveTo(0, 0).lineTo(10, 0).lineTo(5, 2).lineTo(10, 10).lineTo(0, 10).close();
  EXPECT_FALSE(concave.isConvex());
  Path two;
  two.addRect(Rect::MakeLTRB(0, 0, 1, 1)).addRect(Rect::MakeLTRB(2, 2, 3, 3));
  EXPECT_FALSE(two.isConvex());

  Path circle;
  circle.addCircle(50, 50, 40);
  EXPECT_TRUE(circle.conservativelyContainsRect(Rect::MakeLTRB(40, 40, 60, 60)));
  EXPECT_FALSE(circle.conservativelyContainsRect(Rect::MakeLTRB(10, 10, 90, 90)));
}

TEST(PathTest, TransformKeepsOvalAndMapsPerspective) {
  Path p;
  p.addOval(Rect::MakeLTRB(0, 0, 10, 20), Direction::CW, 1);
  Path m;
  p.transform(Matrix::Scale(-1, 1), &m);
  Rect b;
  Direction d;
  unsigned s;
  ASSERT_TRUE(m.isOval(&b, &d, &s));
  EXPECT_EQ(d, Direction::CCW);
  EXPECT_EQ(s, 3u);  // the right-centre point is now on the left
  EXPECT_EQ(m.getPoint(0), Point(-10, 10));

  Path cubic;
  cubic.moveTo(0, 0).cubicTo(10, 0, 10, 10, 0, 10);
  Path persp;
  cubic.transform(Matrix::MakeAll(1, 0, 0, 0, 1, 0, 0.01f, 0, 1), &persp);
  EXPECT_EQ(persp.countVerbs(), 5);  // the cubic is split into four before mapping
  EXPECT_EQ(persp.getPoint(0), Point(0, 0));
}

TEST(PathTest, EqualityComparesFillTypeAndGeometry) {
  Path a, b;
  a.moveTo(1, 2).lineTo(3, 4);
  b.moveTo(1, 2).lineTo(3, 4);
  EXPECT_EQ(a, b);
  b.setFillType(FillType::EvenOdd);
  EXPECT_NE(a, b);
  // Stored values compare bit for bit: a copy of a path with NaN equals it, -0 differs from 0.
  Path withNan;
  withNan.moveTo(NAN, 0).conicTo(1, 1, 2, 0, 0.5f);
  Path copy = withNan;
  EXPECT_EQ(copy, withNan);
  Path zero, negativeZero;
  zero.moveTo(0, 0);
  negativeZero.moveTo(-0.0f, 0);
  EXPECT_NE(zero, negativeZero);
}

TEST(PathTest, ArcsAndOvals) {
  const Rect oval = Rect::MakeLTRB(0, 0, 40, 20);
  Path arc, o;
  arc.addArc(oval, 90, 360);
  o.addOval(oval, Direction::CW, 2);
  EXPECT_EQ(arc, o);
  EXPECT_TRUE(arc.isOval(nullptr));
  Path ccw;
  ccw.addArc(oval, 0, -720);
  unsigned start;
  Direction dir;
  ASSERT_TRUE(ccw.isOval(nullptr, &dir, &start));
  EXPECT_EQ(dir, Direction::CCW);
  EXPECT_EQ(start, 1u);
  // A quarter arc is one conic from the start angle's point.
  Path q;
  q.addArc(oval, 0, 90);
  ASSERT_EQ(q.verbs(), (std::vector<Verb>{Verb::Move, Verb::Conic}));
  EXPECT_EQ(q.getPoint(0), Point(40, 10));
  EXPECT_NEAR(q.getPoint(2).x, 20, 1e-5);
  EXPECT_NEAR(q.getPoint(2).y, 20, 1e-5);
  Path none;
  none.addArc(Rect::MakeLTRB(0, 0, 0, 10), 0, 90);
  none.addArc(oval, 30, 0);
  EXPECT_TRUE(none.isEmpty());
  // arcTo continues the contour with a line to the arc's start.
  Path cont;
  cont.moveTo(0, 0).arcTo(oval, 0, 45, false);
  EXPECT_EQ(cont.verbs()[1], Verb::Line);
  EXPECT_EQ(cont.verbs()[2], Verb::Conic);
}

TEST(PathTest, ExtendAfterClosedContourAndRRectTransform) {
  Path a;
  a.moveTo(0, 0).lineTo(10, 0).close();
  Path b;
  b.moveTo(5, 5).lineTo(8, 8);
  a.addPath(b, AddPathMode::Extend);
  EXPECT_EQ(a.verbs(),
            (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Close, Verb::Move, Verb::Line, Verb::Line}));
  EXPECT_EQ(a.getPoint(2), Point(0, 0));

  Path rr;
  rr.addRRect(RRect::MakeRectXY(Rect::MakeLTRB(0, 0, 40, 20), 5, 5), Direction::CW, 0);
  Path moved;
  rr.transform(Matrix::Translate(3, 4), &moved);
  RRect back;
  unsigned start;
  ASSERT_TRUE(moved.isRRect(&back, nullptr, &start));
  EXPECT_EQ(back.rect(), Rect::MakeLTRB(3, 4, 43, 24));
  EXPECT_EQ(start, 0u);
  Path skewed;
  rr.transform(Matrix::MakeAll(1, 0.5f, 0, 0, 1, 0, 0, 0, 1), &skewed);
  EXPECT_FALSE(skewed.isRRect(nullptr));

  Path conic;
  conic.moveTo(0, 0).conicTo(10, 0, 10, 10, 0.3f).lineTo(0, 10);
  Path rev;
  rev.reverseAddPath(conic);
  EXPECT_EQ(rev.verbs(), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Conic}));
  EXPECT_EQ(rev.conicWeights(), std::vector<float>{0.3f});
  EXPECT_EQ(rev.getPoint(3), Point(0, 0));
}

TEST(PathTest, PerspectiveKeepsConicsOnTheMappedCurve) {
  Path circle;
  circle.addCircle(50, 50, 30);
  const Matrix m = Matrix::MakeAll(1, 0.2f, 5, 0.1f, 1, 3, 0.002f, 0.001f, 1);
  Path mapped;
  circle.transform(m, &mapped);
  ASSERT_EQ(mapped.countVerbs(), circle.countVerbs());
  // Every mapped conic passes through the mapped points of the original conic.
  RawPathIter a(circle), b(mapped);
  Point pa[4], pb[4];
  for (Verb v; (v = a.next(pa)) != Verb::Done;) {
    ASSERT_EQ(b.next(pb), v);
    if (v != Verb::Conic) continue;
    Conic src(pa, a.conicWeight()), dst(pb, b.conicWeight());
    for (float t : {0.25f, 0.5f, 0.75f}) {
      Point target = m.mapPoint(src.evalAt(t));
      float best = 1e9f;
      for (int i = 0; i <= 400; ++i) best = std::min(best, distance(dst.evalAt(i / 400.f), target));
      EXPECT_LT(best, 0.05f);
    }
  }
}

TEST(PathTest, ContainsOnTheOutline) {
  Path p;
  p.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  // A zero-width slit: a line out and back again.
  p.moveTo(20, 5).lineTo(30, 5).lineTo(20, 5).close();
  EXPECT_TRUE(p.contains(10, 5));   // on a real edge
  EXPECT_TRUE(p.contains(0, 0));    // on a corner
  EXPECT_FALSE(p.contains(25, 5));  // the slit's two edges cancel
  Path twice;
  twice.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  twice.addRect(Rect::MakeLTRB(10, 0, 20, 10));
  // The shared edge has the fill on both sides.
  twice.setFillType(FillType::EvenOdd);
  EXPECT_TRUE(twice.contains(10, 5));
  twice.setFillType(FillType::Winding);
  EXPECT_TRUE(twice.contains(10, 5));
  // Two edges through the point with nothing filled to its left: even-odd says outside.
  Path pair;
  pair.moveTo(0, 0).lineTo(0, 10).lineTo(5, 5).close();
  pair.moveTo(0, 10).lineTo(0, 20).lineTo(5, 15).close();
  pair.setFillType(FillType::EvenOdd);
  EXPECT_FALSE(pair.contains(0, 10));
  Path circle;
  circle.addCircle(0, 0, 10);
  EXPECT_TRUE(circle.contains(10, 0));
}

}  // namespace
}  // namespace pathgeom
