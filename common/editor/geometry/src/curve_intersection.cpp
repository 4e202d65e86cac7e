// Crossings of two Bezier curves, or of one curve with itself, by recursive subdivision of the
// control polygons until the pieces are flat enough to intersect as chords.
#include <algorithm>
#include <cmath>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"

namespace geometry {
namespace {

constexpr double kFlatness = 1.4210854715202004e-14;  // 2^-46, a squared distance
constexpr double kEpsilon = 1.1920928955078125e-7;    // 2^-23
// Chords of flat pieces stray at most sqrt(kFlatness) from their curves: chords this close
// may belong to curves that touch.
constexpr double kTouchDistance = 2 * 1.1920928955078125e-7 + kEpsilon;
// In chord lengths: touch candidates this close belong to one tangency.
constexpr double kTouchMerge = 4;
constexpr double kExtremumGap = 5.9604644775390625e-8;  // 2^-24, in the piece's parameter
// Curves that run along each other (the same curve given twice, overlapping segments) stay
// within each other's boxes at every depth, so the pair count grows without bound; the search
// stops after this many pairs with the crossings found so far.
constexpr size_t kMaxPairs = size_t{1} << 20;

struct Box {
  double minX, minY, maxX, maxY;
};

template <typename M>
Box boxOf(const M& p) {
  Box box{p(0, 0), p(0, 1), p(0, 0), p(0, 1)};
  for (Eigen::Index i = 1; i < p.rows(); ++i) {
    box.minX = std::min(box.minX, p(i, 0));
    box.maxX = std::max(box.maxX, p(i, 0));
    box.minY = std::min(box.minY, p(i, 1));
    box.maxY = std::max(box.maxY, p(i, 1));
  }
  return box;
}

double squaredDistanceToChord(const Eigen::RowVector2d& q, const Eigen::RowVector2d& a,
                              const Eigen::RowVector2d& b) {
  const Eigen::RowVector2d e = b - a;
  const double t = (q - a).dot(e) / e.squaredNorm();
  if (t < 0) return (q - a).squaredNorm();
  if (t > 1) return (q - b).squaredNorm();
  return (q - (a + t * e)).squaredNorm();
}

template <typename M>
bool isFlat(const M& p) {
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

struct Crossing {
  CurvePoint point;
  // Set for chords that run along each other or touch (a tangency): the longer chord's length.
  double touchRadius = 0;
  double gap = 0;  // distance between the chords of a touch
};

// The crossing of the chords of two flat pieces, if any.
template <typename M>
bool chordCrossing(const M& a, const M& b, Crossing& out) {
  const Eigen::RowVector2d aFirst = a.row(0);
  const Eigen::RowVector2d aLast = a.row(a.rows() - 1);
  const Eigen::RowVector2d bFirst = b.row(0);
  const Eigen::RowVector2d bLast = b.row(b.rows() - 1);
  const Eigen::RowVector2d i = aLast - aFirst;
  const Eigen::RowVector2d j = bLast - bFirst;
  const Eigen::RowVector2d w = bFirst - aFirst;
  const double iNorm = i.norm();
  const double jNorm = j.norm();
  // Both tests compare sines and distances, not raw cross products: raw products shrink with
  // the chords, which made short chords near a tangency count as collinear far from it.
  const double t = cross(i, j);
  if (std::abs(t) > kEpsilon * iNorm * jNorm) {
    const double sA = cross(w, j) / t;
    const double sB = cross(w, i) / t;
    if (sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1) {
      const Eigen::RowVector2d p = aFirst + sA * i;
      out = {{p.x(), p.y()}, 0};
      return true;
    }
    return false;
  }
  const double iLength = i.squaredNorm();
  if (std::abs(cross(w, j)) < kEpsilon * std::max(jNorm, 1.0) && iLength > 0) {
    const double p0 = w.dot(i) / iLength;
    const double p1 = (bLast - aFirst).dot(i) / iLength;
    const double hi = std::min(std::max(p0, p1), 1.0);
    const double lo = std::max(std::min(p0, p1), 0.0);
    if (hi >= lo) {
      const Eigen::RowVector2d p = aFirst + ((lo + hi) / 2) * i;
      out = {{p.x(), p.y()}, std::max(iNorm, jNorm), std::abs(cross(w, j)) / std::max(jNorm, 1.0)};
      return true;
    }
  }
  return false;
}

double segmentPointDistance(const Eigen::RowVector2d& q, const Eigen::RowVector2d& a,
                            const Eigen::RowVector2d& b, Eigen::RowVector2d& nearest) {
  const Eigen::RowVector2d e = b - a;
  const double length = e.squaredNorm();
  const double t = length > 0 ? std::clamp((q - a).dot(e) / length, 0.0, 1.0) : 0.0;
  nearest = a + t * e;
  return (q - nearest).norm();
}

// Flat pieces whose chords pass within the flatness tolerance of each other without crossing:
// the curves touch there (a tangency), which no chord crossing shows, since each chord lies on
// the inner side of its piece.
template <typename M>
bool chordTouch(const M& a, const M& b, Crossing& out) {
  const Eigen::RowVector2d ends[4] = {a.row(0), a.row(a.rows() - 1), b.row(0), b.row(b.rows() - 1)};
  double best = INFINITY;
  Eigen::RowVector2d mid;
  for (int k = 0; k < 4; ++k) {
    const bool onA = k < 2;
    Eigen::RowVector2d nearest;
    const double d = segmentPointDistance(ends[k], onA ? ends[2] : ends[0], onA ? ends[3] : ends[1], nearest);
    if (d < best) {
      best = d;
      mid = (ends[k] + nearest) / 2;
    }
  }
  if (!(best < kTouchDistance)) return false;
  out = {{mid.x(), mid.y()}, std::max((ends[1] - ends[0]).norm(), (ends[3] - ends[2]).norm()), best};
  return true;
}

void addCrossing(std::vector<Crossing>& result, const Crossing& c) {
  for (const Crossing& q : result) {
    if (std::hypot(q.point.x - c.point.x, q.point.y - c.point.y) < kEpsilon) return;
  }
  result.push_back(c);
}

// Along a tangency the curves stay within the touch distance of each other over a stretch
// about sqrt(touch distance x radius of curvature) long, so neighbouring flat pairs each report
// a touch (or a chord crossing, where rounding makes the chords cross). One point stands for
// the stretch: a chord crossing when there is one, else the touch whose chords come closest.
std::vector<CurvePoint> resolveTouches(const std::vector<Crossing>& found, double extent) {
  const double stretch = std::sqrt(kTouchDistance * std::max(extent, 1.0));
  std::vector<size_t> order(found.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const bool touchA = found[a].touchRadius > 0;
    const bool touchB = found[b].touchRadius > 0;
    if (touchA != touchB) return !touchA;
    return touchA && found[a].gap < found[b].gap;
  });
  std::vector<bool> kept(found.size(), false);
  std::vector<size_t> keptList;
  for (size_t i : order) {
    const Crossing& c = found[i];
    bool absorbed = false;
    if (c.touchRadius > 0) {
      const double radius = std::max(stretch, kTouchMerge * c.touchRadius);
      for (size_t k : keptList) {
        absorbed =
            absorbed || std::hypot(found[k].point.x - c.point.x, found[k].point.y - c.point.y) < radius;
      }
    }
    if (!absorbed) {
      kept[i] = true;
      keptList.push_back(i);
    }
  }
  std::vector<CurvePoint> points;
  for (size_t i = 0; i < found.size(); ++i) {
    if (kept[i]) points.push_back(found[i].point);
  }
  return points;
}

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

// Pieces of curves of up to kInlinePoints control points live in fixed storage, so the
// subdivision allocates nothing per split; larger curves use heap matrices.
constexpr int kInlinePoints = 8;
using InlinePiece = Eigen::Matrix<double, Eigen::Dynamic, 2, Eigen::ColMajor, kInlinePoints, 2>;
using InlineSplit =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kInlinePoints, kInlinePoints>;

bool tiny(const Box& box) {
  const double dx = box.maxX - box.minX;
  const double dy = box.maxY - box.minY;
  return dx * dx + dy * dy < kFlatness;
}

template <typename Piece, typename Split>
void subdivide(std::vector<std::pair<Piece, Piece>>& stack, uint32_t na, uint32_t nb,
               std::vector<Crossing>& result) {
  const Split leftA = detail::leftHalfTable(na);
  const Split rightA = detail::rightHalfTable(na);
  const Split leftB = detail::leftHalfTable(nb);
  const Split rightB = detail::rightHalfTable(nb);
  for (size_t examined = 0; !stack.empty() && examined < kMaxPairs; ++examined) {
    const std::pair<Piece, Piece> pair = std::move(stack.back());
    stack.pop_back();
    const Piece& pa = pair.first;
    const Piece& pb = pair.second;
    const Box ba = boxOf(pa);
    const Box bb = boxOf(pb);
    if (ba.minX > bb.maxX || ba.minY > bb.maxY || ba.maxX < bb.minX || ba.maxY < bb.minY) {
      continue;
    }
    if (isFlat(pa) && isFlat(pb)) {
      Crossing c;
      if (chordCrossing(pa, pb, c) || chordTouch(pa, pb, c)) addCrossing(result, c);
      continue;
    }
    if (tiny(ba)) {
      addCrossing(result, {{(ba.minX + ba.maxX) / 2, (ba.minY + ba.maxY) / 2}, 0});
      continue;
    }
    if (tiny(bb)) {
      addCrossing(result, {{(bb.minX + bb.maxX) / 2, (bb.minY + bb.maxY) / 2}, 0});
      continue;
    }
    const Piece aLeft = leftA.lazyProduct(pa);
    const Piece aRight = rightA.lazyProduct(pa);
    const Piece bLeft = leftB.lazyProduct(pb);
    const Piece bRight = rightB.lazyProduct(pb);
    stack.emplace_back(aRight, bRight);
    stack.emplace_back(aLeft, bRight);
    stack.emplace_back(aRight, bLeft);
    stack.emplace_back(aLeft, bLeft);
  }
}

template <typename Piece, typename Split>
std::vector<Crossing> crossings(const BezierCurve& a, const BezierCurve& b) {
  std::vector<std::pair<Piece, Piece>> stack;
  if (&a == &b) {
    const std::vector<Eigen::MatrixX2d> pieces = monotonePieces(a);
    for (size_t i = 0; i < pieces.size(); ++i) {
      for (size_t j = i + 1; j < pieces.size(); ++j) stack.emplace_back(pieces[i], pieces[j]);
    }
  } else {
    stack.emplace_back(a.controlMatrix(), b.controlMatrix());
  }
  std::vector<Crossing> result;
  subdivide<Piece, Split>(stack, a.pointCount(), b.pointCount(), result);
  return result;
}

}  // namespace

std::vector<CurvePoint> intersectCurves(const BezierCurve& a, const BezierCurve& b) {
  if (a.pointCount() == 0 || b.pointCount() == 0) return {};
  if (!a.controlMatrix().allFinite() || !b.controlMatrix().allFinite()) return {};
  const std::vector<Crossing> result = a.pointCount() <= kInlinePoints && b.pointCount() <= kInlinePoints
                                           ? crossings<InlinePiece, InlineSplit>(a, b)
                                           : crossings<Eigen::MatrixX2d, Eigen::MatrixXd>(a, b);
  const Box ea = boxOf(a.controlMatrix());
  const Box eb = boxOf(b.controlMatrix());
  const double extent =
      std::max({ea.maxX - ea.minX, ea.maxY - ea.minY, eb.maxX - eb.minX, eb.maxY - eb.minY});
  return resolveTouches(result, extent);
}

}  // namespace geometry
