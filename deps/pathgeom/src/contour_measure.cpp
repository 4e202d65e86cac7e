#include "pathgeom/contour_measure.h"

#include <algorithm>
#include <cmath>

namespace pathgeom {
namespace {

// Curve parameters of measured pieces are stored as 30-bit fixed point.
constexpr int kMaxTValue = 0x3FFFFFFF;
constexpr float tValue2Scalar(int t) {
  return static_cast<float>(t * (1.0 / kMaxTValue));
}
inline bool tspanBigEnough(int tspan) {
  return (tspan >> 10) != 0;
}

// Distance the flattened pieces may stray from the curve, in path units at resolution scale 1.
constexpr float kCheapDistLimit = 0.5f;
// Pieces are also halved while their control points stray more than this fraction of the
// control polygon's length from an evenly paced straight line: on such pieces the speed varies
// little, so the quadrature that measures each is exact to far below 0.1% at any size.
constexpr float kRelativeCurviness = 1.0f / 16;

// Relative agreement of a conic piece's quadrature with that of its halves, sought down to
// pieces 2^-12 of the conic's parameter range.
constexpr double kQuadratureAgreement = 1e-4;
constexpr int kMinUnevenSpan = kMaxTValue >> 12;

// Three-point Gauss-Legendre nodes on [0, 1] and their weights.
constexpr double kNodes[3] = {0.1127016653792583114820735, 0.5, 0.8872983346207416885179265};
constexpr double kWeights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};

// The length of a quadratic (N = 3) or cubic (N = 4) Bezier piece, from its speed at the nodes.
template <int N>
double polyLength(const Point pts[N]) {
  DPoint d[N - 1];
  for (int i = 0; i + 1 < N; ++i) {
    d[i] = {(double(pts[i + 1].x) - pts[i].x) * (N - 1), (double(pts[i + 1].y) - pts[i].y) * (N - 1)};
  }
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const double t = kNodes[k];
    DPoint v[N - 1];
    std::copy(d, d + N - 1, v);
    for (int level = N - 2; level > 0; --level) {
      for (int i = 0; i < level; ++i)
        v[i] = {v[i].x + (v[i + 1].x - v[i].x) * t, v[i].y + (v[i + 1].y - v[i].y) * t};
    }
    sum += kWeights[k] * std::sqrt(v[0].x * v[0].x + v[0].y * v[0].y);
  }
  return sum;
}

// The length of a conic between parameters t0 and t1, from its speed at the nodes.
double conicLength(const Conic& conic, double t0, double t1) {
  const double w = conic.w;
  const DPoint p0(conic.pts[0].x, conic.pts[0].y), p1(conic.pts[1].x, conic.pts[1].y),
      p2(conic.pts[2].x, conic.pts[2].y);
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const double t = t0 + (t1 - t0) * kNodes[k];
    const double u = 1 - t;
    // C = N / D with N = p0 u^2 + 2 w p1 u t + p2 t^2, D = u^2 + 2 w u t + t^2.
    const double nx = p0.x * u * u + 2 * w * p1.x * u * t + p2.x * t * t;
    const double ny = p0.y * u * u + 2 * w * p1.y * u * t + p2.y * t * t;
    const double d = u * u + 2 * w * u * t + t * t;
    const double dnx = 2 * (-p0.x * u + w * p1.x * (u - t) + p2.x * t);
    const double dny = 2 * (-p0.y * u + w * p1.y * (u - t) + p2.y * t);
    const double dd = 2 * (-u + w * (u - t) + t);
    const double vx = (dnx * d - nx * dd) / (d * d);
    const double vy = (dny * d - ny * dd) / (d * d);
    sum += kWeights[k] * std::sqrt(vx * vx + vy * vy);
  }
  return sum * (t1 - t0);
}

// The finest tolerance worth cutting to: 2^-20 of the largest coordinate magnitude, eight float
// steps. Pieces finer than that cannot be told apart in float, and chasing them (huge
// coordinates) would only multiply the pieces.
float coordinateResolution(const Point* pts, int count) {
  float magnitude = 0;
  for (int i = 0; i < count; ++i) magnitude = std::max({magnitude, std::fabs(pts[i].x), std::fabs(pts[i].y)});
  return magnitude * 0x1p-20f;
}

template <int N>
float polygonLength(const Point pts[N]) {
  float length = 0;
  for (int i = 0; i + 1 < N; ++i) length += distance(pts[i], pts[i + 1]);
  return length;
}

bool quadTooCurvy(const Point pts[3], float tolerance) {
  // Distance between the curve's midpoint and the chord's midpoint.
  float dx = pts[1].x * 0.5f - (pts[0].x + pts[2].x) * 0.25f;
  float dy = pts[1].y * 0.5f - (pts[0].y + pts[2].y) * 0.25f;
  return std::max(std::fabs(dx), std::fabs(dy)) > tolerance;
}

bool conicTooCurvy(Point first, Point mid, Point last, float tolerance) {
  Point midEnds = (first + last) * 0.5f;
  Point d = mid - midEnds;
  return std::max(std::fabs(d.x), std::fabs(d.y)) > tolerance;
}

bool cheapDistExceedsLimit(Point pt, float x, float y, float tolerance) {
  return std::max(std::fabs(x - pt.x), std::fabs(y - pt.y)) > tolerance;
}

bool cubicTooCurvy(const Point pts[4], float tolerance) {
  auto interp = [](float a, float b, float t) { return a + (b - a) * t; };
  return cheapDistExceedsLimit(pts[1], interp(pts[0].x, pts[3].x, 1.0f / 3),
                               interp(pts[0].y, pts[3].y, 1.0f / 3), tolerance) ||
         cheapDistExceedsLimit(pts[2], interp(pts[0].x, pts[3].x, 2.0f / 3),
                               interp(pts[0].y, pts[3].y, 2.0f / 3), tolerance);
}

void computePosTan(const Point pts[], Verb type, float weight, float t, Point* pos, Point* tangent) {
  switch (type) {
    case Verb::Line:
      if (pos) *pos = {pts[0].x + (pts[1].x - pts[0].x) * t, pts[0].y + (pts[1].y - pts[0].y) * t};
      if (tangent) {
        *tangent = pts[1] - pts[0];
        if (!tangent->normalize()) *tangent = {0, 0};
      }
      break;
    case Verb::Quad:
      evalQuadAt(pts, t, pos, tangent);
      if (tangent && !tangent->normalize()) *tangent = {0, 0};
      break;
    case Verb::Conic:
      Conic(pts, weight).evalAt(t, pos, tangent);
      if (tangent && !tangent->normalize()) *tangent = {0, 0};
      break;
    case Verb::Cubic:
      evalCubicAt(pts, t, pos, tangent, nullptr);
      if (tangent && !tangent->normalize()) *tangent = {0, 0};
      break;
    default:
      break;
  }
}

}  // namespace

const ContourMeasure::Segment* ContourMeasure::distanceToSegment(float distance, float* t) const {
  auto it = std::lower_bound(segments_.begin(), segments_.end(), distance,
                             [](const Segment& s, float d) { return s.distance < d; });
  if (it == segments_.end()) --it;
  size_t index = static_cast<size_t>(it - segments_.begin());
  const Segment* seg = &segments_[index];
  float startT = 0, startD = 0;
  if (index > 0) {
    startD = segments_[index - 1].distance;
    if (segments_[index - 1].ptIndex == seg->ptIndex) startT = segments_[index - 1].t;
  }
  *t = startT + (seg->t - startT) * (distance - startD) / (seg->distance - startD);
  return seg;
}

bool ContourMeasure::getPosTan(float distance, Point* position, Point* tangent) const {
  if (std::isnan(distance) || segments_.empty()) return false;
  distance = std::clamp(distance, 0.0f, length_);
  float t;
  const Segment* seg = distanceToSegment(distance, &t);
  if (std::isnan(t)) return false;
  computePosTan(&points_[seg->ptIndex], seg->type, seg->weight, t, position, tangent);
  return true;
}

void ContourMeasure::segTo(const Segment& seg, float startT, float stopT, Path* dst) const {
  const Point* pts = &points_[seg.ptIndex];
  if (startT == stopT) {
    // A zero-length piece still gives a zero-length line, so caps can be drawn on it.
    Point last;
    if (!dst->isEmpty() && dst->getLastPt(&last)) dst->lineTo(last);
    return;
  }
  Point tmp0[7], tmp1[7];
  switch (seg.type) {
    case Verb::Line:
      if (stopT == 1) {
        dst->lineTo(pts[1]);
      } else {
        dst->lineTo(pts[0].x + (pts[1].x - pts[0].x) * stopT, pts[0].y + (pts[1].y - pts[0].y) * stopT);
      }
      break;
    case Verb::Quad:
      if (startT == 0) {
        if (stopT == 1) {
          dst->quadTo(pts[1], pts[2]);
        } else {
          chopQuadAt(pts, tmp0, stopT);
          dst->quadTo(tmp0[1], tmp0[2]);
        }
      } else {
        chopQuadAt(pts, tmp0, startT);
        if (stopT == 1) {
          dst->quadTo(tmp0[3], tmp0[4]);
        } else {
          chopQuadAt(&tmp0[2], tmp1, (stopT - startT) / (1 - startT));
          dst->quadTo(tmp1[1], tmp1[2]);
        }
      }
      break;
    case Verb::Conic: {
      Conic conic(pts, seg.weight);
      if (startT == 0) {
        if (stopT == 1) {
          dst->conicTo(conic.pts[1], conic.pts[2], conic.w);
        } else {
          Conic tmp[2];
          if (conic.chopAt(stopT, tmp)) dst->conicTo(tmp[0].pts[1], tmp[0].pts[2], tmp[0].w);
        }
      } else if (stopT == 1) {
        Conic tmp[2];
        if (conic.chopAt(startT, tmp)) dst->conicTo(tmp[1].pts[1], tmp[1].pts[2], tmp[1].w);
      } else {
        Conic tmp;
        conic.chopAt(startT, stopT, &tmp);
        dst->conicTo(tmp.pts[1], tmp.pts[2], tmp.w);
      }
      break;
    }
    case Verb::Cubic:
      if (startT == 0) {
        if (stopT == 1) {
          dst->cubicTo(pts[1], pts[2], pts[3]);
        } else {
          chopCubicAt(pts, tmp0, stopT);
          dst->cubicTo(tmp0[1], tmp0[2], tmp0[3]);
        }
      } else {
        chopCubicAt(pts, tmp0, startT);
        if (stopT == 1) {
          dst->cubicTo(tmp0[4], tmp0[5], tmp0[6]);
        } else {
          chopCubicAt(&tmp0[3], tmp1, (stopT - startT) / (1 - startT));
          dst->cubicTo(tmp1[1], tmp1[2], tmp1[3]);
        }
      }
      break;
    default:
      break;
  }
}

bool ContourMeasure::getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const {
  if (!dst) return false;
  if (startD < 0) startD = 0;
  if (stopD > length_) stopD = length_;
  if (!(startD <= stopD)) return false;  // NaN included
  if (segments_.empty()) return false;
  float startT, stopT;
  const Segment* seg = distanceToSegment(startD, &startT);
  if (!std::isfinite(startT)) return false;
  const Segment* stopSeg = distanceToSegment(stopD, &stopT);
  if (!std::isfinite(stopT)) return false;
  if (startWithMoveTo) {
    Point p;
    computePosTan(&points_[seg->ptIndex], seg->type, seg->weight, startT, &p, nullptr);
    dst->moveTo(p);
  }
  if (seg->ptIndex == stopSeg->ptIndex) {
    segTo(*seg, startT, stopT, dst);
  } else {
    const Segment* end = segments_.data() + segments_.size();
    do {
      segTo(*seg, startT, 1, dst);
      unsigned idx = seg->ptIndex;
      do {
        ++seg;
      } while (seg < end && seg->ptIndex == idx);
      startT = 0;
    } while (seg < end && seg->ptIndex < stopSeg->ptIndex);
    if (seg < end) segTo(*seg, 0, stopT, dst);
  }
  return true;
}

// ---------------------------------------------------------------- iterator

ContourMeasureIter::ContourMeasureIter(const Path& path, bool forceClosed, float resScale) {
  reset(path, forceClosed, resScale);
}

void ContourMeasureIter::reset(const Path& path, bool forceClosed, float resScale) {
  // A path with a non-finite point measures as empty.
  path_ = path.isFinite() ? path : Path();
  verbIndex_ = ptIndex_ = weightIndex_ = 0;
  forceClosed_ = forceClosed;
  if (!(resScale > 0) || !std::isfinite(resScale)) resScale = 1;
  // Beyond this scale the pieces would only multiply memory, not accuracy in float.
  constexpr float kMaxResScale = 1e5f;
  tolerance_ = kCheapDistLimit / std::min(resScale, kMaxResScale);
}

float ContourMeasureIter::computeLineSeg(Point p0, Point p1, float distance, unsigned ptIndex,
                                         ContourMeasure* cm) {
  float d = pathgeom::distance(p0, p1);
  float prevD = distance;
  distance += d;
  if (distance > prevD) cm->segments_.push_back({distance, ptIndex, 1.0f, Verb::Line, 1});
  return distance;
}

float ContourMeasureIter::computeQuadSegs(const Point pts[3], float distance, int mint, int maxt,
                                          unsigned ptIndex, ContourMeasure* cm) {
  return computePolySegs<3>(pts, distance, mint, maxt, ptIndex, cm);
}

float ContourMeasureIter::computeConicSegs(const Conic& conic, float distance, int mint, Point minPt,
                                           int maxt, Point maxPt, unsigned ptIndex, ContourMeasure* cm) {
  int halft = (mint + maxt) >> 1;
  Point halfPt = conic.evalAt(tValue2Scalar(halft));
  if (!halfPt.isFinite()) return distance;
  const float span = pathgeom::distance(minPt, halfPt) + pathgeom::distance(halfPt, maxPt);
  const float tolerance =
      std::max(std::min(tolerance_, kRelativeCurviness * span), coordinateResolution(conic.pts, 3));
  // A weight far from 1 paces the conic unevenly even where it is nearly straight: the
  // quadrature of the halves must agree with that of the whole.
  const double t0 = tValue2Scalar(mint), tHalf = tValue2Scalar(halft), t1 = tValue2Scalar(maxt);
  const double whole = conicLength(conic, t0, t1);
  const double halves = conicLength(conic, t0, tHalf) + conicLength(conic, tHalf, t1);
  // Bounded in depth: extreme weights would otherwise halve down to the parameter's resolution.
  const bool uneven = maxt - mint > kMinUnevenSpan && std::isfinite(halves) &&
                      std::abs(halves - whole) > kQuadratureAgreement * halves;
  if (tspanBigEnough(maxt - mint) && (uneven || conicTooCurvy(minPt, halfPt, maxPt, tolerance))) {
    distance = computeConicSegs(conic, distance, mint, minPt, halft, halfPt, ptIndex, cm);
    distance = computeConicSegs(conic, distance, halft, halfPt, maxt, maxPt, ptIndex, cm);
  } else {
    float prevD = distance;
    distance += static_cast<float>(halves);
    if (distance > prevD)
      cm->segments_.push_back({distance, ptIndex, tValue2Scalar(maxt), Verb::Conic, conic.w});
  }
  return distance;
}

float ContourMeasureIter::computeCubicSegs(const Point pts[4], float distance, int mint, int maxt,
                                           unsigned ptIndex, ContourMeasure* cm) {
  return computePolySegs<4>(pts, distance, mint, maxt, ptIndex, cm);
}

template <int N>
float ContourMeasureIter::computePolySegs(const Point pts[N], float distance, int mint, int maxt,
                                          unsigned ptIndex, ContourMeasure* cm) {
  static_assert(N == 3 || N == 4);
  auto tooCurvy = [&] {
    const float tolerance = std::max(std::min(tolerance_, kRelativeCurviness * polygonLength<N>(pts)),
                                     coordinateResolution(pts, N));
    if constexpr (N == 3) {
      return quadTooCurvy(pts, tolerance);
    } else {
      return cubicTooCurvy(pts, tolerance);
    }
  };
  if (tspanBigEnough(maxt - mint) && tooCurvy()) {
    Point tmp[2 * N - 1];
    int halft = (mint + maxt) >> 1;
    if constexpr (N == 3) {
      chopQuadAt(pts, tmp, 0.5f);
    } else {
      chopCubicAt(pts, tmp, 0.5f);
    }
    distance = computePolySegs<N>(tmp, distance, mint, halft, ptIndex, cm);
    distance = computePolySegs<N>(&tmp[N - 1], distance, halft, maxt, ptIndex, cm);
  } else {
    float prevD = distance;
    distance += static_cast<float>(polyLength<N>(pts));
    if (distance > prevD) {
      cm->segments_.push_back({distance, ptIndex, tValue2Scalar(maxt), N == 3 ? Verb::Quad : Verb::Cubic, 1});
    }
  }
  return distance;
}

std::shared_ptr<ContourMeasure> ContourMeasureIter::buildSegments() {
  auto cm = std::make_shared<ContourMeasure>();
  int ptIndex = -1;
  float distance = 0;
  bool haveSeenClose = forceClosed_;
  bool haveSeenMoveTo = false;
  const auto& verbs = path_.verbs();
  const auto& points = path_.points();
  auto& outPts = cm->points_;
  for (; verbIndex_ < verbs.size(); ++verbIndex_) {
    Verb v = verbs[verbIndex_];
    if (haveSeenMoveTo && v == Verb::Move) break;
    Point pts[4];
    pts[0] = lastPt_;
    int n = pointsInVerb(v);
    for (int i = 0; i < n; ++i) pts[v == Verb::Move ? 0 : i + 1] = points[ptIndex_ + i];
    ptIndex_ += n;
    float prevD = distance;
    switch (v) {
      case Verb::Move:
        ptIndex += 1;
        outPts.push_back(pts[0]);
        haveSeenMoveTo = true;
        break;
      case Verb::Line:
        distance = computeLineSeg(pts[0], pts[1], distance, ptIndex, cm.get());
        break;
      case Verb::Quad:
        distance = computeQuadSegs(pts, distance, 0, kMaxTValue, ptIndex, cm.get());
        break;
      case Verb::Conic: {
        const Conic conic(pts, path_.conicWeights()[weightIndex_++]);
        distance =
            computeConicSegs(conic, distance, 0, conic.pts[0], kMaxTValue, conic.pts[2], ptIndex, cm.get());
        break;
      }
      case Verb::Cubic:
        distance = computeCubicSegs(pts, distance, 0, kMaxTValue, ptIndex, cm.get());
        break;
      case Verb::Close:
        haveSeenClose = true;
        break;
      default:
        break;
    }
    if (v == Verb::Move) {
      lastPt_ = pts[0];
    } else if (v == Verb::Close) {
      if (!outPts.empty()) lastPt_ = outPts[0];
    } else {
      // Only segments with length keep their points.
      if (distance > prevD) {
        outPts.insert(outPts.end(), pts + 1, pts + 1 + n);
        ptIndex += n;
      }
      lastPt_ = pts[n];
    }
  }
  if (!std::isfinite(distance) || cm->segments_.empty()) return nullptr;
  if (haveSeenClose) {
    float prevD = distance;
    Point firstPt = outPts[0];
    distance = computeLineSeg(outPts[ptIndex], firstPt, distance, ptIndex, cm.get());
    if (distance > prevD) outPts.push_back(firstPt);
  }
  cm->length_ = distance;
  cm->isClosed_ = haveSeenClose;
  return cm;
}

std::shared_ptr<ContourMeasure> ContourMeasureIter::next() {
  while (verbIndex_ < path_.verbs().size()) {
    auto cm = buildSegments();
    if (cm) return cm;
  }
  return nullptr;
}

// ---------------------------------------------------------------- PathMeasure

PathMeasure::PathMeasure(const Path& path, bool forceClosed, float resScale) {
  setPath(path, forceClosed, resScale);
}

void PathMeasure::setPath(const Path& path, bool forceClosed, float resScale) {
  iter_.reset(path, forceClosed, resScale);
  contour_ = iter_.next();
}

bool PathMeasure::getPosTan(float distance, Point* position, Point* tangent) const {
  return contour_ && contour_->getPosTan(distance, position, tangent);
}

bool PathMeasure::getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const {
  return contour_ && contour_->getSegment(startD, stopD, dst, startWithMoveTo);
}

bool PathMeasure::nextContour() {
  contour_ = iter_.next();
  return contour_ != nullptr;
}

}  // namespace pathgeom
