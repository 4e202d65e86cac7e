#include "geometry/src/bezier_curve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/polynomial_roots.h"

namespace geometry {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

BezierCurve exampleCubic() {
  return BezierCurve({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
}
BezierCurve straightCubic() {
  return BezierCurve({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
}

void expectPoints(const std::vector<CurvePoint>& actual, const std::vector<CurvePoint>& expected,
                  double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "point " << i;
  }
}

TEST(BezierCurveTest, EvaluatesSplitsAndDifferentiatesTheExampleCubic) {
  const BezierCurve curve = exampleCubic();
  const CurvePoint mid = curve.valueAt(0.5);
  EXPECT_DOUBLE_EQ(mid.x, 2);
  EXPECT_DOUBLE_EQ(mid.y, 1.5);
  auto [left, right] = curve.split(0.5);
  expectPoints(left.controlPoints(), {{0, 0}, {0.5, 1}, {1.25, 1.5}, {2, 1.5}});
  expectPoints(right.controlPoints(), {{2, 1.5}, {2.75, 1.5}, {3.5, 1}, {4, 0}});
  expectPoints(curve.derivative().controlPoints(), {{3, 6}, {6, 0}, {3, -6}});
  EXPECT_THAT(curve.derivative().roots(), ElementsAre(DoubleNear(0.5, 1e-12)));
  // Outside [0, 1] the polynomial y(t) = 6t(1 - t) is extrapolated.
  EXPECT_NEAR(curve.valueAt(2).y, -12, 1e-9);
}

TEST(BezierCurveTest, SplitAtArbitraryParameterSharesTheCurvePoint) {
  const BezierCurve curve({{0, 0}, {10, 40}, {-20, 30}, {50, -10}, {7, 7}});
  for (double z : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0, 1.3}) {
    auto [left, right] = curve.split(z);
    const CurvePoint at = curve.valueAt(z);
    EXPECT_NEAR(left.valueAt(1).x, at.x, 1e-9);
    EXPECT_NEAR(right.valueAt(0).y, at.y, 1e-9);
    EXPECT_NEAR(left.valueAt(0.5).x, curve.valueAt(z * 0.5).x, 1e-9) << z;
    EXPECT_NEAR(right.valueAt(0.5).y, curve.valueAt(z + (1 - z) * 0.5).y, 1e-9) << z;
  }
}

TEST(BezierCurveTest, LinearSplitMatricesAndBernsteinMatrix) {
  for (double z : {0.25, 0.5, 0.8}) {
    Eigen::Matrix2d l;
    l << 1, 0, 1 - z, z;
    Eigen::Matrix2d r;
    r << 1 - z, z, 0, 1;
    EXPECT_TRUE(leftSplitCoefficients(2, z).isApprox(l, 1e-14)) << z;
    EXPECT_TRUE(rightSplitCoefficients(2, z).isApprox(r, 1e-14)) << z;
  }
  Eigen::Matrix4d m;
  m << 1, 0, 0, 0, -3, 3, 0, 0, 3, -6, 3, 0, -1, 3, -3, 1;
  EXPECT_EQ(bernsteinCoefficients(4), Eigen::MatrixXd(m));
  // The last row of M holds (-1)^(n-1-j) C(n-1, j): exact beyond the 32-bit binomial range.
  const Eigen::MatrixXd big = bernsteinCoefficients(40);
  EXPECT_EQ(big(39, 19), 68923264410.0);  // C(39, 19)
  EXPECT_EQ(big(39, 39), 1.0);
}

TEST(BezierCurveTest, RootsOfDegenerateAndStraightCurves) {
  EXPECT_THAT(straightCubic().roots(), ElementsAre(0.0));
  const BezierCurve single({{3, 4}});
  EXPECT_TRUE(single.roots().empty());
  expectPoints(single.derivative().controlPoints(), {{0, 0}});
  EXPECT_EQ(single.valueAt(0.7), (CurvePoint{3, 4}));
  EXPECT_EQ(BezierCurve().valueAt(0.3), (CurvePoint{0, 0}));
}

TEST(BezierCurveTest, RootsFindTangentialTouches) {
  // y(t) = (2t - 1)^2 / 4 touches y = 0 at t = 0.5 without crossing: a double root that a
  // plain imaginary-part filter loses.
  const BezierCurve touching({{1, 0.25}, {2, -0.25}, {3, 0.25}});
  EXPECT_THAT(touching.roots(), ElementsAre(DoubleNear(0.5, 1e-9)));
  // Cubic touching at t = 1/3 and crossing at t = 0.8: (t - 1/3)^2 (t - 0.8).
  Eigen::VectorXd c(4);
  const double a = 1.0 / 3;
  const double b = 0.8;
  c << -a * a * b, a * a + 2 * a * b, -(2 * a + b), 1;
  std::vector<double> found = unitIntervalRoots(c);
  std::sort(found.begin(), found.end());
  EXPECT_THAT(found, ElementsAre(DoubleNear(a, 1e-9), DoubleNear(b, 1e-12)));
  // A near miss by 1e-3 is not a root.
  Eigen::VectorXd miss(3);
  miss << 0.25 + 1e-3, -1, 1;
  EXPECT_TRUE(unitIntervalRoots(miss).empty());
}

TEST(BezierCurveTest, TrimPolynomialDropsOnlyTrailingTinyCoefficients) {
  Eigen::VectorXd c(5);
  c << 1e-9, 2, 1e-8, 1e-9, -1e-10;
  EXPECT_EQ(trimPolynomial(c).size(), 2);
  EXPECT_EQ(trimPolynomial(Eigen::VectorXd::Constant(3, 1e-9)).size(), 0);
}

TEST(BezierCurveTest, ReverseMirrorsParametersAndDropsCaches) {
  BezierCurve curve = exampleCubic();
  const BezierCurve original = exampleCubic();
  (void)curve.derivative();
  (void)curve.length();
  curve.reverse();
  for (double t : {0.0, 0.2, 0.5, 0.9}) {
    EXPECT_NEAR(curve.valueAt(t).x, original.valueAt(1 - t).x, 1e-12);
  }
  expectPoints(curve.derivative().controlPoints(), {{-3, 6}, {-6, 0}, {-3, -6}});
}

TEST(BezierCurveTest, CopiesStartWithoutCachesAndMovesKeepThem) {
  const BezierCurve curve = exampleCubic();
  const BezierCurve& derivative = curve.derivative();
  BezierCurve copy(curve);
  EXPECT_NE(&copy.derivative(), &derivative);
  BezierCurve moved = std::move(copy);
  const BezierCurve* before = &moved.derivative();
  BezierCurve target = straightCubic();
  target = std::move(moved);
  EXPECT_EQ(&target.derivative(), before);
}

TEST(BezierCurveTest, StraightCurveLengthHasTwoCoefficients) {
  const BezierCurve curve = straightCubic();
  EXPECT_NEAR(curve.length(), 3, 1e-12);
  for (double t : {0.0, 0.25, 0.5, 1.0}) EXPECT_NEAR(curve.length(t), 3 * t, 1e-12);
  EXPECT_NEAR(curve.parameterAtDistance(0, 1.5), 0.5, 1e-7);
  EXPECT_EQ(curve.parameterAtDistance(0, 5), 1);
  EXPECT_EQ(curve.parameterAtDistance(0.5, -2), 0);
  EXPECT_EQ(curve.parameterAtDistance(0.3, 0), 0.3);
  EXPECT_EQ(curve.parameterAtDistance(0.3, 1e-8), 0.3);
}

TEST(BezierCurveTest, LengthRangeChecks) {
  const BezierCurve curve = exampleCubic();
  EXPECT_NEAR(curve.length(0), 0, 1e-12);
  // A hair outside [0, 1] from the caller's arithmetic is the end itself.
  EXPECT_DOUBLE_EQ(curve.length(1 + 1e-12), curve.length(1));
  EXPECT_NEAR(curve.length(-1e-12), 0, 1e-12);
  for (double bad : {1.0000001, -0.5}) {
    try {
      (void)curve.length(bad);
      ADD_FAILURE() << bad;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Length can only be calculated for t within [0.0, 1.0] range.");
    }
  }
}

TEST(BezierCurveTest, DegenerateCurvesHaveZeroLengthAndFiniteParameters) {
  const BezierCurve point({{5, 5}, {5, 5}, {5, 5}, {5, 5}});
  EXPECT_EQ(point.length(), 0);
  EXPECT_EQ(point.length(0.5), 0);
  EXPECT_EQ(point.parameterAtDistance(0.5, 1), 1);
  EXPECT_EQ(point.parameterAtDistance(0.5, -1), 0);
  // Zero speed at the start (cusp-like end): the Halley step divides by zero there.
  const BezierCurve cusp({{0, 0}, {0, 0}, {1, 1}, {2, 0}});
  const double t = cusp.parameterAtDistance(0, cusp.length() / 3);
  ASSERT_TRUE(std::isfinite(t));
  EXPECT_NEAR(cusp.length(t), cusp.length() / 3, 1e-6);
}

TEST(BezierCurveTest, SymmetricCubicLengthKeepsOddCoefficients) {
  const BezierCurve curve({{0, 0}, {100, 200}, {300, 200}, {400, 0}});
  // Halves are mirror images.
  EXPECT_NEAR(curve.length(0.5) * 2, curve.length(), 1e-8);
  auto [left, right] = curve.split(0.3);
  EXPECT_NEAR(left.length() + right.length(), curve.length(), 1e-8);
  EXPECT_NEAR(curve.length(0.3), left.length(), 1e-8);
}

TEST(BezierCurveTest, HugeCoordinatesStillFinishTheLengthBuild) {
  const BezierCurve curve({{0, 0}, {1e12, 3e12}, {-2e12, 1e12}, {1e12, 0}});
  const double length = curve.length();
  EXPECT_TRUE(std::isfinite(length));
  EXPECT_GT(length, 1e12);
}

TEST(BezierCurveTest, ParameterAtDistanceWalksBothWays) {
  const BezierCurve curve({{0, 0}, {10, 40}, {60, 30}, {50, -10}});
  const double total = curve.length();
  for (double start : {0.0, 0.2, 0.7}) {
    for (double distance : {-20.0, -3.0, 4.0, 25.0}) {
      const double t = curve.parameterAtDistance(start, distance);
      const double target = curve.length(start) + distance;
      if (target <= 0) {
        EXPECT_EQ(t, 0);
      } else if (target >= total) {
        EXPECT_EQ(t, 1);
      } else {
        EXPECT_NEAR(curve.length(t), target, 1e-6) << start << " " << distance;
      }
    }
  }
}

TEST(BezierCurveTest, ProjectionCases) {
  const BezierCurve straight = straightCubic();
  EXPECT_THAT(straight.projectPoint({1, 0.05}), ElementsAre(DoubleNear(1.0 / 3, 1e-12)));
  EXPECT_THAT(straight.projectPoint({1.5, 2}), ElementsAre(DoubleNear(0.5, 1e-12)));
  const BezierCurve loop({{0, 0}, {5, 5}, {-5, 5}, {0, 0}});
  EXPECT_THAT(loop.projectPoint({0, 0}), ElementsAre(0.0, 1.0));
}

TEST(BezierCurveTest, ProjectionOntoATangentPointOfItsNormalCircle) {
  // The point is the centre of curvature at t = 0.5 of y = (2t-1)^2/4-ish parabola: the
  // distance function has a double critical point there.
  const BezierCurve parabola({{-1, 1}, {0, -1}, {1, 1}});
  const std::vector<double> t = parabola.projectPoint({0, 0});
  ASSERT_FALSE(t.empty());
  const CurvePoint p = parabola.valueAt(t[0]);
  EXPECT_NEAR(std::hypot(p.x, p.y), 0, 1e-9);
}

TEST(BezierCurveTest, IntersectionCases) {
  const BezierCurve a({{0, 0}, {2.0 / 3, 2.0 / 3}, {4.0 / 3, 4.0 / 3}, {2, 2}});
  const BezierCurve b({{0, 2}, {2.0 / 3, 4.0 / 3}, {4.0 / 3, 2.0 / 3}, {2, 0}});
  expectPoints(intersectCurves(a, b), {{1, 1}}, 1e-9);
  // Flat pieces on one line: the middle of the overlap.
  expectPoints(intersectCurves(BezierCurve({{0, 0}, {2, 0}}), BezierCurve({{1, 0}, {3, 0}})), {{1.5, 0}});
  EXPECT_TRUE(intersectCurves(BezierCurve({{0, 0}, {2, 2}}), BezierCurve({{1, 0}, {3, 2}})).empty());
}

TEST(BezierCurveTest, SelfIntersection) {
  const BezierCurve loop({{-1, 0}, {2, 2}, {-2, 2}, {1, 0}});
  expectPoints(intersectCurves(loop, loop), {{0, 6.0 / 7}}, 1e-6);
  const BezierCurve plain({{0, 0}, {1, 1}, {2, 3}, {3, 6}});
  EXPECT_TRUE(intersectCurves(plain, plain).empty());
  // Extremum exactly at an end: no sliver beyond the curve, no crossing at the end point.
  const BezierCurve endExtremum({{0, 0}, {0, 1}, {1, 2}, {3, 2}});
  EXPECT_TRUE(intersectCurves(endExtremum, endExtremum).empty());
}

TEST(BezierCurveTest, CoincidentCurvesTerminate) {
  const BezierCurve a = exampleCubic();
  const BezierCurve b = exampleCubic();
  const std::vector<CurvePoint> crossings = intersectCurves(a, b);
  for (const CurvePoint& p : crossings) {
    const std::vector<double> t = a.projectPoint(p);
    const CurvePoint q = a.valueAt(t[0]);
    EXPECT_NEAR(std::hypot(p.x - q.x, p.y - q.y), 0, 1e-6);
  }
}

// The piece of a curve between parameters s < e.
BezierCurve pieceOf(const BezierCurve& curve, double s, double e) {
  return curve.split(e).first.split(s / e).second;
}

BezierCurve inSinglePrecision(const BezierCurve& curve) {
  std::vector<CurvePoint> p = curve.controlPoints();
  for (CurvePoint& q : p) q = {static_cast<float>(q.x), static_cast<float>(q.y)};
  return BezierCurve(p);
}

TEST(BezierCurveTest, CurvesThatShareAStretchCrossAtItsMiddle) {
  // Like flat pieces on one line, a stretch two curves share is one crossing at its middle (as
  // a parameter of the first curve); loops of the shared stretch still cross themselves. The
  // search once went on through every flat piece of the stretch: tens of thousands of points
  // and tens of seconds per call.
  const BezierCurve wave({{0, 0}, {100, 200}, {300, -100}, {400, 50}});
  const BezierCurve loop({{-100, 0}, {200, 200}, {-200, 200}, {100, 0}});
  BezierCurve reversedPiece = pieceOf(wave, 0.2, 0.6);
  reversedPiece.reverse();
  const CurvePoint loopCrossing{0, 600.0 / 7};
  struct Case {
    const char* name;
    const BezierCurve& a;
    BezierCurve b;
    std::vector<CurvePoint> expected;
  };
  const Case cases[] = {
      {"tail", wave, wave.split(0.3).second, {wave.valueAt(0.65)}},
      {"reversed inner piece", wave, reversedPiece, {wave.valueAt(0.4)}},
      {"copy", wave, BezierCurve(wave), {wave.valueAt(0.5)}},
      {"single-precision tail", wave, inSinglePrecision(wave.split(0.3).second), {wave.valueAt(0.65)}},
      // The part of the first before the shared stretch crosses the part of the second after it.
      {"overlapping ends", pieceOf(loop, 0, 0.6), pieceOf(loop, 0.4, 1), {loop.valueAt(0.5), loopCrossing}},
      {"loop copy", loop, BezierCurve(loop), {loop.valueAt(0.5), loopCrossing}},
      {"loop tail", loop, loop.split(0.1).second, {loop.valueAt(0.55), loopCrossing}},
      // On one line, turning back and forth within [0, 100]: the middle of what both cover.
      {"folded line",
       BezierCurve({{0, 0}, {200, 0}, {-100, 0}, {100, 0}}),
       BezierCurve({{40, 0}, {60, 0}, {250, 0}, {300, 0}}),
       {{70, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPoints(intersectCurves(c.a, c.b), c.expected, 1e-3);
  }
}

TEST(BezierCurveTest, DegenerateCurvesFinish) {
  const BezierCurve point({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  const BezierCurve through({{0, 0}, {1, 1}, {1, 1}, {2, 2}});
  const BezierCurve folded({{0, 0}, {2, 0}, {-1, 0}, {1, 0}});  // retraces itself on a line
  const BezierCurve cusp({{0, 0}, {2, 2}, {0, 2}, {2, 0}});
  const BezierCurve* curves[] = {&point, &through, &folded, &cusp};
  for (const BezierCurve* a : curves) {
    for (const BezierCurve* b : curves) {
      for (const CurvePoint& p : intersectCurves(*a, *b)) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      }
    }
    EXPECT_TRUE(std::isfinite(a->length()));
    EXPECT_FALSE(a->projectPoint({0.5, 0.5}).empty());
  }
  // The point lies on the other curve: one crossing there.
  const std::vector<CurvePoint> onCurve = intersectCurves(point, through);
  ASSERT_EQ(onCurve.size(), 1u);
  EXPECT_NEAR(onCurve[0].x, 1, 1e-6);
}

TEST(BezierCurveTest, NonFiniteInputGivesNoCrossing) {
  const BezierCurve bad({{0, 0}, {NAN, 1}, {2, 2}, {3, 0}});
  EXPECT_TRUE(intersectCurves(bad, exampleCubic()).empty());
  EXPECT_FALSE(bad.projectPoint({1, 1}).empty());
}

TEST(BezierCurveTest, TablesAndCurvesAreUsableFromWorkers) {
  std::vector<std::thread> workers;
  std::vector<double> lengths(8);
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([w, &lengths] {
      // Degrees are shared between workers so that table fills race.
      const uint32_t n = 5 + static_cast<uint32_t>(w % 3);
      std::vector<CurvePoint> points;
      for (uint32_t i = 0; i < n; ++i) points.push_back({double(i), double((i * 7) % 5)});
      BezierCurve curve(points);
      for (int i = 0; i < 50; ++i) (void)curve.split(0.5);
      lengths[static_cast<size_t>(w)] = curve.length();
    });
  }
  for (std::thread& t : workers) t.join();
  for (int w = 3; w < 8; ++w)
    EXPECT_DOUBLE_EQ(lengths[static_cast<size_t>(w)], lengths[static_cast<size_t>(w - 3)]);
}

}  // namespace
}  // namespace geometry
