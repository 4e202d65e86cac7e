// Crossings of two Bezier curves, or of one curve with itself, by recursive subdivision of the
// control polygons until the pieces are flat enough to intersect as chords.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"
#include "geometry/src/curve_tolerance.h"

namespace geometry {
namespace {

// Fixed tolerances, scaled by toleranceUnit for the size of the curves.
constexpr double kFlatness = 1.4210854715202004e-14;  // 2^-46, a squared distance
constexpr double kEpsilon = 1.1920928955078125e-7;    // 2^-23
// Chords of flat pieces stray at most sqrt(kFlatness) from their curves: chords this close
// may belong to curves that touch.
constexpr double kTouchDistance = 2 * 1.1920928955078125e-7 + kEpsilon;
// In chord lengths: touch candidates this close belong to one tangency.
constexpr double kTouchMerge = 4;
constexpr double kExtremumGap = 5.9604644775390625e-8;  // 2^-24, in the piece's parameter
// Pairs examined before the search checks whether the curves share a stretch: crossings and
// tangencies of distinct curves settle within a few thousand pairs, while pieces of curves
// that run along each other keep overlapping at every depth.
constexpr size_t kSharedStretchCheck = size_t{1} << 12;
// A hard stop for what no check foresees: the search ends with the crossings found so far.
constexpr size_t kMaxPairs = size_t{1} << 20;
// Curves whose ends lie this close (as a fraction of their size) on each other, and whose
// pieces between those ends agree as closely, share that stretch: a few float steps, so that
// segments stored in single precision that trace one curve count as one.
constexpr double kSharedFraction = 1.0 / (1 << 20);

// The distance tolerances for curves of a given size.
struct Tolerances {
  explicit Tolerances(double size)
      : unit(toleranceUnit(size)),
        flatness(kFlatness * unit * unit),
        epsilon(kEpsilon * unit),
        touchDistance(kTouchDistance * unit) {}
  double unit;
  double flatness;  // squared distance
  double epsilon;
  double touchDistance;
};

struct Pt {
  double x, y;
};
inline Pt operator+(Pt a, Pt b) {
  return {a.x + b.x, a.y + b.y};
}
inline Pt operator-(Pt a, Pt b) {
  return {a.x - b.x, a.y - b.y};
}
inline Pt operator*(double s, Pt a) {
  return {s * a.x, s * a.y};
}
inline Pt mid(Pt a, Pt b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
inline double dot(Pt a, Pt b) {
  return a.x * b.x + a.y * b.y;
}
inline double cross(Pt a, Pt b) {
  return a.x * b.y - a.y * b.x;
}
inline double norm2(Pt a) {
  return dot(a, a);
}

// The control points of a piece: N of them, or any number when N is 0.
template <int N>
struct Piece {
  std::array<Pt, N> p;
  static constexpr int size() { return N; }
  Pt& operator[](int i) { return p[static_cast<size_t>(i)]; }
  const Pt& operator[](int i) const { return p[static_cast<size_t>(i)]; }
};
template <>
struct Piece<0> {
  std::vector<Pt> p;
  int size() const { return static_cast<int>(p.size()); }
  Pt& operator[](int i) { return p[static_cast<size_t>(i)]; }
  const Pt& operator[](int i) const { return p[static_cast<size_t>(i)]; }
};

template <int N>
Piece<N> pieceOf(const Eigen::MatrixX2d& m) {
  Piece<N> piece;
  if constexpr (N == 0) piece.p.resize(static_cast<size_t>(m.rows()));
  for (int i = 0; i < piece.size(); ++i) piece[i] = {m(i, 0), m(i, 1)};
  return piece;
}

// The halves at parameter 0.5 (the products with the half-split tables, by de Casteljau).
template <int N>
void halve(const Piece<N>& in, Piece<N>& left, Piece<N>& right) {
  const int n = in.size();
  if constexpr (N == 4) {
    const Pt m01 = mid(in[0], in[1]), m12 = mid(in[1], in[2]), m23 = mid(in[2], in[3]);
    const Pt a = mid(m01, m12), b = mid(m12, m23), c = mid(a, b);
    left.p = {in[0], m01, a, c};
    right.p = {c, b, m23, in[3]};
  } else {
    Piece<N> work = in;
    if constexpr (N == 0) {
      left.p.resize(static_cast<size_t>(n));
      right.p.resize(static_cast<size_t>(n));
    }
    for (int level = 0; level < n; ++level) {
      left[level] = work[0];
      right[n - 1 - level] = work[n - 1 - level];
      for (int i = 0; i + 1 < n - level; ++i) work[i] = mid(work[i], work[i + 1]);
    }
  }
}

struct Box {
  double minX, minY, maxX, maxY;
};

template <typename P>
Box boxOf(const P& p) {
  Box box{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < p.size(); ++i) {
    box.minX = std::min(box.minX, p[i].x);
    box.maxX = std::max(box.maxX, p[i].x);
    box.minY = std::min(box.minY, p[i].y);
    box.maxY = std::max(box.maxY, p[i].y);
  }
  return box;
}

bool tiny(const Box& box, const Tolerances& tol) {
  const double dx = box.maxX - box.minX;
  const double dy = box.maxY - box.minY;
  return dx * dx + dy * dy < tol.flatness;
}

struct Shape {
  bool flat;      // every interior point lies near the chord segment
  bool straight;  // every point lies near the chord's line (possibly beyond its ends)
};

template <typename P>
Shape shapeOf(const P& p, const Tolerances& tol) {
  const int n = p.size();
  if (n <= 2) return {true, true};
  const Pt first = p[0];
  const Pt e = p[n - 1] - first;
  const double chord = norm2(e);
  if (!(chord > 0)) {
    double w = 0;
    for (int i = 1; i + 1 < n; ++i) w = std::max(w, norm2(p[i] - first));
    return {w < tol.flatness, false};
  }
  // Off the chord's line first: most pieces are curved and stop here.
  for (int i = 1; i + 1 < n; ++i) {
    const double c = cross(p[i] - first, e);
    if (!(c * c < tol.flatness * chord)) return {false, false};
  }
  double w = 0;
  for (int i = 1; i + 1 < n; ++i) {
    const Pt q = p[i] - first;
    const double t = dot(q, e);
    if (t < 0) {
      w = std::max(w, norm2(q));
    } else if (t > chord) {
      w = std::max(w, norm2(q - e));
    } else {
      const double c = cross(q, e);
      w = std::max(w, c * c / chord);
    }
  }
  const bool flat = w < tol.flatness;
  return {flat, true};
}

struct Crossing {
  CurvePoint point;
  // Set for chords that run along each other or touch (a tangency): the longer chord's length.
  double touchRadius = 0;
  double gap = 0;  // distance between the chords of a touch
};

// The crossing of the chords of two flat pieces, if any.
template <typename P, typename Q>
bool chordCrossing(const P& a, const Q& b, const Tolerances& tol, Crossing& out) {
  const Pt aFirst = a[0];
  const Pt bFirst = b[0];
  const Pt bLast = b[b.size() - 1];
  const Pt i = a[a.size() - 1] - aFirst;
  const Pt j = bLast - bFirst;
  const Pt w = bFirst - aFirst;
  const double iNorm = std::sqrt(norm2(i));
  const double jNorm = std::sqrt(norm2(j));
  // Both tests compare sines and distances, not raw cross products: raw products shrink with
  // the chords, which made short chords near a tangency count as collinear far from it.
  const double t = cross(i, j);
  if (std::abs(t) > kEpsilon * iNorm * jNorm) {
    const double sA = cross(w, j) / t;
    const double sB = cross(w, i) / t;
    if (sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1) {
      const Pt p = aFirst + sA * i;
      out = {{p.x, p.y}, 0, 0};
      return true;
    }
    return false;
  }
  const double iLength = norm2(i);
  const double offLine = std::abs(cross(w, j));
  if (offLine < tol.epsilon * std::max(jNorm, tol.unit) && iLength > 0) {
    const double p0 = dot(w, i) / iLength;
    const double p1 = dot(bLast - aFirst, i) / iLength;
    const double hi = std::min(std::max(p0, p1), 1.0);
    const double lo = std::max(std::min(p0, p1), 0.0);
    if (hi >= lo) {
      const Pt p = aFirst + ((lo + hi) / 2) * i;
      out = {{p.x, p.y}, std::max(iNorm, jNorm), offLine / std::max(jNorm, tol.unit)};
      return true;
    }
  }
  return false;
}

// The range of a one-dimensional Bezier polynomial over [0, 1], to within `tolerance`: the
// ends bound it from inside, the control values from outside, and halving the pieces whose
// control values reach past the best end so far closes the gap.
std::pair<double, double> polynomialRange(const std::vector<double>& c, double tolerance) {
  const size_t n = c.size();
  double lo = std::min(c.front(), c.back());
  double hi = std::max(c.front(), c.back());
  std::vector<std::vector<double>> stack{c};
  for (int examined = 0; !stack.empty() && examined < 4096; ++examined) {
    std::vector<double> q = std::move(stack.back());
    stack.pop_back();
    lo = std::min({lo, q.front(), q.back()});
    hi = std::max({hi, q.front(), q.back()});
    const auto [qMin, qMax] = std::minmax_element(q.begin(), q.end());
    if (!(*qMin < lo - tolerance || *qMax > hi + tolerance)) continue;
    std::vector<double> left(n), right(n);
    for (size_t level = 0; level < n; ++level) {
      left[level] = q[0];
      right[n - 1 - level] = q[n - 1 - level];
      for (size_t i = 0; i + 1 < n - level; ++i) q[i] = (q[i] + q[i + 1]) / 2;
    }
    stack.push_back(std::move(left));
    stack.push_back(std::move(right));
  }
  return {lo, hi};
}

// Two pieces on one line (either may run past its chord's ends and back): like flat pieces on
// one line, the middle of the stretch both cover, found without subdividing them further.
template <typename P, typename Q>
bool lineOverlap(const P& a, const Q& b, const Tolerances& tol, Crossing& out) {
  const Pt origin = a[0];
  const Pt e = a[a.size() - 1] - origin;
  const Pt u = (1 / std::sqrt(norm2(e))) * e;
  std::vector<double> along(static_cast<size_t>(b.size()));
  for (int k = 0; k < b.size(); ++k) {
    const Pt q = b[k] - origin;
    const double off = cross(u, q);
    if (!(off * off < tol.flatness)) return false;
    along[static_cast<size_t>(k)] = dot(q, u);
  }
  const auto [bMin, bMax] = polynomialRange(along, tol.epsilon);
  along.resize(static_cast<size_t>(a.size()));
  for (int k = 0; k < a.size(); ++k) along[static_cast<size_t>(k)] = dot(a[k] - origin, u);
  const auto [aMin, aMax] = polynomialRange(along, tol.epsilon);
  const double lo = std::max(aMin, bMin);
  const double hi = std::min(aMax, bMax);
  if (!(hi >= lo)) return false;
  const Pt p = origin + ((lo + hi) / 2) * u;
  out = {{p.x, p.y}, std::max(aMax - aMin, bMax - bMin), 0};
  return true;
}

double segmentPointDistance(Pt q, Pt a, Pt b, Pt& nearest) {
  const Pt e = b - a;
  const double length = norm2(e);
  const double t = length > 0 ? std::clamp(dot(q - a, e) / length, 0.0, 1.0) : 0.0;
  nearest = a + t * e;
  return std::sqrt(norm2(q - nearest));
}

// Flat pieces whose chords pass within the flatness tolerance of each other without crossing:
// the curves touch there (a tangency), which no chord crossing shows, since each chord lies on
// the inner side of its piece.
template <typename P, typename Q>
bool chordTouch(const P& a, const Q& b, const Tolerances& tol, Crossing& out) {
  const Pt ends[4] = {a[0], a[a.size() - 1], b[0], b[b.size() - 1]};
  double best = INFINITY;
  Pt middle{0, 0};
  for (int k = 0; k < 4; ++k) {
    const bool onA = k < 2;
    Pt nearest;
    const double d = segmentPointDistance(ends[k], onA ? ends[2] : ends[0], onA ? ends[3] : ends[1], nearest);
    if (d < best) {
      best = d;
      middle = mid(ends[k], nearest);
    }
  }
  if (!(best < tol.touchDistance)) return false;
  out = {{middle.x, middle.y},
         std::max(std::sqrt(norm2(ends[1] - ends[0])), std::sqrt(norm2(ends[3] - ends[2]))),
         best};
  return true;
}

// Points with a search for those within a radius: a scan while there are few, a uniform grid of
// cells one radius wide beyond that.
class PointIndex {
 public:
  explicit PointIndex(double radius) : radius_(radius) {}

  // Whether a stored point lies closer than the radius to p.
  bool near(const CurvePoint& p) const {
    if (points_.size() <= kScanLimit) {
      for (const CurvePoint& q : points_) {
        if (std::hypot(q.x - p.x, q.y - p.y) < radius_) return true;
      }
      return false;
    }
    const int64_t cx = cell(p.x);
    const int64_t cy = cell(p.y);
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto it = grid_.find(key(cx + dx, cy + dy));
        if (it == grid_.end()) continue;
        for (uint32_t i : it->second) {
          const CurvePoint& q = points_[i];
          if (std::hypot(q.x - p.x, q.y - p.y) < radius_) return true;
        }
      }
    }
    return false;
  }

  void add(const CurvePoint& p) {
    points_.push_back(p);
    if (points_.size() == kScanLimit + 1) {
      for (size_t i = 0; i < points_.size(); ++i) insert(static_cast<uint32_t>(i));
    } else if (points_.size() > kScanLimit + 1) {
      insert(static_cast<uint32_t>(points_.size() - 1));
    }
  }

 private:
  static constexpr size_t kScanLimit = 32;

  int64_t cell(double v) const {
    // Clamped: far-off cells merge, which costs comparisons but loses no neighbour.
    const double c = std::floor(v / radius_);
    if (!(c > -4e18)) return int64_t{-4000000000000000000};
    if (!(c < 4e18)) return int64_t{4000000000000000000};
    return static_cast<int64_t>(c);
  }
  static uint64_t key(int64_t x, int64_t y) {
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
  }
  void insert(uint32_t i) { grid_[key(cell(points_[i].x), cell(points_[i].y))].push_back(i); }

  double radius_;
  std::vector<CurvePoint> points_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> grid_;
};

// Crossings in the order found; one closer than epsilon to an earlier one is the same crossing.
class CrossingList {
 public:
  explicit CrossingList(double epsilon) : index_(epsilon) {}
  void add(const Crossing& c) {
    if (index_.near(c.point)) return;
    index_.add(c.point);
    list_.push_back(c);
  }
  const std::vector<Crossing>& list() const { return list_; }

 private:
  PointIndex index_;
  std::vector<Crossing> list_;
};

// Along a tangency the curves stay within the touch distance of each other over a stretch
// about sqrt(touch distance x radius of curvature) long, so neighbouring flat pairs each report
// a touch (or a chord crossing, where rounding makes the chords cross). One point stands for
// the stretch: a chord crossing when there is one, else the touch whose chords come closest.
std::vector<CurvePoint> resolveTouches(const std::vector<Crossing>& found, double extent,
                                       const Tolerances& tol) {
  const double stretch = std::sqrt(tol.touchDistance * std::max(extent, tol.unit));
  std::vector<size_t> order(found.size());
  double widest = stretch;
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    widest = std::max(widest, kTouchMerge * found[i].touchRadius);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const bool touchA = found[a].touchRadius > 0;
    const bool touchB = found[b].touchRadius > 0;
    if (touchA != touchB) return !touchA;
    return touchA && found[a].gap < found[b].gap;
  });
  // Kept points are looked up within the widest merge radius; each touch then checks its own.
  std::vector<bool> kept(found.size(), false);
  PointIndex keptIndex(widest);
  std::vector<size_t> keptList;
  for (size_t i : order) {
    const Crossing& c = found[i];
    bool absorbed = false;
    if (c.touchRadius > 0) {
      const double radius = std::max(stretch, kTouchMerge * c.touchRadius);
      if (radius == widest) {
        absorbed = keptIndex.near(c.point);
      } else {
        for (size_t k : keptList) {
          if (std::hypot(found[k].point.x - c.point.x, found[k].point.y - c.point.y) < radius) {
            absorbed = true;
            break;
          }
        }
      }
    }
    if (!absorbed) {
      kept[i] = true;
      keptList.push_back(i);
      keptIndex.add(c.point);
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

// The piece of a curve between two parameters, s < e.
BezierCurve curvePiece(const BezierCurve& curve, double s, double e) {
  BezierCurve piece = e < 1 ? curve.split(e).first : BezierCurve(curve);
  if (s > 0) piece = piece.split(s / e).second;
  return piece;
}

// Where curves of one degree run along each other: the parameters on each of the two ends of
// the shared stretch (an end of one curve lying on the other), with the pieces between them
// matching control point for control point.
struct SharedStretch {
  double a0, a1;  // a0 < a1
  double b0, b1;  // b's parameters at a0 and a1 (b1 < b0 when b runs the other way)
  bool found = false;
};

bool sharedStretch(const BezierCurve& a, const BezierCurve& b, double size, SharedStretch& out) {
  if (a.pointCount() != b.pointCount() || a.pointCount() < 2) return false;
  const double tolerance = size * kSharedFraction;
  struct End {
    double ta, tb;
    CurvePoint p;
  };
  std::vector<End> ends;
  auto consider = [&](const BezierCurve& on, const CurvePoint& p, double tOwn, bool ownIsA) {
    const double t = on.projectPoint(p).front();
    const CurvePoint q = on.valueAt(t);
    if (!(std::hypot(q.x - p.x, q.y - p.y) <= tolerance)) return;
    const End end = ownIsA ? End{tOwn, t, p} : End{t, tOwn, p};
    for (const End& e : ends) {
      if (std::hypot(e.p.x - p.x, e.p.y - p.y) <= tolerance) return;
    }
    ends.push_back(end);
  };
  for (double t : {0.0, 1.0}) {
    consider(b, a.valueAt(t), t, true);
    consider(a, b.valueAt(t), t, false);
  }
  if (ends.size() < 2) return false;
  const auto [lo, hi] =
      std::minmax_element(ends.begin(), ends.end(), [](const End& x, const End& y) { return x.ta < y.ta; });
  if (!(hi->ta - lo->ta > kEpsilon)) return false;
  const BezierCurve pa = curvePiece(a, lo->ta, hi->ta);
  BezierCurve pb = curvePiece(b, std::min(lo->tb, hi->tb), std::max(lo->tb, hi->tb));
  if (lo->tb > hi->tb) pb.reverse();
  // Parameters found to the tolerance move the pieces' control points by a few times as much.
  const Eigen::MatrixX2d difference = pa.controlMatrix() - pb.controlMatrix();
  if (!(difference.rowwise().norm().maxCoeff() <= 4 * tolerance)) return false;
  out = {lo->ta, hi->ta, lo->tb, hi->tb, true};
  return true;
}

bool overlap(const Box& a, const Box& b) {
  // Boxes that only touch count as overlapping.
  return !(a.minX > b.maxX || a.minY > b.maxY || a.maxX < b.minX || a.maxY < b.minY);
}

template <int N>
struct BoxedPiece {
  BoxedPiece() = default;
  explicit BoxedPiece(Piece<N> p) : piece(std::move(p)), box(boxOf(piece)) {}
  Piece<N> piece;
  Box box;
};

// The subdivision: a stack of pairs of pieces whose boxes overlap (pairs whose boxes do not are
// dropped before they are pushed), examined depth-first.
template <int N>
class Search {
 public:
  explicit Search(const Tolerances& tol) : tol_(tol), found_(tol.epsilon) { stack_.reserve(64); }

  void push(const Eigen::MatrixX2d& a, const Eigen::MatrixX2d& b) {
    push(BoxedPiece<N>(pieceOf<N>(a)), BoxedPiece<N>(pieceOf<N>(b)));
  }
  void add(const Crossing& c) { found_.add(c); }
  bool done() const { return stack_.empty(); }
  const std::vector<Crossing>& found() const { return found_.list(); }
  // Starts over: the pairs and crossings so far are dropped.
  void clear() {
    stack_.clear();
    found_ = CrossingList(tol_.epsilon);
  }

  // Examines pairs until none is left or `limit` pairs have been examined since construction.
  void run(size_t limit) {
    while (!stack_.empty() && examined_ < limit) {
      ++examined_;
      const std::pair<BoxedPiece<N>, BoxedPiece<N>> pair = std::move(stack_.back());
      stack_.pop_back();
      examine(pair.first, pair.second);
    }
  }

 private:
  void push(const BoxedPiece<N>& a, const BoxedPiece<N>& b) {
    if (overlap(a.box, b.box)) stack_.emplace_back(a, b);
  }

  void examine(const BoxedPiece<N>& a, const BoxedPiece<N>& b) {
    const Piece<N>& pa = a.piece;
    const Piece<N>& pb = b.piece;
    const Shape sa = shapeOf(pa, tol_);
    const Shape sb = sa.flat || sa.straight ? shapeOf(pb, tol_) : Shape{false, false};
    Crossing c;
    if (sa.flat && sb.flat) {
      if (chordCrossing(pa, pb, tol_, c) || chordTouch(pa, pb, tol_, c)) found_.add(c);
      return;
    }
    if (sa.straight && sb.straight) {
      if (lineOverlap(pa, pb, tol_, c)) {
        found_.add(c);
        return;
      }
    }
    for (const Box* box : {&a.box, &b.box}) {
      if (tiny(*box, tol_)) {
        found_.add({{(box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2}, 0, 0});
        return;
      }
    }
    Piece<N> halves[4];
    halve(pa, halves[0], halves[1]);
    halve(pb, halves[2], halves[3]);
    const BoxedPiece<N> aLeft(std::move(halves[0])), aRight(std::move(halves[1]));
    const BoxedPiece<N> bLeft(std::move(halves[2])), bRight(std::move(halves[3]));
    push(aRight, bRight);
    push(aLeft, bRight);
    push(aRight, bLeft);
    push(aLeft, bLeft);
  }

  Tolerances tol_;
  CrossingList found_;
  std::vector<std::pair<BoxedPiece<N>, BoxedPiece<N>>> stack_;
  size_t examined_ = 0;
};

template <int N>
void pushSelfPairs(Search<N>& search, const BezierCurve& curve) {
  const std::vector<Eigen::MatrixX2d> pieces = monotonePieces(curve);
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (size_t j = i + 1; j < pieces.size(); ++j) search.push(pieces[i], pieces[j]);
  }
}

// The parts of a curve before, along and after [s, e]; empty parts are left out.
std::vector<std::pair<BezierCurve, bool>> partsAround(const BezierCurve& curve, double s, double e) {
  std::vector<std::pair<BezierCurve, bool>> parts;
  if (s > 0) parts.emplace_back(curvePiece(curve, 0, s), false);
  parts.emplace_back(curvePiece(curve, s, e), true);
  if (e < 1) parts.emplace_back(curvePiece(curve, e, 1), false);
  return parts;
}

template <int N>
std::vector<Crossing> crossings(const BezierCurve& a, const BezierCurve& b, double size,
                                const Tolerances& tol) {
  Search<N> search(tol);
  if (&a == &b) {
    pushSelfPairs(search, a);
    search.run(kMaxPairs);
    return search.found();
  }
  search.push(a.controlMatrix(), b.controlMatrix());
  search.run(kSharedStretchCheck);
  SharedStretch shared;
  if (!search.done() && sharedStretch(a, b, size, shared)) {
    // The shared stretch counts as one crossing at its middle, as flat pieces on one line do;
    // the rest of either curve is searched against all of the other, and the shared piece
    // against itself for its own loops.
    search.clear();
    const CurvePoint middle = a.valueAt((shared.a0 + shared.a1) / 2);
    search.add({middle, 0, 0});
    const auto partsA = partsAround(a, shared.a0, shared.a1);
    const auto partsB = partsAround(b, std::min(shared.b0, shared.b1), std::max(shared.b0, shared.b1));
    for (const auto& [pieceA, alongA] : partsA) {
      for (const auto& [pieceB, alongB] : partsB) {
        if (alongA && alongB) {
          pushSelfPairs(search, pieceA);
        } else {
          search.push(pieceA.controlMatrix(), pieceB.controlMatrix());
        }
      }
    }
  }
  search.run(kMaxPairs);
  if (!shared.found) return search.found();
  // Pieces that adjoin the shared stretch touch it at its ends, where rounding decides whether
  // their chords meet: the ends are not crossings (as the ends of flat pieces on one line are
  // not), so whatever was found there is dropped.
  const double junction =
      std::max(4 * size * kSharedFraction, std::sqrt(tol.touchDistance * std::max(size, tol.unit)));
  const CurvePoint ends[2] = {a.valueAt(shared.a0), a.valueAt(shared.a1)};
  std::vector<Crossing> kept;
  for (const Crossing& c : search.found()) {
    const bool atEnd = std::any_of(std::begin(ends), std::end(ends), [&](const CurvePoint& e) {
      return std::hypot(e.x - c.point.x, e.y - c.point.y) < junction;
    });
    if (kept.empty() || !atEnd) kept.push_back(c);
  }
  return kept;
}

}  // namespace

std::vector<CurvePoint> intersectCurves(const BezierCurve& a, const BezierCurve& b) {
  if (a.pointCount() == 0 || b.pointCount() == 0) return {};
  if (!a.controlMatrix().allFinite() || !b.controlMatrix().allFinite()) return {};
  const double extent = std::max(curveSize(a.controlMatrix()), curveSize(b.controlMatrix()));
  const Tolerances tol(extent);
  const std::vector<Crossing> found = a.pointCount() == 4 && b.pointCount() == 4
                                          ? crossings<4>(a, b, extent, tol)
                                          : crossings<0>(a, b, extent, tol);
  return resolveTouches(found, extent, tol);
}

}  // namespace geometry
