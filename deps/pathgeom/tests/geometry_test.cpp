#include <2geom/bezier-curve.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "cairo_oracle.h"
#include "pathgeom/contour_measure.h"
#include "pathgeom/curves.h"
#include "pathgeom/intersections.h"
#include "pathgeom/path_ops.h"
#include "pathgeom/triangulator.h"

namespace pathgeom {
namespace {

TEST(CurvesTest, UnitQuadRootsAndExtrema) {
  float roots[2];
  EXPECT_EQ(findUnitQuadRoots(1, -1, 0.25f, roots), 1);  // double root at 0.5 once
  EXPECT_FLOAT_EQ(roots[0], 0.5f);
  EXPECT_EQ(findUnitQuadRoots(1, -1, 0, roots), 0);  // roots 0 and 1 are not inside
  EXPECT_EQ(findUnitQuadRoots(0, 2, -1, roots), 1);
  EXPECT_FLOAT_EQ(roots[0], 0.5f);
  EXPECT_EQ(findUnitQuadRoots(1, 0, 1, roots), 0);
  float t[2];
  // x = 0, 3, -3, 0: extrema symmetric about the middle.
  ASSERT_EQ(findCubicExtrema(0, 3, -3, 0, t), 2);
  EXPECT_NEAR(t[0] + t[1], 1, 1e-6);
}

TEST(CurvesTest, InflectionsCuspsAndMaxCurvature) {
  Point s[4] = {{0, 0}, {10, 20}, {20, -20}, {30, 0}};
  float t[3];
  ASSERT_EQ(findCubicInflections(s, t), 1);
  EXPECT_NEAR(t[0], 0.5f, 1e-6);
  Point cusp[4] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
  EXPECT_NEAR(findCubicCusp(cusp), 0.5f, 1e-4);
  Point noCusp[4] = {{0, 0}, {0, 0}, {5, 5}, {10, 0}};
  EXPECT_EQ(findCubicCusp(noCusp), -1);
  Point sym[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  int n = findCubicMaxCurvature(sym, t);
  ASSERT_GE(n, 1);
  Point q[3] = {{0, 0}, {5, 10}, {10, 0}};
  EXPECT_FLOAT_EQ(findQuadMaxCurvature(q), 0.5f);
}

TEST(CurvesTest, ChopsAgreeWithEvaluation) {
  Point c[4] = {{0, 0}, {10, 40}, {50, -20}, {60, 30}};
  Point dst[7];
  chopCubicAt(c, dst, 0.3f);
  EXPECT_NEAR(distance(dst[3], evalCubicAt(c, 0.3f)), 0, 1e-4);
  EXPECT_NEAR(distance(evalCubicAt(dst + 3, 0.5f), evalCubicAt(c, 0.65f)), 0, 1e-3);
  // A quarter circle of radius 10 about (0, 10): every piece must stay on the circle.
  Conic k({0, 0}, {10, 0}, {10, 10}, 0.707106781f);
  auto radius = [](Point p) { return distance(p, Point(0, 10)); };
  Conic halves[2];
  ASSERT_TRUE(k.chopAt(0.25f, halves));
  EXPECT_NEAR(distance(halves[0].pts[2], k.evalAt(0.25f)), 0, 1e-4);
  for (float t : {0.1f, 0.5f, 0.9f}) {
    EXPECT_NEAR(radius(halves[0].evalAt(t)), 10, 1e-4);
    EXPECT_NEAR(radius(halves[1].evalAt(t)), 10, 1e-4);
  }
  Conic mid;
  k.chopAt(0.25f, 0.75f, &mid);
  EXPECT_NEAR(distance(mid.pts[0], k.evalAt(0.25f)), 0, 1e-4);
  EXPECT_NEAR(distance(mid.pts[2], k.evalAt(0.75f)), 0, 1e-4);
  EXPECT_NEAR(radius(mid.evalAt(0.5f)), 10, 1e-4);
}

TEST(IntersectionsTest, LinesCrossTouchAndOverlap) {
  struct Case {
    DPoint a[2], b[2];
    int count;
    bool coincident;
  } cases[] = {
      {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 1, false}, {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}, 1, false},
      {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, 0, false},   {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 2, true},
      {{{0, 0}, {10, 0}}, {{11, -1}, {11, 1}}, 0, false},
  };
  for (const auto& c : cases) {
    Intersections x;
    EXPECT_EQ(intersectLines(c.a, c.b, &x), c.count);
    EXPECT_EQ(x.coincident, c.coincident);
  }
  Intersections x;
  DPoint a[2] = {{0, 0}, {10, 10}}, b[2] = {{0, 10}, {10, 0}};
  intersectLines(a, b, &x);
  EXPECT_DOUBLE_EQ(x.pt[0].x, 5);
  EXPECT_DOUBLE_EQ(x.t[1][0], 0.5);
}

TEST(IntersectionsTest, CubicsMatchLib2geom) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 100);
  int compared = 0;
  for (int iter = 0; iter < 200; ++iter) {
    DPoint a[4], b[4];
    for (auto& p : a) p = {coord(rng), coord(rng)};
    for (auto& p : b) p = {coord(rng), coord(rng)};
    Intersections ours;
    intersectCubics(a, b, &ours);
    Geom::CubicBezier ga(Geom::Point(a[0].x, a[0].y), Geom::Point(a[1].x, a[1].y),
                         Geom::Point(a[2].x, a[2].y), Geom::Point(a[3].x, a[3].y));
    Geom::CubicBezier gb(Geom::Point(b[0].x, b[0].y), Geom::Point(b[1].x, b[1].y),
                         Geom::Point(b[2].x, b[2].y), Geom::Point(b[3].x, b[3].y));
    auto theirs = ga.intersect(gb, 1e-9);
    // lib2geom may report a crossing twice at a subdivision seam: count distinct points.
    std::vector<Geom::Point> distinct;
    for (const auto& x : theirs) {
      Geom::Point p = ga.pointAt(x.first);
      bool dup = false;
      for (const auto& d : distinct) dup = dup || Geom::distance(d, p) < 1e-5;
      if (!dup) distinct.push_back(p);
    }
    ASSERT_EQ(ours.count, static_cast<int>(distinct.size())) << iter;
    for (const auto& d : distinct) {
      bool found = false;
      for (int i = 0; i < ours.count; ++i)
        found = found || std::hypot(ours.pt[i].x - d.x(), ours.pt[i].y - d.y()) < 1e-5;
      EXPECT_TRUE(found) << iter;
    }
    compared += ours.count;
  }
  EXPECT_GT(compared, 50);
}

TEST(IntersectionsTest, CubicsHoldAtEveryScale) {
  // Scaled copies cross at the scaled points: a tolerance fixed in path units once merged or
  // misplaced the crossings of curves a millionth of a unit across.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 100);
  for (int iter = 0; iter < 100; ++iter) {
    DPoint a[4], b[4];
    for (auto& p : a) p = {coord(rng), coord(rng)};
    for (auto& p : b) p = {coord(rng), coord(rng)};
    Intersections reference;
    intersectCubics(a, b, &reference);
    for (double scale : {1e-6, 1e6}) {
      DPoint sa[4], sb[4];
      for (int i = 0; i < 4; ++i) {
        sa[i] = a[i] * scale;
        sb[i] = b[i] * scale;
      }
      Intersections scaled;
      intersectCubics(sa, sb, &scaled);
      ASSERT_EQ(scaled.count, reference.count) << iter << " scale " << scale;
      for (int i = 0; i < scaled.count; ++i) {
        EXPECT_NEAR(scaled.pt[i].x, reference.pt[i].x * scale, 1e-8 * 100 * scale) << iter;
        EXPECT_NEAR(scaled.pt[i].y, reference.pt[i].y * scale, 1e-8 * 100 * scale) << iter;
      }
    }
  }
  // A line just under the top of an arch crosses it twice, 1.2e-4 of the size apart: at a
  // millionth of a unit the two crossings are 1.2e-10 apart and must stay two.
  for (double scale : {1.0, 1e-6}) {
    const DPoint arch[4] = {{0, 0}, {scale / 3, scale}, {2 * scale / 3, scale}, {scale, 0}};
    const DPoint line[2] = {{0, (0.75 - 1e-8) * scale}, {scale, (0.75 - 1e-8) * scale}};
    Intersections x;
    EXPECT_EQ(intersectCubicLine(arch, line, &x), 2) << "scale " << scale;
  }
}

TEST(IntersectionsTest, CubicAndLine) {
  DPoint c[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  DPoint l[2] = {{-10, 50}, {110, 50}};
  Intersections x;
  ASSERT_EQ(intersectCubicLine(c, l, &x), 2);
  EXPECT_NEAR(x.pt[0].y, 50, 1e-9);
  EXPECT_NEAR(x.pt[0].x + x.pt[1].x, 100, 1e-9);
}

TEST(ContourMeasureTest, LengthsMatchLib2geom) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(0, 200);
  for (int iter = 0; iter < 50; ++iter) {
    Point p[4];
    for (auto& q : p) q = {coord(rng), coord(rng)};
    Path path;
    path.moveTo(p[0]).cubicTo(p[1], p[2], p[3]);
    // Resolution scale 10 as the editor's curve measuring uses.
    ContourMeasureIter iter10(path, false, 10);
    auto m = iter10.next();
    ASSERT_NE(m, nullptr);
    double theirs = Geom::bezier_length(Geom::Point(p[0].x, p[0].y), Geom::Point(p[1].x, p[1].y),
                                        Geom::Point(p[2].x, p[2].y), Geom::Point(p[3].x, p[3].y), 1e-6);
    EXPECT_NEAR(m->length(), theirs, theirs * 1e-3 + 1e-3) << iter;
  }
}

// Arc length of a quadratic (w = 1), conic or cubic (four points) from 0 to t, by composite
// eight-point Gauss-Legendre in long double.
long double referenceLength(const Point* p, int points, float weight, long double t = 1) {
  auto speed = [&](long double s) -> long double {
    const long double u = 1 - s;
    if (points == 4) {
      const long double dx =
          3 * u * u * (p[1].x - p[0].x) + 6 * u * s * (p[2].x - p[1].x) + 3 * s * s * (p[3].x - p[2].x);
      const long double dy =
          3 * u * u * (p[1].y - p[0].y) + 6 * u * s * (p[2].y - p[1].y) + 3 * s * s * (p[3].y - p[2].y);
      return std::sqrt(dx * dx + dy * dy);
    }
    const long double w = weight;
    const long double d = u * u + 2 * w * u * s + s * s;
    const long double dd = 2 * (-u + w * (u - s) + s);
    long double v[2];
    for (int c = 0; c < 2; ++c) {
      auto at = [&](const Point& q) -> long double { return c == 0 ? q.x : q.y; };
      const long double n = at(p[0]) * u * u + 2 * w * at(p[1]) * u * s + at(p[2]) * s * s;
      const long double dn = 2 * (-at(p[0]) * u + w * at(p[1]) * (u - s) + at(p[2]) * s);
      v[c] = (dn * d - n * dd) / (d * d);
    }
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
  };
  static const long double nodes[4] = {0.1834346424956498049394761L, 0.5255324099163289858177390L,
                                       0.7966664774136267395915539L, 0.9602898564975362316835609L};
  static const long double weights[4] = {0.3626837833783619829651504L, 0.3137066458778872873379622L,
                                         0.2223810344533744705443560L, 0.1012285362903762591525314L};
  const int panels = 512;
  const long double h = t / panels;
  long double sum = 0;
  for (int k = 0; k < panels; ++k) {
    const long double mid = (k + 0.5L) * h;
    for (int j = 0; j < 4; ++j)
      sum += weights[j] * (speed(mid - nodes[j] * h / 2) + speed(mid + nodes[j] * h / 2));
  }
  return sum * h / 2;
}

TEST(ContourMeasureTest, LengthsAtTheDefaultScaleWithinATenthOfAPercent) {
  // Each piece is measured along its curve, not by its chord, and pieces are cut finely enough
  // for that at any size: lengths at resolution scale 1 were up to 0.8% off for ordinary
  // shapes and nearly all off for shapes a unit across.
  struct Kind {
    const char* name;
    int points;  // 3 with weight 1: quadratic
    bool conic;
  };
  const Kind kinds[] = {{"quad", 3, false}, {"conic", 3, true}, {"cubic", 4, false}};
  for (const Kind& kind : kinds) {
    for (float size : {1e-3f, 1.f, 20.f, 400.f, 1e4f}) {
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> coord(0, size);
      std::uniform_real_distribution<float> weight(0.2f, 3);
      for (int i = 0; i < 40; ++i) {
        Point p[4];
        for (Point& q : p) q = {coord(rng), coord(rng)};
        const float w = kind.conic ? weight(rng) : 1;
        Path path;
        path.moveTo(p[0]);
        if (kind.points == 4) {
          path.cubicTo(p[1], p[2], p[3]);
        } else if (kind.conic) {
          path.conicTo(p[1], p[2], w);
        } else {
          path.quadTo(p[1], p[2]);
        }
        ContourMeasureIter iter(path, false);
        auto m = iter.next();
        ASSERT_NE(m, nullptr);
        const double expected = static_cast<double>(referenceLength(p, kind.points, w));
        EXPECT_NEAR(m->length(), expected, 1e-3 * expected) << kind.name << " size " << size << " #" << i;
      }
    }
  }
  // Circles from a thousandth of a unit to 1e30 units: huge ones are cut no finer than their
  // float coordinates resolve (not into a million pieces per quarter).
  for (float radius : {1e-3f, 1e4f, 1e30f}) {
    Path circle;
    circle.addCircle(0, 0, radius);
    ContourMeasureIter iter(circle, false);
    auto m = iter.next();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->length(), 2 * std::numbers::pi * radius, 1e-3 * 2 * std::numbers::pi * radius) << radius;
  }
}

TEST(ContourMeasureTest, PositionsLieOnTheCurveAtTheirArcLength) {
  // lib2geom finds the nearest curve parameter of each measured position and the length up to it.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> coord(0, 200);
  for (int iter = 0; iter < 30; ++iter) {
    Point p[4];
    for (auto& q : p) q = {coord(rng), coord(rng)};
    Path path;
    path.moveTo(p[0]).cubicTo(p[1], p[2], p[3]);
    ContourMeasureIter measureIter(path, false, 10);
    auto m = measureIter.next();
    ASSERT_NE(m, nullptr);
    Geom::CubicBezier curve(Geom::Point(p[0].x, p[0].y), Geom::Point(p[1].x, p[1].y),
                            Geom::Point(p[2].x, p[2].y), Geom::Point(p[3].x, p[3].y));
    for (float fraction : {0.2f, 0.5f, 0.8f}) {
      float d = m->length() * fraction;
      Point pos, tan;
      ASSERT_TRUE(m->getPosTan(d, &pos, &tan));
      Geom::Coord t = curve.nearestTime(Geom::Point(pos.x, pos.y));
      EXPECT_LT(Geom::distance(curve.pointAt(t), Geom::Point(pos.x, pos.y)), 0.01) << iter;
      std::unique_ptr<Geom::Curve> head(curve.portion(0, t));
      EXPECT_NEAR(head->length(1e-6), d, 0.002 * m->length() + 0.01) << iter;
      EXPECT_NEAR(tan.length(), 1, 1e-5);
    }
  }
}

TEST(ContourMeasureTest, ContoursSegmentsAndTangents) {
  Path p;
  p.moveTo(0, 0).lineTo(10, 0);
  p.moveTo(0, 10).lineTo(20, 10);
  p.moveTo(5, 5);  // a lone move has no length and is skipped
  PathMeasure m(p, false);
  EXPECT_FLOAT_EQ(m.getLength(), 10);
  EXPECT_TRUE(m.nextContour());
  EXPECT_FLOAT_EQ(m.getLength(), 20);
  EXPECT_FALSE(m.nextContour());
  EXPECT_FLOAT_EQ(m.getLength(), 0);

  Path r;
  r.addRect(Rect::MakeLTRB(0, 0, 10, 20));
  PathMeasure rm(r, false);
  EXPECT_FLOAT_EQ(rm.getLength(), 60);
  EXPECT_TRUE(rm.isClosed());
  Point pos, tan;
  ASSERT_TRUE(rm.getPosTan(15, &pos, &tan));
  EXPECT_EQ(pos, Point(10, 5));
  EXPECT_EQ(tan, Point(0, 1));
  Path seg;
  ASSERT_TRUE(rm.getSegment(0, 60, &seg, true));
  EXPECT_EQ(seg.verbs().front(), Verb::Move);
  EXPECT_EQ(seg.countVerbs(), 5);
  Path partial;
  ASSERT_TRUE(rm.getSegment(5, 25, &partial, true));
  EXPECT_EQ(partial.getPoint(0), Point(5, 0));
  Point last;
  partial.getLastPt(&last);
  EXPECT_EQ(last, Point(10, 15));
  EXPECT_FALSE(rm.getSegment(30, 20, &partial, true));

  // A circle's measured length and a position half way around. The pieces may stray half a
  // unit from the circle at resolution scale 1, but each is measured along the curve, so the
  // length is the circumference (sixteen chords were once 0.64% short).
  Path c;
  c.addCircle(0, 0, 10);
  PathMeasure cm(c, false);
  EXPECT_NEAR(cm.getLength(), 2 * std::numbers::pi * 10, 0.01);
  PathMeasure fine(c, false, 100);
  EXPECT_NEAR(fine.getLength(), 2 * std::numbers::pi * 10, 0.01);
  ASSERT_TRUE(cm.getPosTan(cm.getLength() / 2, &pos, nullptr));
  EXPECT_NEAR(pos.x, -10, 0.05);

  Path bad;
  bad.moveTo(0, 0).lineTo(INFINITY, 0);
  PathMeasure bm(bad, false);
  EXPECT_EQ(bm.getLength(), 0);
  EXPECT_FALSE(bm.getPosTan(0, &pos, &tan));
}

double triangleArea(const std::vector<float>& v, int stride) {
  double a = 0;
  for (size_t i = 0; i + 3 * stride <= v.size(); i += 3 * stride) {
    double x0 = v[i], y0 = v[i + 1], x1 = v[i + stride], y1 = v[i + stride + 1], x2 = v[i + 2 * stride],
           y2 = v[i + 2 * stride + 1];
    a += std::fabs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / 2;
  }
  return a;
}

TEST(TriangulatorTest, CoversFillClippedAndMatchesRaster) {
  Path p;
  p.addCircle(64, 64, 40);
  p.addCircle(64, 64, 20);
  p.setFillType(FillType::EvenOdd);
  std::vector<float> v;
  bool linear = true;
  int n = triangulatePath(p, Rect::MakeWH(128, 128), 0.25f, &v, &linear);
  EXPECT_FALSE(linear);
  EXPECT_EQ(n % 3, 0);
  EXPECT_EQ(static_cast<size_t>(n) * 2, v.size());
  // Chords within 0.25 of the circles lose a little area outside and give a little to the hole.
  EXPECT_NEAR(triangleArea(v, 2), std::numbers::pi * (1600 - 400), 45);
  // Rasterised triangles against the path.
  testing::Canvas c;
  for (size_t i = 0; i < v.size(); i += 6) {
    cairo_move_to(c.cr(), v[i], v[i + 1]);
    cairo_line_to(c.cr(), v[i + 2], v[i + 3]);
    cairo_line_to(c.cr(), v[i + 4], v[i + 5]);
    cairo_close_path(c.cr());
  }
  cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
  cairo_fill(c.cr());
  EXPECT_LE(testing::countDiff(c.mask(), testing::fillMask(p)), 8);

  // Clipping and inverse fills.
  v.clear();
  Path r;
  r.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  n = triangulatePath(r, Rect::MakeLTRB(50, 50, 200, 200), 0.25f, &v, &linear);
  EXPECT_TRUE(linear);
  EXPECT_NEAR(triangleArea(v, 2), 2500, 1e-3);
  v.clear();
  r.setFillType(FillType::InverseWinding);
  triangulatePath(r, Rect::MakeLTRB(50, 50, 200, 200), 0.25f, &v);
  EXPECT_NEAR(triangleArea(v, 2), 150 * 150 - 2500, 1e-3);
  v.clear();
  EXPECT_EQ(triangulatePath(Path(), Rect::MakeWH(10, 10), 0.25f, &v), 0);
}

// Samples anti-aliased triangles at pixel centres as a GPU does: each centre belongs to one
// triangle (the top-left rule on shared edges), coverage interpolated, overlaps blended over.
testing::Mask sampleCoverageTriangles(const std::vector<float>& v) {
  using testing::kCanvas;
  std::vector<double> alpha(kCanvas * kCanvas, 0);
  for (size_t t = 0; t + 9 <= v.size(); t += 9) {
    double xs[3] = {v[t], v[t + 3], v[t + 6]}, ys[3] = {v[t + 1], v[t + 4], v[t + 7]},
           cs[3] = {v[t + 2], v[t + 5], v[t + 8]};
    double area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(xs[1], xs[2]);
      std::swap(ys[1], ys[2]);
      std::swap(cs[1], cs[2]);
      area = -area;
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({xs[0], xs[1], xs[2]}))) - 1);
    const int x1 = std::min(kCanvas - 1, static_cast<int>(std::ceil(std::max({xs[0], xs[1], xs[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ys[0], ys[1], ys[2]}))) - 1);
    const int y1 = std::min(kCanvas - 1, static_cast<int>(std::ceil(std::max({ys[0], ys[1], ys[2]}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        double coverage = 0;
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
          const int j = (i + 1) % 3, k = (i + 2) % 3;
          const double dx = xs[k] - xs[j], dy = ys[k] - ys[j];
          const double e = dx * (py - ys[j]) - dy * (px - xs[j]);
          // On an edge: only a top edge or a left edge owns the centre.
          inside = e > 0 || (e == 0 && ((dy == 0 && dx > 0) || dy < 0));
          coverage += e / area * cs[i];
        }
        if (!inside) continue;
        double& a = alpha[y * kCanvas + x];
        a = coverage + a * (1 - coverage);
      }
    }
  }
  testing::Mask mask(alpha.size());
  for (size_t i = 0; i < alpha.size(); ++i)
    mask[i] = static_cast<uint8_t>(std::lround(std::clamp(alpha[i], 0.0, 1.0) * 255));
  return mask;
}

// The share of each pixel the path covers, from cairo's aliased fill on a 16 times finer grid.
testing::Mask areaCoverage(const Path& path) {
  using testing::kCanvas;
  constexpr int kScale = 16;
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kCanvas * kScale, kCanvas * kScale);
  auto* cr = cairo_create(surface);
  cairo_scale(cr, kScale, kScale);
  testing::toCairo(cr, path);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, isEvenOdd(path.getFillType()) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  testing::Mask mask(kCanvas * kCanvas);
  for (int y = 0; y < kCanvas; ++y) {
    for (int x = 0; x < kCanvas; ++x) {
      int covered = 0;
      for (int j = 0; j < kScale; ++j)
        for (int i = 0; i < kScale; ++i) covered += data[(y * kScale + j) * stride + x * kScale + i] != 0;
      const int value = static_cast<int>(std::lround(covered * 255.0 / (kScale * kScale)));
      mask[y * kCanvas + x] = static_cast<uint8_t>(path.isInverseFillType() ? 255 - value : value);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return mask;
}

// Sampled at a pixel's centre, the anti-aliased triangles give the share of the pixel the fill
// covers: along straight and curved edges, at sharp tips, across slivers thinner than a pixel,
// under both fill rules, clipped and inverse-filled.
TEST(TriangulatorTest, AATrianglesCarryEachPixelsAreaCoverage) {
  struct Row {
    const char* name;
    Path path;
    Rect clip = Rect::MakeWH(128, 128);
  };
  Path star;
  for (int i = 0; i < 5; ++i) {
    const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const float x = 64 + 58 * static_cast<float>(std::cos(angle));
    const float y = 66 + 58 * static_cast<float>(std::sin(angle));
    i == 0 ? star.moveTo(x, y) : star.lineTo(x, y);
  }
  star.close();
  Path evenOddStar = star;
  evenOddStar.setFillType(FillType::EvenOdd);
  Path ring;
  ring.addCircle(64, 64, 50);
  ring.addCircle(64, 64, 49.4f, Direction::CCW);
  Path sliver;
  sliver.moveTo(5, 10);
  sliver.lineTo(120, 30);
  sliver.lineTo(120, 30.6f);
  sliver.close();
  Path bar;
  bar.moveTo(5, 60.2f);
  bar.lineTo(120, 61.9f);
  bar.lineTo(120, 62.2f);
  bar.lineTo(5, 60.5f);
  bar.close();
  Path curves;
  curves.moveTo(12, 20.6f);
  curves.quadTo(80, -12, 116, 40);
  curves.cubicTo(140, 80, 60, 132, 40, 110);
  curves.conicTo(0, 96, 12, 20.6f, 0.6f);
  curves.close();
  Path clipped;
  clipped.addCircle(60.3f, 61.7f, 50.2f);
  Path inverse = clipped;
  inverse.setFillType(FillType::InverseWinding);
  Path small;
  small.addCircle(20.3f, 21.7f, 3.2f);
  Path rect;
  rect.addRect(Rect::MakeLTRB(10.3f, 20.6f, 100.8f, 90.45f));
  Path tilted;
  for (int i = 0; i < 4; ++i) {
    const double angle = 0.5 + i * std::numbers::pi / 2;
    const float x = 64.2f + 50 * static_cast<float>(std::cos(angle));
    const float y = 63.9f + 50 * static_cast<float>(std::sin(angle));
    i == 0 ? tilted.moveTo(x, y) : tilted.lineTo(x, y);
  }
  tilted.close();
  // A large circle whose arc crosses the canvas: a long smooth edge at every angle from 0 to 90.
  Path arc;
  arc.addCircle(300.4f, 300.7f, 330);
  const Row rows[] = {
      {"star", star},
      {"even-odd star", evenOddStar},
      {"thin ring", ring},
      {"sliver", sliver},
      {"thin bar", bar},
      {"curves", curves},
      {"small circle", small},
      {"rectangle", rect},
      {"tilted square", tilted},
      {"large arc", arc},
      {"clipped circle", clipped, Rect::MakeLTRB(20.5f, 30, 100, 128)},
      {"inverse circle", inverse},
  };
  for (const auto& row : rows) {
    std::vector<float> v;
    const int count = triangulatePathAA(row.path, row.clip, 0.25f, &v);
    ASSERT_EQ(static_cast<size_t>(count) * 3, v.size()) << row.name;
    Path clipPath;
    clipPath.addRect(row.clip);
    Path expected;
    ASSERT_TRUE(Op(row.path, clipPath, PathOp::Intersect, &expected)) << row.name;
    const auto sampled = sampleCoverageTriangles(v);
    const auto reference = areaCoverage(expected);
    int worst = 0;
    for (size_t i = 0; i < sampled.size(); ++i) worst = std::max(worst, std::abs(sampled[i] - reference[i]));
    // The reference counts 256 samples a pixel and curves are flattened within a twentieth of
    // a pixel: a few levels either way.
    EXPECT_LE(worst, 16) << row.name;
  }
}

// Smooth outlines hundreds of pixels across keep their triangles proportional to the outline's
// segments, not to the pixels it crosses (a mesh through every edge pixel would need several
// thousand here), and sharp corners on them cost only a few more.
TEST(TriangulatorTest, AATrianglesOfLargeSmoothFillsStayFew) {
  struct Row {
    const char* name;
    Path path;
    int maxTriangles;
  };
  Path oval;
  oval.addOval(Rect::MakeLTRB(40.3f, 30.6f, 690.2f, 580.9f));
  Path blob;
  blob.moveTo(100, 375);
  blob.cubicTo(165, 45, 620, 210, 750, 320);
  blob.quadTo(685, 650, 425, 650);
  blob.cubicTo(230, 650, 100, 540, 100, 375);
  blob.close();
  const Row rows[] = {{"oval", oval, 2500}, {"blob with corners", blob, 2500}};
  for (const auto& row : rows) {
    std::vector<float> v;
    const int count = triangulatePathAA(row.path, Rect::MakeWH(1024, 1024), 0.25f, &v);
    EXPECT_GT(count, 0) << row.name;
    EXPECT_LE(count / 3, row.maxTriangles) << row.name;
    double area = 0;
    for (size_t t = 0; t + 9 <= v.size(); t += 9) {
      const double a =
          std::fabs((v[t + 3] - v[t]) * (v[t + 7] - v[t + 1]) - (v[t + 6] - v[t]) * (v[t + 4] - v[t + 1])) /
          2;
      area += a * (v[t + 2] + v[t + 5] + v[t + 8]) / 3;
    }
    // The integral of coverage over the triangles is the fill's area, to within a few pixels:
    // nothing is covered twice or left out.
    std::vector<float> plain;
    triangulatePath(row.path, Rect::MakeWH(1024, 1024), 0.05f, &plain);
    EXPECT_NEAR(area, triangleArea(plain, 2), 4) << row.name;
  }
}

// An outline crossing too many pixels for a coverage mesh, or lying beyond any pixel index, falls back to
// half-pixel fringes around the plain triangles: the output stays proportional to the outline's segments.
TEST(TriangulatorTest, AATrianglesOfVeryLongOutlinesStaySmall) {
  Path circle;
  circle.addCircle(0, 0, 60000);
  std::vector<float> v;
  const int count = triangulatePathAA(circle, Rect::MakeLTRB(-60000, -60000, 60000, 60000), 0.25f, &v);
  EXPECT_GT(count, 0);
  EXPECT_LT(v.size() * sizeof(float), 8u << 20);
  for (size_t i = 2; i < v.size(); i += 3) EXPECT_TRUE(v[i] == 0 || v[i] == 0.5f || v[i] == 1);
  // Coordinates far beyond any pixel index: the same.
  Path far;
  far.addRect(Rect::MakeLTRB(3e9f, 3e9f, 3e9f + 1024, 3e9f + 512));
  v.clear();
  EXPECT_GT(triangulatePathAA(far, far.getBounds(), 0.25f, &v), 0);
  for (size_t i = 2; i < v.size(); i += 3) EXPECT_TRUE(v[i] == 0 || v[i] == 0.5f || v[i] == 1);
}

}  // namespace
}  // namespace pathgeom
