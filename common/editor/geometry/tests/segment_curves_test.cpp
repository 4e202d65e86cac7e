#include "geometry/src/segment_curves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry {
namespace {

vector::SegmentGeometry straight(vexa::Point start, vexa::Point end) {
  return {start, end, start, end, false};
}

vector::SegmentGeometry curved(vexa::Point start, vexa::Point c1, vexa::Point c2, vexa::Point end) {
  return {start, end, c1, c2, true};
}

void expectSegment(const vector::SegmentGeometry& s, vexa::Point start, vexa::Point c1, vexa::Point c2,
                   vexa::Point end, float tolerance = 1e-5f) {
  EXPECT_TRUE(s.isCurve);
  const vexa::Point actual[4] = {s.start, s.control1, s.control2, s.end};
  const vexa::Point expected[4] = {start, c1, c2, end};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "point " << i;
  }
}

const vector::SegmentGeometry kExample = curved({0, 0}, {1, 2}, {3, 2}, {4, 0});

TEST(SegmentCurvesTest, ConversionsBothWays) {
  const BezierCurve line = curveFromSegment(straight({0, 0}, {3, 0}));
  ASSERT_EQ(line.pointCount(), 4u);
  EXPECT_EQ(line.controlPoints()[1], (CurvePoint{1, 0}));
  EXPECT_EQ(line.controlPoints()[2], (CurvePoint{2, 0}));
  EXPECT_EQ(segmentFromCurve(curveFromSegment(kExample)), kExample);
  const vector::SegmentGeometry odd = curved({0.1f, 0.2f}, {1.3f, -7.7f}, {1e6f, 3}, {-2, 1e-3f});
  EXPECT_EQ(segmentFromCurve(curveFromSegment(odd)), odd);
  EXPECT_EQ(toCurvePiece(straight({1, 2}, {3, 4})).kind(), vector::CurveKind::kStraight);
  EXPECT_EQ(toCurvePiece(kExample).kind(), vector::CurveKind::kCubic);
  EXPECT_EQ(toCurvePiece(kExample).points()[2], (vexa::Point{3, 2}));
}

TEST(SegmentCurvesTest, SplitAtParametersSortsAndDropsNearDuplicates) {
  const std::vector<vector::SegmentGeometry> pieces =
      splitCurveAtParameters(curveFromSegment(kExample), {0.5, 0.5000001, 0});
  ASSERT_EQ(pieces.size(), 2u);
  expectSegment(pieces[0], {0, 0}, {0.5f, 1}, {1.25f, 1.5f}, {2, 1.5f});
  expectSegment(pieces[1], {2, 1.5f}, {2.75f, 1.5f}, {3.5f, 1}, {4, 0});
  // Out-of-range and NaN parameters neither extrapolate nor add pieces.
  EXPECT_EQ(splitCurveAtParameters(curveFromSegment(kExample), {-0.5, NAN, 1.5}).size(), 1u);
  const std::vector<vector::SegmentGeometry> three =
      splitCurveAtParameters(curveFromSegment(kExample), {0.75, 0.25});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NEAR(three[1].end.x, curveFromSegment(kExample).valueAt(0.75).x, 1e-5);
}

TEST(SegmentCurvesTest, SplitPiecesSnapTinyCoordinates) {
  const vector::SegmentGeometry s = curved({0.004f, 5}, {0.011f, 6}, {1, 7}, {2, 8});
  const std::vector<vector::SegmentGeometry> pieces = splitCurveAtParameters(curveFromSegment(s), {});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].start.x, 0);
  EXPECT_FLOAT_EQ(pieces[0].control1.x, 0.011f);
}

TEST(SegmentCurvesTest, SplitAtPoints) {
  const vector::SegmentGeometry line = straight({0, 0}, {3, 0});
  const std::vector<vector::SegmentGeometry> none = splitSegmentAtPoints(line, {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], line);
  const std::vector<vector::SegmentGeometry> pieces = splitSegmentAtPoints(kExample, {{2, 1.5f}});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces[0].end.x, 2, 1e-5);
  EXPECT_NEAR(pieces[0].end.y, 1.5, 1e-5);
}

TEST(SegmentCurvesTest, MergeRestoresTheSplitCurve) {
  const std::vector<vector::SegmentGeometry> halves =
      splitCurveAtParameters(curveFromSegment(kExample), {0.5});
  ASSERT_EQ(halves.size(), 2u);
  expectSegment(mergeSegments(halves[0], halves[1], 100), {0, 0}, {1, 2}, {3, 2}, {4, 0}, 1e-4f);
  // Uneven split: samples are shared out by length, not by the original parameter, so the fit
  // differs from the original cubic but follows its shape closely.
  const std::vector<vector::SegmentGeometry> uneven =
      splitCurveAtParameters(curveFromSegment(kExample), {0.2});
  const BezierCurve merged = curveFromSegment(mergeSegments(uneven[0], uneven[1], 100));
  const BezierCurve original = curveFromSegment(kExample);
  double worst = 0;
  for (int i = 0; i <= 50; ++i) {
    const CurvePoint p = merged.valueAt(i / 50.0);
    const CurvePoint q = original.valueAt(original.projectPoint(p).front());
    worst = std::max(worst, std::hypot(p.x - q.x, p.y - q.y));
  }
  EXPECT_LT(worst, 0.05);
}

TEST(SegmentCurvesTest, MergeOfSegmentsThatDoNotMeetOrHaveNoLength) {
  const vector::SegmentGeometry zero = mergeSegments(straight({0, 0}, {1, 0}), straight({2, 0}, {3, 0}), 100);
  expectSegment(zero, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0);
  // Points: zero total length and zero intervals must not divide by zero.
  const vector::SegmentGeometry point = straight({5, 5}, {5, 5});
  const vector::SegmentGeometry merged = mergeSegments(point, point, 0);
  EXPECT_TRUE(std::isfinite(merged.control1.x) && std::isfinite(merged.control2.y));
  EXPECT_EQ(merged.start, (vexa::Point{5, 5}));
  // A zero-length first segment: its whole weight goes to the second.
  const vector::SegmentGeometry merged2 = mergeSegments(point, straight({5, 5}, {8, 5}), 10);
  EXPECT_TRUE(std::isfinite(merged2.control1.x));
  EXPECT_EQ(merged2.end, (vexa::Point{8, 5}));
}

TEST(SegmentCurvesTest, BendMovesTheGrabbedPointExactly) {
  const vector::SegmentGeometry bent = bendSegment(straight({0, 0}, {3, 0}), {1.5f, 0}, {1.5f, 1});
  expectSegment(bent, {0, 0}, {1, 4.0f / 3}, {2, 4.0f / 3}, {3, 0});
  const CurvePoint mid = curveFromSegment(bent).valueAt(0.5);
  EXPECT_NEAR(mid.y, 1, 1e-6);
  // A grab at an end cannot move: the segment comes back unchanged.
  EXPECT_EQ(bendSegment(kExample, {0, 0}, {5, 5}), kExample);
  EXPECT_EQ(bendSegment(kExample, {4, 0}, {5, 5}), kExample);
}

TEST(SegmentCurvesTest, StraightLineIntersections) {
  struct Case {
    std::array<vexa::Point, 2> a, b;
    std::vector<vexa::Point> expected;
  };
  const Case cases[] = {
      {{{{0, 0}, {2, 2}}}, {{{0, 2}, {2, 0}}}, {{1, 1}}},
      {{{{0, 0}, {2, 0}}}, {{{1, 0}, {3, 0}}}, {{1, 0}, {2, 0}}},  // overlap: its two ends
      {{{{0, 0}, {2, 2}}}, {{{1, 0}, {3, 2}}}, {}},                // parallel
      {{{{0, 0}, {1, 0}}}, {{{2, -1}, {2, 1}}}, {}},               // beyond the end
      {{{{0, 0}, {2, 0}}}, {{{2, 0}, {2, 5}}}, {{2, 0}}},          // touching ends
      {{{{1, 0}, {1, 0}}}, {{{0, 0}, {2, 0}}}, {{1, 0}}},          // a point on the other line
      {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}, {{1, 0}}},          // collinear, one shared end
  };
  for (const Case& c : cases) {
    const std::vector<vexa::Point> found = intersectStraightSegments(c.a, c.b);
    ASSERT_EQ(found.size(), c.expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].x, c.expected[i].x, 1e-6);
      EXPECT_NEAR(found[i].y, c.expected[i].y, 1e-6);
    }
  }
}

TEST(SegmentCurvesTest, SegmentIntersections) {
  const std::vector<vexa::Point> cross =
      intersectSegments(straight({0, 0}, {2, 2}), straight({0, 2}, {2, 0}));
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_NEAR(cross[0].x, 1, 1e-6);
  EXPECT_NEAR(cross[0].y, 1, 1e-6);
  // The same segment twice: its self-crossing.
  const vector::SegmentGeometry loop = curved({-1, 0}, {2, 2}, {-2, 2}, {1, 0});
  const std::vector<vexa::Point> self = intersectSegments(loop, loop);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_NEAR(self[0].y, 6.0 / 7, 1e-6);
  // A straight segment touching the top of an arch: one point, not a run of near-duplicates.
  const std::vector<vexa::Point> touch = intersectSegments(kExample, straight({0, 1.5f}, {4, 1.5f}));
  ASSERT_EQ(touch.size(), 1u);
  EXPECT_NEAR(touch[0].x, 2, 1e-2);
}

TEST(SegmentCurvesTest, EndDirections) {
  const vector::SegmentGeometry line = straight({0, 0}, {3, 0});
  EXPECT_EQ(segmentEndDirection(line, true), std::make_pair(line.start, line.end));
  EXPECT_EQ(segmentEndDirection(line, false), std::make_pair(line.start, line.end));
  const vector::SegmentGeometry noFirst = curved({0, 0}, {0, 0}, {3, 2}, {4, 0});
  EXPECT_EQ(segmentEndDirection(noFirst, true), std::make_pair(vexa::Point{0, 0}, vexa::Point{3, 2}));
  EXPECT_EQ(segmentEndDirection(kExample, false), std::make_pair(vexa::Point{3, 2}, vexa::Point{4, 0}));
  const vector::SegmentGeometry flat = curved({0, 0}, {0, 0}, {4, 0}, {4, 0});
  EXPECT_EQ(segmentEndDirection(flat, false), std::make_pair(vexa::Point{0, 0}, vexa::Point{4, 0}));
}

}  // namespace
}  // namespace geometry
