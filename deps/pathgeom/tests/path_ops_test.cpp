#include "pathgeom/path_ops.h"

#include <gtest/gtest.h>

#include <clipper.hpp>
#include <cmath>
#include <random>

#include "../src/op_contours.h"
#include "cairo_oracle.h"
#include "path_sampling.h"

namespace pathgeom {
namespace {

constexpr double kClipperScale = 1000;

// Polygons of the path's contours, curves sampled finely (the path closed for filling).
std::vector<std::vector<DPoint>> flatten(const Path& path) {
  return testing::sampleContours(path);
}

using testing::signedArea;

ClipperLib::Paths toClipper(const Path& path) {
  ClipperLib::Paths out;
  for (const auto& poly : flatten(path)) {
    ClipperLib::Path cp;
    for (const auto& p : poly)
      cp.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperScale)),
                    static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperScale))});
    out.push_back(cp);
  }
  return out;
}

double clipperArea(const ClipperLib::Paths& paths) {
  double a = 0;
  for (const auto& p : paths) a += ClipperLib::Area(p);
  return a / (kClipperScale * kClipperScale);
}

Path fromClipper(const ClipperLib::Paths& paths) {
  Path out;
  for (const auto& poly : paths) {
    if (poly.empty()) continue;
    out.moveTo(poly[0].X / kClipperScale, poly[0].Y / kClipperScale);
    for (size_t i = 1; i < poly.size(); ++i) out.lineTo(poly[i].X / kClipperScale, poly[i].Y / kClipperScale);
    out.close();
  }
  out.setFillType(FillType::EvenOdd);
  return out;
}

ClipperLib::PolyFillType clipperFill(FillType f) {
  return isEvenOdd(f) ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

struct Case {
  const char* name;
  Path a, b;
};

std::vector<Case> opCases() {
  std::vector<Case> cases;
  {
    Path a, b;
    a.addRect(Rect::MakeLTRB(10, 10, 70, 70));
    b.addRect(Rect::MakeLTRB(40, 40, 110, 100));
    cases.push_back({"rects", a, b});
  }
  {
    Path a, b;
    a.addCircle(50, 60, 35);
    b.addCircle(80, 60, 30);
    cases.push_back({"circles", a, b});
  }
  {
    Path a, b;
    a.addRoundRect(Rect::MakeLTRB(10, 10, 100, 80), 15, 15);
    b.moveTo(60, 5).cubicTo(120, 40, 0, 90, 70, 120).lineTo(20, 110).close();
    cases.push_back({"rrect-cubic", a, b});
  }
  {
    // Shared edge and a touching corner.
    Path a, b;
    a.addRect(Rect::MakeLTRB(10, 10, 60, 60));
    b.addRect(Rect::MakeLTRB(60, 10, 110, 60));
    b.addRect(Rect::MakeLTRB(10, 60, 40, 100));
    cases.push_back({"shared-edge", a, b});
  }
  {
    // Self-intersecting star under both fill types against a ring (even-odd hole).
    Path a, b;
    a.moveTo(64, 8).lineTo(100, 110).lineTo(10, 45).lineTo(118, 45).lineTo(28, 110).close();
    b.addCircle(64, 64, 40);
    b.addCircle(64, 64, 20);
    b.setFillType(FillType::EvenOdd);
    cases.push_back({"star-ring", a, b});
    a.setFillType(FillType::EvenOdd);
    cases.push_back({"star-evenodd-ring", a, b});
  }
  {
    // Identical operands.
    Path a;
    a.addCircle(64, 64, 40);
    cases.push_back({"same", a, a});
  }
  {
    // Circles touching at one point, and a circle nested in a rounded rectangle.
    Path a, b;
    a.addCircle(40, 64, 30);
    b.addCircle(100, 64, 30);
    cases.push_back({"tangent", a, b});
    Path c, d;
    c.addRoundRect(Rect::MakeLTRB(10, 10, 118, 118), 30, 30);
    d.addCircle(64, 64, 30, Direction::CCW);
    cases.push_back({"nested", c, d});
  }
  {
    // Two rounded rectangles sharing a rounded corner and part of two edges.
    Path a, b;
    a.addRoundRect(Rect::MakeLTRB(10, 10, 90, 90), 20, 20);
    b.addRoundRect(Rect::MakeLTRB(10, 10, 118, 60), 20, 20);
    cases.push_back({"shared-corner", a, b});
  }
  return cases;
}

const PathOp kOps[] = {PathOp::Difference, PathOp::Intersect, PathOp::Union, PathOp::XOR,
                       PathOp::ReverseDifference};

ClipperLib::ClipType clipType(PathOp op) {
  switch (op) {
    case PathOp::Difference:
      return ClipperLib::ctDifference;
    case PathOp::Intersect:
      return ClipperLib::ctIntersection;
    case PathOp::Union:
      return ClipperLib::ctUnion;
    case PathOp::XOR:
      return ClipperLib::ctXor;
    default:
      return ClipperLib::ctDifference;
  }
}

TEST(PathOpsTest, MatchesClipperByAreaAndRaster) {
  for (const auto& c : opCases()) {
    for (PathOp op : kOps) {
      Path result;
      ASSERT_TRUE(Op(c.a, c.b, op, &result)) << c.name;
      const bool rev = op == PathOp::ReverseDifference;
      ClipperLib::Clipper clip;
      clip.AddPaths(toClipper(rev ? c.b : c.a), ClipperLib::ptSubject, true);
      clip.AddPaths(toClipper(rev ? c.a : c.b), ClipperLib::ptClip, true);
      ClipperLib::Paths solution;
      ASSERT_TRUE(clip.Execute(clipType(op), solution, clipperFill((rev ? c.b : c.a).getFillType()),
                               clipperFill((rev ? c.a : c.b).getFillType())));
      double expected = clipperArea(solution);
      // Contours run with the covered side on their right (y down): the signed area is the area.
      double ours = signedArea(flatten(result));
      EXPECT_NEAR(ours, expected, 0.5 + expected * 0.002) << c.name << " op " << int(op);
      int diff = testing::countDiff(testing::fillMask(result), testing::fillMask(fromClipper(solution)));
      EXPECT_LE(diff, 4) << c.name << " op " << int(op);
    }
  }
}

TEST(PathOpsTest, CurvesStayCurved) {
  Path a, b;
  a.addCircle(50, 60, 35);
  b.addCircle(80, 60, 30);
  Path r;
  ASSERT_TRUE(Op(a, b, PathOp::Union, &r));
  int curves = 0, lines = 0;
  for (Verb v : r.verbs()) {
    curves += v == Verb::Conic || v == Verb::Quad || v == Verb::Cubic;
    lines += v == Verb::Line;
  }
  EXPECT_GT(curves, 0);
  EXPECT_LE(r.countVerbs(), 20);
  // Every piece of the outline lies on one of the two circles.
  RawPathIter iter(r);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    if (v != Verb::Conic && v != Verb::Line) continue;
    for (float t : {0.f, 0.3f, 0.5f, 0.8f, 1.f}) {
      Point q = v == Verb::Conic ? Conic(pts, iter.conicWeight()).evalAt(t) : lerp(pts[0], pts[1], t);
      float da = std::fabs(distance(q, Point(50, 60)) - 35), db = std::fabs(distance(q, Point(80, 60)) - 30);
      EXPECT_LT(std::min(da, db), 0.05f);
    }
  }
}

TEST(PathOpsTest, InverseFillsAndResultFillType) {
  Path a, b;
  a.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  b.addRect(Rect::MakeLTRB(5, 5, 15, 15));
  struct Row {
    bool invA, invB;
    PathOp op;
    bool outInverse;
    Point inside, outside;
  } rows[] = {
      {false, false, PathOp::Difference, false, {2, 2}, {7, 7}},
      {true, false, PathOp::Difference, true, {50, 50}, {2, 2}},
      {false, true, PathOp::Difference, false, {7, 7}, {2, 2}},
      {true, true, PathOp::Intersect, true, {50, 50}, {7, 7}},
      {false, true, PathOp::Union, true, {2, 2}, {12, 12}},
      {true, false, PathOp::XOR, true, {7, 7}, {2, 2}},
      {false, true, PathOp::ReverseDifference, true, {50, 50}, {2, 2}},
  };
  for (const auto& row : rows) {
    Path pa = a, pb = b;
    if (row.invA) pa.setFillType(FillType::InverseWinding);
    if (row.invB) pb.setFillType(FillType::InverseWinding);
    Path r;
    ASSERT_TRUE(Op(pa, pb, row.op, &r));
    EXPECT_EQ(r.isInverseFillType(), row.outInverse) << int(row.op);
    EXPECT_TRUE(r.contains(row.inside.x, row.inside.y)) << int(row.op);
    EXPECT_FALSE(r.contains(row.outside.x, row.outside.y)) << int(row.op);
  }
}

TEST(PathOpsTest, IntersectedRectanglesGiveTheirCommonRectangle) {
  Path a, b, r;
  a.addRect(Rect::MakeLTRB(0, 0, 10, 10), Direction::CCW, 2);
  b.moveTo(15, 15).lineTo(5, 15).lineTo(5, 5).lineTo(15, 5);  // open, counter-clockwise
  ASSERT_TRUE(Op(a, b, PathOp::Intersect, &r));
  Path expected;
  expected.setFillType(FillType::EvenOdd);
  expected.addRect(Rect::MakeLTRB(5, 5, 10, 10));
  EXPECT_EQ(r, expected);
  // Rectangles that only touch leave nothing.
  Path touching;
  touching.addRect(Rect::MakeLTRB(10, 0, 20, 10));
  ASSERT_TRUE(Op(a, touching, PathOp::Intersect, &r));
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(r.getFillType(), FillType::EvenOdd);
}

TEST(PathOpsTest, FailsOnNonFiniteAndHandlesEmpty) {
  Path a, bad;
  a.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  bad.moveTo(0, 0).lineTo(NAN, 1).lineTo(5, 5);
  Path r;
  r.moveTo(1, 1);
  EXPECT_FALSE(Op(a, bad, PathOp::Union, &r));
  EXPECT_EQ(r.countVerbs(), 1);  // untouched on failure
  Path empty;
  ASSERT_TRUE(Op(a, empty, PathOp::Intersect, &r));
  EXPECT_TRUE(r.isEmpty());
  ASSERT_TRUE(Op(empty, empty, PathOp::Union, &r));
  EXPECT_TRUE(r.isEmpty());
  // Against an empty operand the other one is kept (simplified alone); an empty inverse operand
  // covers everything.
  Path oval;
  oval.addOval(Rect::MakeLTRB(0, 0, 40, 20));
  for (PathOp op : {PathOp::Union, PathOp::XOR, PathOp::Difference}) {
    ASSERT_TRUE(Op(oval, empty, op, &r));
    EXPECT_EQ(r.points(), oval.points()) << int(op);
    EXPECT_EQ(r.getFillType(), FillType::EvenOdd);
  }
  ASSERT_TRUE(Op(empty, oval, PathOp::ReverseDifference, &r));
  EXPECT_EQ(r.points(), oval.points());
  ASSERT_TRUE(Op(empty, oval, PathOp::Difference, &r));
  EXPECT_TRUE(r.isEmpty());
  Path everything;
  everything.setFillType(FillType::InverseWinding);
  ASSERT_TRUE(Op(everything, a, PathOp::Intersect, &r));
  EXPECT_TRUE(r.contains(5, 5));
  EXPECT_FALSE(r.contains(20, 5));
  ASSERT_TRUE(Op(everything, a, PathOp::Difference, &r));
  EXPECT_TRUE(r.isInverseFillType());
  EXPECT_FALSE(r.contains(5, 5));
  EXPECT_TRUE(r.contains(20, 5));
  // The result may be an operand.
  Path b;
  b.addRect(Rect::MakeLTRB(5, 0, 15, 10));
  ASSERT_TRUE(Op(a, b, PathOp::Union, &a));
  EXPECT_EQ(a.getBounds(), Rect::MakeLTRB(0, 0, 15, 10));
}

TEST(PathOpsTest, SimplifyRemovesOverlaps) {
  Path p;
  p.addRect(Rect::MakeLTRB(0, 0, 20, 20));
  p.addRect(Rect::MakeLTRB(10, 10, 30, 30));
  Path s;
  ASSERT_TRUE(Simplify(p, &s));
  EXPECT_NEAR(std::fabs(signedArea(flatten(s))), 700, 1e-3);
  // One outline of eight corners: no vertices left where the edges were split.
  EXPECT_EQ(s.countPoints(), 8);
  p.setFillType(FillType::EvenOdd);
  ASSERT_TRUE(Simplify(p, &s));
  EXPECT_NEAR(std::fabs(signedArea(flatten(s))), 600, 1e-3);
  EXPECT_FALSE(s.contains(15, 15));
  // A convex path is kept as it is, under the results' even-odd fill.
  Path oval;
  oval.addOval(Rect::MakeLTRB(0, 0, 40, 20), Direction::CCW, 3);
  oval.setFillType(FillType::InverseWinding);
  ASSERT_TRUE(Simplify(oval, &s));
  EXPECT_EQ(s.verbs(), oval.verbs());
  EXPECT_EQ(s.points(), oval.points());
  EXPECT_EQ(s.getFillType(), FillType::InverseEvenOdd);
}

Path randomPath(std::mt19937& rng) {
  std::uniform_real_distribution<float> coord(5, 120);
  std::uniform_int_distribution<int> kind(0, 3);
  Path p;
  int contours = 1 + rng() % 2;
  for (int c = 0; c < contours; ++c) {
    p.moveTo(coord(rng), coord(rng));
    int segs = 2 + rng() % 5;
    for (int s = 0; s < segs; ++s) {
      switch (kind(rng)) {
        case 0:
          p.lineTo(coord(rng), coord(rng));
          break;
        case 1:
          p.quadTo(coord(rng), coord(rng), coord(rng), coord(rng));
          break;
        case 2:
          p.conicTo(coord(rng), coord(rng), coord(rng), coord(rng), 0.3f + (rng() % 20) * 0.1f);
          break;
        default:
          p.cubicTo(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
          break;
      }
    }
    p.close();
  }
  if (rng() & 1) p.setFillType(FillType::EvenOdd);
  return p;
}

double areaOf(const Path& p) {
  return std::fabs(signedArea(flatten(p)));
}

TEST(PathOpsTest, PropertiesOnRandomPaths) {
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 40; ++iter) {
    Path a = randomPath(rng), b = randomPath(rng);
    Path sa, sb, u, n, d, aa;
    ASSERT_TRUE(Simplify(a, &sa));
    ASSERT_TRUE(Simplify(b, &sb));
    ASSERT_TRUE(Op(a, b, PathOp::Union, &u));
    ASSERT_TRUE(Op(a, b, PathOp::Intersect, &n));
    ASSERT_TRUE(Op(a, a, PathOp::Difference, &d));
    ASSERT_TRUE(Op(a, a, PathOp::Union, &aa));
    double areaA = areaOf(sa), areaB = areaOf(sb);
    double tol = 0.01 * (areaA + areaB) + 1;
    EXPECT_NEAR(areaOf(u) + areaOf(n), areaA + areaB, tol) << iter;
    EXPECT_NEAR(areaOf(d), 0, 1e-6) << iter;
    EXPECT_NEAR(areaOf(aa), areaA, 0.005 * areaA + 0.5) << iter;
    // Rasterised: union(A, A) covers what A covers.
    EXPECT_LE(testing::countDiff(testing::fillMask(aa), testing::fillMask(a)), 6) << iter;
  }
}

// Conics of weights from nearly straight to nearly a corner, flattened for an operation: the
// outline of the union with a square beside them follows the conic within the flattening
// tolerance, so its area is the conic region's (sampled in double) plus the square's. Pieces
// counted for the tolerance leave chords whose sagitta is a small part of it: the area lost is
// below an eighth of tolerance times length (flattening each piece of the conic's split with
// one chord loses 1.1 to 3.2 here).
TEST(PathOpsTest, ConicsOfAnyWeightFlattenWithinTolerance) {
  const Point p0{0, 0}, p1{50, 100}, p2{100, 0};
  for (double w : {1e-5, 0.01, 0.3, 0.7071, 3.0, 60.0, 1e4, 1e6}) {
    Path conic, square;
    conic.moveTo(p0).conicTo(p1, p2, static_cast<float>(w)).close();
    square.addRect(Rect::MakeLTRB(120, 0, 140, 20));
    std::vector<std::vector<DPoint>> contours;
    ASSERT_TRUE(opContours(conic, square, PathOp::Union, 0, &contours)) << w;
    std::vector<DPoint> exact;
    constexpr int kSamples = 200000;
    for (int i = 0; i <= kSamples; ++i) {
      const double t = double(i) / kSamples, u = 1 - t;
      const double b0 = u * u, b1 = 2 * t * u * w, b2 = t * t, den = b0 + b1 + b2;
      exact.push_back({(p0.x * b0 + p1.x * b1 + p2.x * b2) / den, (p0.y * b0 + p1.y * b1 + p2.y * b2) / den});
    }
    const double expected = std::fabs(signedArea({exact})) + 400;
    // The tolerance is 2e-4 of the operands' span of 140; the conic is at most 250 long.
    EXPECT_NEAR(std::fabs(signedArea(contours)), expected, 140 * 2e-4 * 250 / 8) << w;
  }
}

}  // namespace
}  // namespace pathgeom

namespace pathgeom {
namespace {

TEST(PathOpsTest, BuilderAccumulatesFromEmpty) {
  Path a, b, c;
  a.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  b.addRect(Rect::MakeLTRB(5, 0, 15, 10));
  c.addRect(Rect::MakeLTRB(0, 4, 15, 6));
  OpBuilder builder;
  builder.add(a, PathOp::Union);
  builder.add(b, PathOp::Union);
  builder.add(c, PathOp::Difference);
  Path r;
  ASSERT_TRUE(builder.resolve(&r));
  EXPECT_TRUE(r.contains(2, 2));
  EXPECT_FALSE(r.contains(7, 5));
  EXPECT_EQ(r.getBounds(), Rect::MakeLTRB(0, 0, 15, 10));
  OpBuilder first;
  first.add(a, PathOp::Intersect);
  ASSERT_TRUE(first.resolve(&r));
  EXPECT_TRUE(r.isEmpty());
  Path bad;
  bad.moveTo(0, 0).lineTo(NAN, 0);
  OpBuilder failing;
  failing.add(a, PathOp::Union);
  failing.add(bad, PathOp::Union);
  EXPECT_FALSE(failing.resolve(&r));
}

}  // namespace
}  // namespace pathgeom
