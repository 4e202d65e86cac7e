// Crossings of two Bezier curves, or of one curve with itself, by recursive subdivision of the
// control polygons until the pieces are flat enough to intersect as chords.
#include <algorithm>
#include <cmath>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"

namespace geometry {
namespace {

constexpr double kFlatness = 1.4210854715202004e-14;  // 2^-46, a squared distance
constexpr double kEpsilon = 1.1920928955078125e-7;     // 2^-23
constexpr double kExtremumGap = 5.9604644775390625e-8;  // 2^-24, in the piece's parameter
// Curves that run along each other (the same curve given twice, overlapping segments) stay
// within each other's boxes at every depth, so the pair count grows without bound; the search
// stops after this many pairs with the crossings found so far.
constexpr size_t kMaxPairs = size_t{1} << 20;

struct Box {
  double minX, minY, maxX, maxY;
};

Box boxOf(const Eigen::MatrixX2d& p) {
  return {p.col(0).minCoeff(), p.col(1).minCoeff(), p.col(0).maxCoeff(), p.col(1).maxCoeff()};
}

double squaredDistanceToChord(const Eigen::RowVector2d& q, const Eigen::RowVector2d& a,
                              const Eigen::RowVector2d& b) {
  const Eigen::RowVector2d e = b - a;
  const double t = (q - a).dot(e) / e.squaredNorm();
  if (t < 0) return (q - a).squaredNorm();
  if (t > 1) return (q - b).squaredNorm();
  return (q - (a + t * e)).squaredNorm();
}

bool isFlat(const Eigen::MatrixX2d& p) {
  const Eigen::Index n = p.rows();
  if (n <= 2) return true;
  const Eigen::RowVector2d first = p.row(0);
  const Eigen::RowVector2d last = p.row(n - 1);
  const bool hasChord = (last - first).squaredNorm() > 0;
  double w = 0;
  for (Eigen::Index i = 1; i + 1 < n; ++i) {
    const Eigen::RowVector2d q = p.row(i);
    w = std::max(w, hasChord ? squaredDistanceToChord(q, first, last) : (q - first).squaredNorm());
  }
  return w < kFlatness;
}

double cross(const Eigen::RowVector2d& q, const Eigen::RowVector2d& r) {
  return q.x() * r.y() - q.y() * r.x();
}

// The crossing of the chords of two flat pieces, if any.
bool chordCrossing(const Eigen::MatrixX2d& a, const Eigen::MatrixX2d& b, CurvePoint& out) {
  const Eigen::RowVector2d aFirst = a.row(0);
  const Eigen::RowVector2d aLast = a.row(a.rows() - 1);
  const Eigen::RowVector2d bFirst = b.row(0);
  const Eigen::RowVector2d bLast = b.row(b.rows() - 1);
  const Eigen::RowVector2d i = aLast - aFirst;
  const Eigen::RowVector2d j = bLast - bFirst;
  const Eigen::RowVector2d w = bFirst - aFirst;
  const double t = cross(i, j);
  if (std::abs(t) > kEpsilon) {
    const double sA = cross(w, j) / t;
    const double sB = cross(w, i) / t;
    if (sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1) {
      const Eigen::RowVector2d p = aFirst + sA * i;
      out = {p.x(), p.y()};
      return true;
    }
    return false;
  }
  const double iLength = i.squaredNorm();
  if (std::abs(cross(w, j)) < kEpsilon && iLength > 0) {
    const double p0 = w.dot(i) / iLength;
    const double p1 = (bLast - aFirst).dot(i) / iLength;
    const double hi = std::min(std::max(p0, p1), 1.0);
    const double lo = std::max(std::min(p0, p1), 0.0);
    if (hi >= lo) {
      const Eigen::RowVector2d p = aFirst + ((lo + hi) / 2) * i;
      out = {p.x(), p.y()};
      return true;
    }
  }
  return false;
}

void addCrossing(std::vector<CurvePoint>& result, const CurvePoint& p) {
  for (const CurvePoint& q : result) {
    if (std::hypot(q.x - p.x, q.y - p.y) < kEpsilon) return;
  }
  result.push_back(p);
}

using Pair = std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d>;

// Cuts the curve at every interior extremum of x or y, leaving a gap of 2^-24 (in the
// parameter of the piece being cut) on either side, so that no piece turns back on itself and
// only non-neighbouring pieces can cross.
std::vector<Eigen::MatrixX2d> monotonePieces(const BezierCurve& curve) {
  std::vector<double> extrema = curve.derivative().roots();
  std::sort(extrema.begin(), extrema.end());
  std::vector<Eigen::MatrixX2d> pieces{curve.controlMatrix()};
  const uint32_t n = curve.pointCount();
  for (size_t k = 0; k < extrema.size(); ++k) {
    const double e = extrema[k];
    // Extrema at an end of the remaining piece (and repeats, which land at 0 once rescaled)
    // need no cut: cutting there would add an extrapolated sliver outside the curve.
    if (!(e - kExtremumGap > 0 && e + kExtremumGap < 1)) continue;
    const Eigen::MatrixX2d q = pieces.back();
    pieces.pop_back();
    pieces.emplace_back(leftSplitCoefficients(n, e - kExtremumGap) * q);
    pieces.emplace_back(rightSplitCoefficients(n, e + kExtremumGap) * q);
    for (size_t later = k + 1; later < extrema.size(); ++later) {
      extrema[later] = (extrema[later] - e) / (1 - e);
    }
  }
  return pieces;
}

}  // namespace

std::vector<CurvePoint> intersectCurves(const BezierCurve& a, const BezierCurve& b) {
  std::vector<CurvePoint> result;
  if (a.pointCount() == 0 || b.pointCount() == 0) return result;
  if (!a.controlMatrix().allFinite() || !b.controlMatrix().allFinite()) return result;
  std::vector<Pair> stack;
  if (&a == &b) {
    const std::vector<Eigen::MatrixX2d> pieces = monotonePieces(a);
    for (size_t i = 0; i < pieces.size(); ++i) {
      for (size_t j = i + 1; j < pieces.size(); ++j) stack.emplace_back(pieces[i], pieces[j]);
    }
  } else {
    stack.emplace_back(a.controlMatrix(), b.controlMatrix());
  }

  const uint32_t na = a.pointCount();
  const uint32_t nb = b.pointCount();
  const Eigen::MatrixXd& leftA = detail::leftHalfTable(na);
  const Eigen::MatrixXd& rightA = detail::rightHalfTable(na);
  const Eigen::MatrixXd& leftB = detail::leftHalfTable(nb);
  const Eigen::MatrixXd& rightB = detail::rightHalfTable(nb);

  for (size_t examined = 0; !stack.empty() && examined < kMaxPairs; ++examined) {
    Pair pair = std::move(stack.back());
    stack.pop_back();
    const Eigen::MatrixX2d& pa = pair.first;
    const Eigen::MatrixX2d& pb = pair.second;
    const Box ba = boxOf(pa);
    const Box bb = boxOf(pb);
    if (ba.minX > bb.maxX || ba.minY > bb.maxY || ba.maxX < bb.minX || ba.maxY < bb.minY) {
      continue;
    }
    if (isFlat(pa) && isFlat(pb)) {
      CurvePoint p;
      if (chordCrossing(pa, pb, p)) addCrossing(result, p);
      continue;
    }
    auto tiny = [](const Box& box) {
      const double dx = box.maxX - box.minX;
      const double dy = box.maxY - box.minY;
      return dx * dx + dy * dy < kFlatness;
    };
    if (tiny(ba)) {
      addCrossing(result, {(ba.minX + ba.maxX) / 2, (ba.minY + ba.maxY) / 2});
      continue;
    }
    if (tiny(bb)) {
      addCrossing(result, {(bb.minX + bb.maxX) / 2, (bb.minY + bb.maxY) / 2});
      continue;
    }
    Eigen::MatrixX2d aLeft = leftA * pa;
    Eigen::MatrixX2d aRight = rightA * pa;
    Eigen::MatrixX2d bLeft = leftB * pb;
    Eigen::MatrixX2d bRight = rightB * pb;
    stack.emplace_back(aRight, bRight);
    stack.emplace_back(aLeft, bRight);
    stack.emplace_back(std::move(aRight), bLeft);
    stack.emplace_back(std::move(aLeft), std::move(bLeft));
  }
  return result;
}

}  // namespace geometry
