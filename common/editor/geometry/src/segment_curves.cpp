#include "geometry/src/segment_curves.h"

#include <Eigen/QR>
#include <algorithm>
#include <cmath>

#include "layout/src/widen_line.h"
#include "pathgeom/intersections.h"

namespace geometry {
namespace {

constexpr float kEpsilonF = 1.1920928955078125e-7f;  // 2^-23
constexpr double kEpsilon = 1.1920928955078125e-7;
constexpr double kSnap = 0.009999999776482582;  // 0.01f widened
constexpr double kSameParameter = 1e-6;
constexpr float kSamePoint = 0.01f;

vexa::Point narrow(const CurvePoint& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}
vexa::Point narrow(const Eigen::RowVector2d& p) {
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}
CurvePoint widen(const vexa::Point& p) {
  return {p.x, p.y};
}

bool nearlyEqual(float a, float b) {
  return std::abs(a - b) <= kEpsilonF;
}
bool nearlyEqual(const vexa::Point& a, const vexa::Point& b) {
  return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y);
}
bool nearlyEqual(const vector::SegmentGeometry& a, const vector::SegmentGeometry& b) {
  return a.isCurve == b.isCurve && nearlyEqual(a.start, b.start) && nearlyEqual(a.end, b.end) &&
         nearlyEqual(a.control1, b.control1) && nearlyEqual(a.control2, b.control2);
}

float squaredLength(const vexa::Point& v) {
  return v.x * v.x + v.y * v.y;
}

}  // namespace

BezierCurve curveFromSegment(const vector::SegmentGeometry& s) {
  if (s.isCurve) return BezierCurve({widen(s.start), widen(s.control1), widen(s.control2), widen(s.end)});
  const float dx = s.end.x - s.start.x;
  const float dy = s.end.y - s.start.y;
  const vexa::Point first{s.start.x + dx / 3, s.start.y + dy / 3};
  const vexa::Point second{s.start.x + (dx + dx) / 3, s.start.y + (dy + dy) / 3};
  return BezierCurve({widen(s.start), widen(first), widen(second), widen(s.end)});
}

vector::SegmentGeometry segmentFromCurve(const BezierCurve& curve) {
  if (curve.pointCount() < 4) return {};
  const Eigen::MatrixX2d& p = curve.controlMatrix();
  vector::SegmentGeometry s;
  s.start = narrow(Eigen::RowVector2d(p.row(0)));
  s.control1 = narrow(Eigen::RowVector2d(p.row(1)));
  s.control2 = narrow(Eigen::RowVector2d(p.row(2)));
  s.end = narrow(Eigen::RowVector2d(p.row(3)));
  s.isCurve = true;
  return s;
}

vector::CurvePiece toCurvePiece(const vector::SegmentGeometry& s) {
  if (!s.isCurve) return vector::CurvePiece(s.start, s.end);
  return vector::CurvePiece(s.start, s.control1, s.control2, s.end);
}

BezierCurve snapNearZero(const BezierCurve& curve) {
  Eigen::MatrixX2d p = curve.controlMatrix();
  p = p.unaryExpr([](double c) { return std::abs(c) <= kSnap ? 0.0 : c; });
  return BezierCurve(std::move(p));
}

std::vector<vector::SegmentGeometry> splitCurveAtParameters(const BezierCurve& curve,
                                                            const std::vector<double>& parameters) {
  std::vector<double> ts;
  for (double t : parameters) {
    if (!std::isnan(t)) ts.push_back(std::clamp(t, 0.0, 1.0));
  }
  std::sort(ts.begin(), ts.end());
  std::vector<double> kept;
  for (double t : ts) {
    if (kept.empty() || !(t - kept.back() < kSameParameter)) kept.push_back(t);
  }
  kept.push_back(1.0);

  std::vector<vector::SegmentGeometry> pieces;
  double a = 0;
  for (double b : kept) {
    if (b - a > 0) {
      BezierCurve piece(curve);
      if (a > 0) piece = piece.split(a).second;
      if (b < 1) piece = piece.split((b - a) / (1 - a)).first;
      pieces.push_back(segmentFromCurve(snapNearZero(piece)));
    }
    a = b;
  }
  return pieces;
}

std::vector<vector::SegmentGeometry> splitSegmentAtPoints(const vector::SegmentGeometry& segment,
                                                          const std::vector<vexa::Point>& points) {
  if (points.empty()) return {segment};
  const BezierCurve curve = curveFromSegment(segment);
  std::vector<double> parameters;
  for (const vexa::Point& p : points) {
    for (double t : curve.projectPoint(widen(p))) parameters.push_back(t);
  }
  return splitCurveAtParameters(curve, parameters);
}

vector::SegmentGeometry mergeSegments(const vector::SegmentGeometry& first,
                                      const vector::SegmentGeometry& second, uint64_t intervals) {
  const BezierCurve q = curveFromSegment(first);
  const BezierCurve r = curveFromSegment(second);
  const Eigen::MatrixX2d& qp = q.controlMatrix();
  const Eigen::MatrixX2d& rp = r.controlMatrix();
  const Eigen::RowVector2d q0 = qp.row(0), q1 = qp.row(1), q2 = qp.row(2), q3 = qp.row(3);
  const Eigen::RowVector2d r0 = rp.row(0), r1 = rp.row(1), r2 = rp.row(2), r3 = rp.row(3);

  // Relative test: a shared point at the origin must match exactly.
  if ((r0 - q3).squaredNorm() > 1e-24 * std::min(q3.squaredNorm(), r0.squaredNorm())) {
    vector::SegmentGeometry zero;
    zero.isCurve = true;
    return zero;
  }
  const Eigen::RowVector2d s = q0;
  const Eigen::RowVector2d f = r3;
  const Eigen::RowVector2d t1 =
      (q1 - q0).norm() < kEpsilon ? Eigen::RowVector2d(q2 - q0) : Eigen::RowVector2d(q1 - q0);
  const Eigen::RowVector2d t2 =
      (r2 - r3).norm() < kEpsilon ? Eigen::RowVector2d(r1 - r3) : Eigen::RowVector2d(r2 - r3);

  const double l1 = q.length();
  const double l2 = r.length();
  // Zero total length: every sample is the same point, so any split of the samples will do.
  const double e = (l1 + l2) > 0 ? l1 / (l1 + l2) : 0.5;
  const uint64_t count = std::max<uint64_t>(intervals, 1);

  double uu = 0, uv = 0, vv = 0, ug = 0, vg = 0;
  for (uint64_t i = 0; i <= count; ++i) {
    const double fr = static_cast<double>(i) / static_cast<double>(count);
    CurvePoint target;
    if (e >= fr) {
      target = q.valueAt(e > 0 ? fr / e : 0.0);
    } else {
      target = r.valueAt((fr - e) / (1 - e));
    }
    const double w = 1 - fr;
    const double b0 = w * w * w, b1 = 3 * w * w * fr, b2 = 3 * w * fr * fr, b3 = fr * fr * fr;
    const Eigen::RowVector2d g = Eigen::RowVector2d(target.x, target.y) - (b0 + b1) * s - (b2 + b3) * f;
    const Eigen::RowVector2d u = b1 * t1;
    const Eigen::RowVector2d v = b2 * t2;
    uu += u.dot(u);
    uv += u.dot(v);
    vv += v.dot(v);
    ug += u.dot(g);
    vg += v.dot(g);
  }
  Eigen::Matrix2d m;
  m << uu, uv, uv, vv;
  const Eigen::Vector2d alpha = m.colPivHouseholderQr().solve(Eigen::Vector2d(ug, vg));
  const Eigen::RowVector2d c1 = s + alpha[0] * t1;
  const Eigen::RowVector2d c2 = f + alpha[1] * t2;
  Eigen::MatrixX2d merged(4, 2);
  merged << s, c1, c2, f;
  return segmentFromCurve(BezierCurve(std::move(merged)));
}

vector::SegmentGeometry bendSegment(const vector::SegmentGeometry& segment, const vexa::Point& grab,
                                    const vexa::Point& target) {
  const BezierCurve curve = curveFromSegment(segment);
  const double t = curve.projectPoint(widen(grab)).front();
  const vexa::Point delta = target - grab;
  const double h = ((1 - t) * (1 - t) + t * t) * 3 * t * (1 - t);
  // At the ends h is 0: the end points do not move, so no bend can move the grabbed point.
  if (!(h > 0) || !std::isfinite(h)) return segment;
  Eigen::MatrixX2d p = curve.controlMatrix();
  const Eigen::RowVector2d d(delta.x, delta.y);
  p.row(1) += d * (1 - t) / h;
  p.row(2) += d * t / h;
  return segmentFromCurve(BezierCurve(std::move(p)));
}

std::vector<vexa::Point> intersectStraightSegments(const std::array<vexa::Point, 2>& a,
                                                   const std::array<vexa::Point, 2>& b) {
  const WideLine la = widenLine(a[0], a[1]);
  const WideLine lb = widenLine(b[0], b[1]);
  const pathgeom::DPoint lineA[2] = {{la.start.x, la.start.y}, {la.end.x, la.end.y}};
  const pathgeom::DPoint lineB[2] = {{lb.start.x, lb.start.y}, {lb.end.x, lb.end.y}};
  pathgeom::Intersections found;
  const int count = pathgeom::intersectLines(lineA, lineB, &found);
  std::vector<vexa::Point> result;
  for (int i = 0; i < count; ++i) {
    result.push_back({static_cast<float>(found.pt[i].x), static_cast<float>(found.pt[i].y)});
  }
  return result;
}

std::vector<vexa::Point> intersectSegments(const vector::SegmentGeometry& a,
                                           const vector::SegmentGeometry& b) {
  const BezierCurve curveA = curveFromSegment(a);
  std::vector<CurvePoint> crossings;
  if (nearlyEqual(a, b)) {
    crossings = intersectCurves(curveA, curveA);
  } else {
    crossings = intersectCurves(curveA, curveFromSegment(b));
  }
  std::vector<vexa::Point> result;
  for (const CurvePoint& c : crossings) {
    const vexa::Point p = narrow(c);
    if (!result.empty() && std::abs(p.x - result.back().x) <= kSamePoint &&
        std::abs(p.y - result.back().y) <= kSamePoint) {
      continue;
    }
    result.push_back(p);
  }
  return result;
}

std::pair<vexa::Point, vexa::Point> segmentEndDirection(const vector::SegmentGeometry& s, bool atStart) {
  if (!s.isCurve) return {s.start, s.end};
  const float limit = squaredLength(s.end - s.start) * 0.01f * 0.01f;
  if (atStart) {
    if (squaredLength(s.start - s.control1) > limit) return {s.start, s.control1};
    if (squaredLength(s.start - s.control2) > limit) return {s.start, s.control2};
    return {s.start, s.end};
  }
  if (squaredLength(s.control2 - s.end) > limit) return {s.control2, s.end};
  if (squaredLength(s.control1 - s.end) > limit) return {s.control1, s.end};
  return {s.start, s.end};
}

}  // namespace geometry
