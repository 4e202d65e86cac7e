// Cross-checks of the Bezier code against lib2geom, an independent implementation, on seeded
// random curves; arc lengths against a high-precision numeric integration.
#include <2geom/bezier-curve.h>
#include <2geom/point.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/src/bezier_curve.h"

namespace geometry {
namespace {

struct RandomCubics {
  std::mt19937_64 engine{20261217};
  std::uniform_real_distribution<double> coordinate{-100, 100};

  std::vector<CurvePoint> next() {
    std::vector<CurvePoint> p(4);
    for (CurvePoint& q : p) q = {coordinate(engine), coordinate(engine)};
    return p;
  }
};

Geom::CubicBezier toGeom(const std::vector<CurvePoint>& p) {
  return Geom::CubicBezier(Geom::Point(p[0].x, p[0].y), Geom::Point(p[1].x, p[1].y),
                           Geom::Point(p[2].x, p[2].y), Geom::Point(p[3].x, p[3].y));
}

double distance(const CurvePoint& a, const Geom::Point& b) {
  return std::hypot(a.x - b[Geom::X], a.y - b[Geom::Y]);
}

// Every point of one list lies near a point of the other.
void expectSamePointSets(const std::vector<CurvePoint>& ours, const std::vector<Geom::Point>& theirs,
                         double tolerance, const std::string& label) {
  for (const CurvePoint& p : ours) {
    double best = INFINITY;
    for (const Geom::Point& q : theirs) best = std::min(best, distance(p, q));
    EXPECT_LT(best, tolerance) << label << ": ours (" << p.x << ", " << p.y << ") unmatched";
  }
  for (const Geom::Point& q : theirs) {
    double best = INFINITY;
    for (const CurvePoint& p : ours) best = std::min(best, distance(p, q));
    EXPECT_LT(best, tolerance) << label << ": lib2geom (" << q[Geom::X] << ", " << q[Geom::Y]
                               << ") unmatched";
  }
}

// Crossings closer than this are one crossing seen twice by either implementation.
std::vector<Geom::Point> mergeClose(std::vector<Geom::Point> points, double radius) {
  std::vector<Geom::Point> kept;
  for (const Geom::Point& p : points) {
    bool near = false;
    for (const Geom::Point& k : kept) near = near || Geom::distance(p, k) < radius;
    if (!near) kept.push_back(p);
  }
  return kept;
}

TEST(BezierLib2geomTest, EvaluationAndSplitMatch) {
  RandomCubics random;
  for (int i = 0; i < 200; ++i) {
    const std::vector<CurvePoint> p = random.next();
    const BezierCurve ours(p);
    const Geom::CubicBezier theirs = toGeom(p);
    for (double t : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      EXPECT_LT(distance(ours.valueAt(t), theirs.pointAt(t)), 1e-10);
      auto [left, right] = ours.split(t);
      auto [gLeft, gRight] = theirs.subdivide(t);
      for (int k = 0; k < 4; ++k) {
        EXPECT_LT(distance(left.controlPoints()[k], gLeft.controlPoint(k)), 1e-10);
        EXPECT_LT(distance(right.controlPoints()[k], gRight.controlPoint(k)), 1e-10);
      }
    }
  }
}

TEST(BezierLib2geomTest, CoordinateRootsMatch) {
  RandomCubics random;
  int withRoots = 0;
  for (int i = 0; i < 300; ++i) {
    const std::vector<CurvePoint> p = random.next();
    std::vector<double> ours = BezierCurve(p).roots();
    const Geom::CubicBezier theirs = toGeom(p);
    std::vector<double> expected = theirs.roots(0, Geom::X);
    for (double r : theirs.roots(0, Geom::Y)) expected.push_back(r);
    std::sort(ours.begin(), ours.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(ours.size(), expected.size()) << "curve " << i;
    for (size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], expected[k], 1e-9);
    withRoots += !ours.empty();
  }
  EXPECT_GT(withRoots, 100);
}

TEST(BezierLib2geomTest, TangentialCoordinateRootsAreFound) {
  // x(t) touches 0 at a chosen parameter: the x control values of a cubic with a double root.
  for (double r : {0.2, 0.5, 0.61}) {
    // x(t) = (t - r)^2 (t + 1) in the Bernstein basis via evaluation: fit control points.
    // Power coefficients: t^3 + (1 - 2r) t^2 + (r^2 - 2r) t + r^2.
    const double c0 = r * r, c1 = r * r - 2 * r, c2 = 1 - 2 * r, c3 = 1;
    const double b0 = c0, b1 = c0 + c1 / 3, b2 = c0 + 2 * c1 / 3 + c2 / 3, b3 = c0 + c1 + c2 + c3;
    const std::vector<CurvePoint> p{{b0, 1}, {b1, 2}, {b2, 3}, {b3, 4}};
    const std::vector<double> ours = BezierCurve(p).roots();
    ASSERT_EQ(ours.size(), 1u) << r;
    EXPECT_NEAR(ours[0], r, 1e-7);
    const std::vector<double> theirs = toGeom(p).roots(0, Geom::X);
    ASSERT_FALSE(theirs.empty());
    EXPECT_NEAR(theirs[0], r, 1e-4);  // lib2geom is less precise at double roots
  }
}

TEST(BezierLib2geomTest, NearestPointMatches) {
  RandomCubics random;
  for (int i = 0; i < 300; ++i) {
    const std::vector<CurvePoint> p = random.next();
    const BezierCurve ours(p);
    const Geom::CubicBezier theirs = toGeom(p);
    const CurvePoint target{random.coordinate(random.engine), random.coordinate(random.engine)};
    const double t = ours.projectPoint(target).front();
    const double g = theirs.nearestTime(Geom::Point(target.x, target.y));
    const double ourDistance = std::hypot(ours.valueAt(t).x - target.x, ours.valueAt(t).y - target.y);
    const double theirDistance = distance(target, theirs.pointAt(g));
    EXPECT_NEAR(ourDistance, theirDistance, 1e-8) << "curve " << i;
  }
}

// Distance from p to the true crossing nearest to it, found by Newton on A(s) - B(t) = 0.
double crossingResidual(const BezierCurve& a, const BezierCurve& b, const CurvePoint& p) {
  double s = a.projectPoint(p).front();
  double t = b.projectPoint(p).front();
  for (int k = 0; k < 30; ++k) {
    const CurvePoint fa = a.valueAt(s), fb = b.valueAt(t);
    const CurvePoint da = a.derivative().valueAt(s), db = b.derivative().valueAt(t);
    const double rx = fa.x - fb.x, ry = fa.y - fb.y;
    const double det = da.x * -db.y - (-db.x) * da.y;
    if (det == 0) break;
    s -= (rx * -db.y - (-db.x) * ry) / det;
    t -= (da.x * ry - da.y * rx) / det;
  }
  const CurvePoint q = a.valueAt(s);
  return std::hypot(q.x - p.x, q.y - p.y);
}

TEST(BezierLib2geomTest, IntersectionsMatch) {
  RandomCubics random;
  int crossings = 0;
  for (int i = 0; i < 300; ++i) {
    const std::vector<CurvePoint> pa = random.next();
    const std::vector<CurvePoint> pb = random.next();
    const std::vector<CurvePoint> ours = intersectCurves(BezierCurve(pa), BezierCurve(pb));
    std::vector<Geom::Point> theirs;
    for (const Geom::CurveIntersection& x : toGeom(pa).intersect(toGeom(pb), 1e-12)) {
      theirs.push_back(x.point());
    }
    theirs = mergeClose(theirs, 1e-6);
    EXPECT_EQ(ours.size(), theirs.size()) << "pair " << i;
    expectSamePointSets(ours, theirs, 1e-6, "pair " + std::to_string(i));
    for (const CurvePoint& p : ours) {
      const double residual = crossingResidual(BezierCurve(pa), BezierCurve(pb), p);
      EXPECT_LT(residual, 1e-6) << "pair " << i;
    }
    crossings += static_cast<int>(ours.size());
  }
  EXPECT_GT(crossings, 100);
}

TEST(BezierLib2geomTest, IntersectionsHoldAtEveryScale) {
  // The same pairs scaled down to a millionth and up a million times find the same crossings,
  // within a millionth of their size. Fixed tolerances once put crossings of tiny curves off by
  // 3e-4 of their size.
  for (double scale : {1e-6, 1e-3, 1e6}) {
    RandomCubics random;
    for (int i = 0; i < 100; ++i) {
      std::vector<CurvePoint> pa = random.next();
      std::vector<CurvePoint> pb = random.next();
      const size_t expected = intersectCurves(BezierCurve(pa), BezierCurve(pb)).size();
      for (CurvePoint& p : pa) p = {p.x * scale, p.y * scale};
      for (CurvePoint& p : pb) p = {p.x * scale, p.y * scale};
      const BezierCurve a(pa), b(pb);
      const std::vector<CurvePoint> ours = intersectCurves(a, b);
      EXPECT_EQ(ours.size(), expected) << "scale " << scale << " pair " << i;
      for (const CurvePoint& p : ours) {
        EXPECT_LT(crossingResidual(a, b, p), 200 * scale * 1e-6) << "scale " << scale << " pair " << i;
      }
    }
  }
}

double distanceToCurve(const BezierCurve& curve, const CurvePoint& p) {
  const CurvePoint q = curve.valueAt(curve.projectPoint(p).front());
  return std::hypot(q.x - p.x, q.y - p.y);
}

TEST(BezierLib2geomTest, TangentIntersectionsAreFound) {
  RandomCubics random;
  int checked = 0;
  for (int i = 0; i < 100; ++i) {
    const std::vector<CurvePoint> pa = random.next();
    const BezierCurve a(pa);
    const double t0 = 0.3 + 0.4 * (i % 5) / 4.0;
    const CurvePoint touch = a.valueAt(t0);
    const CurvePoint d = a.derivative().valueAt(t0);
    const double norm = std::hypot(d.x, d.y);
    const CurvePoint dd = a.derivative().derivative().valueAt(t0);
    const double curvature = std::abs(d.x * dd.y - d.y * dd.x) / (norm * norm * norm);
    // Near an inflection the tangent line crosses instead of touching.
    if (norm < 1 || curvature < 1e-3) continue;
    // A straight cubic along the tangent at t0: it touches a without crossing it.
    const double s = 5 / norm;
    const std::vector<CurvePoint> pb{{touch.x - d.x * s, touch.y - d.y * s},
                                     {touch.x - d.x * s / 3, touch.y - d.y * s / 3},
                                     {touch.x + d.x * s / 3, touch.y + d.y * s / 3},
                                     {touch.x + d.x * s, touch.y + d.y * s}};
    const BezierCurve b(pb);
    const std::vector<CurvePoint> ours = intersectCurves(a, b);
    // Exactly one crossing at the touch; any other must lie on both curves (the tangent line
    // may also cross the curve elsewhere).
    int atTouch = 0;
    for (const CurvePoint& p : ours) {
      if (std::hypot(p.x - touch.x, p.y - touch.y) < 1e-2) {
        ++atTouch;
      } else {
        EXPECT_LT(distanceToCurve(a, p), 1e-6) << "pair " << i;
        EXPECT_LT(distanceToCurve(b, p), 1e-6) << "pair " << i;
      }
    }
    EXPECT_EQ(atTouch, 1) << "pair " << i;
    // lib2geom often misses the touch itself; whatever it reports must be among ours.
    for (const Geom::CurveIntersection& x : toGeom(pa).intersect(toGeom(pb))) {
      double best = INFINITY;
      for (const CurvePoint& p : ours) best = std::min(best, distance(p, x.point()));
      EXPECT_LT(best, distance(touch, x.point()) < 1e-2 ? 1e-2 : 1e-6) << "pair " << i;
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

// Self-crossings of a fine polyline through the curve: an independent count of the loops.
std::vector<CurvePoint> polylineSelfCrossings(const BezierCurve& curve) {
  const int segments = 600;
  std::vector<CurvePoint> v;
  for (int k = 0; k <= segments; ++k) v.push_back(curve.valueAt(double(k) / segments));
  std::vector<CurvePoint> found;
  for (int i = 0; i < segments; ++i) {
    for (int j = i + 2; j < segments; ++j) {
      const double ix = v[i + 1].x - v[i].x, iy = v[i + 1].y - v[i].y;
      const double jx = v[j + 1].x - v[j].x, jy = v[j + 1].y - v[j].y;
      const double wx = v[j].x - v[i].x, wy = v[j].y - v[i].y;
      const double t = ix * jy - iy * jx;
      if (t == 0) continue;
      const double sa = (wx * jy - wy * jx) / t, sb = (wx * iy - wy * ix) / t;
      if (sa >= 0 && sa < 1 && sb >= 0 && sb < 1) found.push_back({v[i].x + sa * ix, v[i].y + sa * iy});
    }
  }
  return found;
}

TEST(BezierLib2geomTest, SelfIntersectionsMatch) {
  RandomCubics random;
  int loops = 0;
  for (int i = 0; i < 300; ++i) {
    const std::vector<CurvePoint> p = random.next();
    const BezierCurve curve(p);
    const std::vector<CurvePoint> ours = intersectCurves(curve, curve);
    // Each crossing is a double point: two distant parameters reach it.
    for (const CurvePoint& x : ours) {
      const std::vector<double> t = curve.projectPoint(x);
      ASSERT_EQ(t.size(), 2u) << "curve " << i;
      EXPECT_GT(std::abs(t[0] - t[1]), 1e-3) << "curve " << i;
      EXPECT_LT(distanceToCurve(curve, x), 1e-6) << "curve " << i;
    }
    const std::vector<CurvePoint> reference = polylineSelfCrossings(curve);
    ASSERT_EQ(ours.size(), reference.size()) << "curve " << i;
    for (size_t k = 0; k < ours.size(); ++k) {
      EXPECT_LT(std::hypot(ours[k].x - reference[k].x, ours[k].y - reference[k].y), 0.05);
    }
    // lib2geom 1.2 misses many loops and also reports pairs whose two parameters name points
    // units apart (one of them often 0); its true double points must be among ours.
    const Geom::CubicBezier g = toGeom(p);
    for (const Geom::CurveIntersection& x : g.intersectSelf()) {
      if (Geom::distance(g.pointAt(x.first), g.pointAt(x.second)) > 1e-3) continue;
      if (std::abs(x.first - x.second) < 1e-6) continue;
      double best = INFINITY;
      for (const CurvePoint& q : ours) best = std::min(best, distance(q, x.point()));
      EXPECT_LT(best, 1e-5) << "curve " << i;  // lib2geom's own points are this coarse
    }
    loops += static_cast<int>(ours.size());
  }
  EXPECT_GT(loops, 10);
}

// Composite 16-point Gauss-Legendre on 2048 panels in long double.
long double numericLength(const std::vector<CurvePoint>& p, double t) {
  static const long double nodes[8] = {
      0.0950125098376374401853193354249580631L, 0.281603550779258913230460501460496106L,
      0.458016777657227386342419442983577574L,  0.617876244402643748446671764048791019L,
      0.755404408355003033895101194847442268L,  0.865631202387831743880467897712393132L,
      0.944575023073232576077988415534608345L,  0.989400934991649932596154173450332627L};
  static const long double weights[8] = {
      0.189450610455068496285396723208283106L,  0.182603415044923588866763667969219939L,
      0.169156519395002538189312079030359962L,  0.149595988816576732081501730547478549L,
      0.124628971255533872052476282192016420L,  0.0951585116824927848099251076022462263L,
      0.0622535239386478928628438369943776943L, 0.0271524594117540948517805724560181035L};
  auto speed = [&](long double u) {
    const long double v = 1 - u;
    const long double dx =
        3 * v * v * (p[1].x - p[0].x) + 6 * v * u * (p[2].x - p[1].x) + 3 * u * u * (p[3].x - p[2].x);
    const long double dy =
        3 * v * v * (p[1].y - p[0].y) + 6 * v * u * (p[2].y - p[1].y) + 3 * u * u * (p[3].y - p[2].y);
    return std::sqrt(dx * dx + dy * dy);
  };
  const int panels = 2048;
  const long double h = static_cast<long double>(t) / panels;
  long double sum = 0;
  for (int k = 0; k < panels; ++k) {
    const long double mid = (k + 0.5L) * h;
    for (int j = 0; j < 8; ++j) {
      sum += weights[j] * (speed(mid - nodes[j] * h / 2) + speed(mid + nodes[j] * h / 2));
    }
  }
  return sum * h / 2;
}

TEST(BezierLib2geomTest, ArcLengthMatchesNumericIntegration) {
  RandomCubics random;
  for (int i = 0; i < 40; ++i) {
    const std::vector<CurvePoint> p = random.next();
    const BezierCurve curve(p);
    for (double t : {0.1, 0.5, 0.9, 1.0}) {
      const double expected = static_cast<double>(numericLength(p, t));
      EXPECT_NEAR(curve.length(t), expected, 1e-8 * std::max(1.0, expected)) << i << " " << t;
    }
    EXPECT_NEAR(curve.length(), toGeom(p).length(1e-9), 1e-5 * curve.length());
  }
}

TEST(BezierLib2geomTest, ArcLengthHoldsAtEveryScale) {
  // Lengths and walks along curves scaled down to a millionth and up a million times stay as
  // accurate in proportion to their size; absolute tolerances once put lengths at size 1e-6 off
  // by 1.4e-3 and turned every walk there into no move at all.
  for (double scale : {1e-6, 1e-3, 1e6}) {
    RandomCubics random;
    for (int i = 0; i < 20; ++i) {
      std::vector<CurvePoint> p = random.next();
      for (CurvePoint& q : p) q = {q.x * scale, q.y * scale};
      const BezierCurve curve(p);
      const double whole = static_cast<double>(numericLength(p, 1));
      for (double t : {0.3, 1.0}) {
        const double expected = static_cast<double>(numericLength(p, t));
        EXPECT_NEAR(curve.length(t), expected, 1e-9 * whole) << "scale " << scale << " curve " << i;
      }
      const double t = curve.parameterAtDistance(0.2, whole / 3);
      EXPECT_NEAR(curve.length(t) - curve.length(0.2), whole / 3, 1e-6 * whole)
          << "scale " << scale << " curve " << i;
    }
  }
}

}  // namespace
}  // namespace geometry
