#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/src/bezier_curve.h"
#include "vector/src/curve_piece.h"
#include "vector/src/segment_geometry.h"
#include "vexa/src/core/point.h"

namespace geometry {

// Curve operations on vector-network segments. Segments are single precision, curves double;
// a point crosses between them by rounding each coordinate to the nearest representable value.

// A cubic: start, control1, control2, end; a straight segment gets its inner points at the
// thirds.
BezierCurve curveFromSegment(const vector::SegmentGeometry& segment);
// A curved segment from the first four control points; a curve of fewer gives the default
// segment.
vector::SegmentGeometry segmentFromCurve(const BezierCurve& curve);
vector::CurvePiece toCurvePiece(const vector::SegmentGeometry& segment);
// Control coordinates within 0.01 of zero become zero.
BezierCurve snapNearZero(const BezierCurve& curve);

// The pieces between consecutive parameters, in parameter order. Parameters are clamped to
// [0, 1] (NaN ones dropped), sorted, and those less than 1e-6 above the previous one ignored.
std::vector<vector::SegmentGeometry> splitCurveAtParameters(const BezierCurve& curve,
                                                            const std::vector<double>& parameters);
// Splits at the parameters nearest to each point; no points gives the segment itself.
std::vector<vector::SegmentGeometry> splitSegmentAtPoints(const vector::SegmentGeometry& segment,
                                                          const std::vector<vexa::Point>& points);
// One cubic fitted (least squares over intervals + 1 samples) to first followed by second,
// keeping the outer ends and end directions. Segments that do not meet give a curved segment
// with all coordinates zero.
vector::SegmentGeometry mergeSegments(const vector::SegmentGeometry& first,
                                      const vector::SegmentGeometry& second, uint64_t intervals);
// Moves the control points so that the curve point nearest to grab moves to target. A grab
// that projects onto an end of the segment leaves the segment unchanged.
vector::SegmentGeometry bendSegment(const vector::SegmentGeometry& segment, const vexa::Point& grab,
                                    const vexa::Point& target);
// Crossings of two lines (start, end) in double precision, in the order of the first line;
// collinear overlaps give the two ends of the overlap.
std::vector<vexa::Point> intersectStraightSegments(const std::array<vexa::Point, 2>& a,
                                                   const std::array<vexa::Point, 2>& b);
// Crossings of two segments, or the self-crossings of a segment given twice.
std::vector<vexa::Point> intersectSegments(const vector::SegmentGeometry& a,
                                           const vector::SegmentGeometry& b);
// (from, to) along the segment's direction where it leaves its start or arrives at its end.
std::pair<vexa::Point, vexa::Point> segmentEndDirection(const vector::SegmentGeometry& segment, bool atStart);

}  // namespace geometry
