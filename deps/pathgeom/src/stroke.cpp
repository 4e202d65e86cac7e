#include "pathgeom/stroke.h"

#include <algorithm>
#include <cmath>

#include "pathgeom/curves.h"
#include "pathgeom/vertex_stroke_geometry.h"

namespace pathgeom {
namespace {

constexpr float kNearlyZero = 1.0f / 4096;
constexpr float kRoot2Over2 = 0.707106781f;
constexpr float kSqrt2 = 1.41421356f;

// Limits on the depth of curve subdivision: tangents not met yet, cubic, conic, quadratic.
constexpr int kRecursiveLimits[] = {5 * 3, 26 * 3, 11 * 3, 11 * 3};
// Cubic spans shorter than this (in the parameter) are not cut off on their own.
constexpr float kMinSpan = 1.0f / 1024;

bool canNormalize(Point v) {
  return v.isFinite() && (v.x != 0 || v.y != 0);
}
bool degenerateVector(Point v) {
  return !canNormalize(v);
}

// (x, y) -> (y, -x): a quarter turn counter-clockwise with y down.
Point rotateCCW(Point v) {
  return {v.y, -v.x};
}
// (x, y) -> (-y, x)
Point rotateCW(Point v) {
  return {-v.y, v.x};
}

bool setNormalUnitNormal(Point before, Point after, float scale, float radius, Point* normal,
                         Point* unitNormal) {
  Point v = {(after.x - before.x) * scale, (after.y - before.y) * scale};
  if (!v.normalize()) return false;
  *unitNormal = rotateCCW(v);
  *normal = *unitNormal * radius;
  return true;
}

bool setNormalUnitNormal(Point vec, float radius, Point* normal, Point* unitNormal) {
  if (!vec.normalize()) return false;
  *unitNormal = rotateCCW(vec);
  *normal = *unitNormal * radius;
  return true;
}

bool equalsWithinTolerance(Point a, Point b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// Appends the reversed last contour of src (without its move) to dst.
void reversePathTo(Path* dst, const Path& src) {
  const auto& verbs = src.verbs();
  if (verbs.empty()) return;
  const Point* pts = src.points().data() + src.points().size() - 1;
  const float* weights = src.conicWeights().data() + src.conicWeights().size();
  for (size_t i = verbs.size(); i-- > 0;) {
    Verb v = verbs[i];
    pts -= pointsInVerb(v);
    switch (v) {
      case Verb::Move:
        return;
      case Verb::Line:
        dst->lineTo(pts[0]);
        break;
      case Verb::Quad:
        dst->quadTo(pts[1], pts[0]);
        break;
      case Verb::Conic:
        dst->conicTo(pts[1], pts[0], *--weights);
        break;
      case Verb::Cubic:
        dst->cubicTo(pts[2], pts[1], pts[0]);
        break;
      default:
        break;
    }
  }
}

bool isZeroLengthSincePoint(const Path& p, int startPtIndex) {
  int count = p.countPoints() - startPtIndex;
  if (count < 2) return true;
  const Point* pts = p.points().data() + startPtIndex;
  for (int i = 1; i < count; ++i)
    if (pts[0] != pts[i]) return false;
  return true;
}

// ---- caps and joins

using CapProc = void (*)(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
using JoinProc = void (*)(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot,
                          Point afterUnitNormal, float radius, float invMiterLimit, bool prevIsLine,
                          bool currIsLine);

void buttCapper(Path* path, Point, Point, Point stop, Path*) {
  path->lineTo(stop);
}

void roundCapper(Path* path, Point pivot, Point normal, Point stop, Path*) {
  Point parallel = rotateCW(normal);
  Point projectedCenter = pivot + parallel;
  path->conicTo(projectedCenter + normal, projectedCenter, kRoot2Over2);
  path->conicTo(projectedCenter - normal, stop, kRoot2Over2);
}

void squareCapper(Path* path, Point pivot, Point normal, Point stop, Path* otherPath) {
  Point parallel = rotateCW(normal);
  if (otherPath) {
    // The last line already points along the cap: move its end instead of adding a corner.
    path->setLastPt(pivot.x + normal.x + parallel.x, pivot.y + normal.y + parallel.y);
    path->lineTo(pivot.x - normal.x + parallel.x, pivot.y - normal.y + parallel.y);
  } else {
    path->lineTo(pivot.x + normal.x + parallel.x, pivot.y + normal.y + parallel.y);
    path->lineTo(pivot.x - normal.x + parallel.x, pivot.y - normal.y + parallel.y);
    path->lineTo(stop);
  }
}

CapProc capFactory(Cap cap) {
  switch (cap) {
    case Cap::Round:
      return roundCapper;
    case Cap::Square:
      return squareCapper;
    default:
      return buttCapper;
  }
}

bool isClockwise(Point before, Point after) {
  return before.x * after.y > before.y * after.x;
}

enum class AngleType { Nearly180, Sharp, Shallow, NearlyLine };

AngleType dot2AngleType(float d) {
  if (d >= 0) return std::fabs(1 - d) <= kNearlyZero ? AngleType::NearlyLine : AngleType::Shallow;
  return std::fabs(1 + d) <= kNearlyZero ? AngleType::Nearly180 : AngleType::Sharp;
}

void handleInnerJoin(Path* inner, Point pivot, Point after) {
  // Going through the pivot keeps a radius larger than the segments from showing a diagonal.
  inner->lineTo(pivot);
  inner->lineTo(pivot.x - after.x, pivot.y - after.y);
}

void bluntJoiner(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
                 float radius, float, bool, bool) {
  Point after = afterUnitNormal * radius;
  if (!isClockwise(beforeUnitNormal, afterUnitNormal)) {
    std::swap(outer, inner);
    after = -after;
  }
  outer->lineTo(pivot.x + after.x, pivot.y + after.y);
  handleInnerJoin(inner, pivot, after);
}

// The circular arc of the given radius around pivot from the current point (pivot + from *
// radius) to pivot + to * radius, as one conic: from and to are unit vectors at most a quarter
// turn apart.
void addArcConic(Path* path, Point pivot, float radius, Point from, Point to) {
  const float cosine = dot(from, to);
  const Point control = pivot + (from + to) * (radius / (1 + cosine));
  path->conicTo(control, pivot + to * radius, std::sqrt((1 + cosine) * 0.5f));
}

void roundJoiner(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
                 float radius, float, bool, bool) {
  float d = dot(beforeUnitNormal, afterUnitNormal);
  if (dot2AngleType(d) == AngleType::NearlyLine) return;
  Point before = beforeUnitNormal, after = afterUnitNormal;
  bool ccw = false;
  if (!isClockwise(before, after)) {
    std::swap(outer, inner);
    before = -before;
    after = -after;
    ccw = true;
  }
  // The short way round from before to after: one conic up to a quarter turn, else two meeting
  // on the bisector, which is square to the chord (exact however close the turn is to a half).
  if (d >= 0) {
    addArcConic(outer, pivot, radius, before, after);
  } else {
    Point mid = ccw ? rotateCW(after - before) : rotateCCW(after - before);
    if (!mid.normalize()) return;
    addArcConic(outer, pivot, radius, before, mid);
    addArcConic(outer, pivot, radius, mid, after);
  }
  handleInnerJoin(inner, pivot, after * radius);
}

void miterJoiner(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
                 float radius, float invMiterLimit, bool prevIsLine, bool currIsLine) {
  float d = dot(beforeUnitNormal, afterUnitNormal);
  AngleType angleType = dot2AngleType(d);
  Point before = beforeUnitNormal, after = afterUnitNormal;
  Point mid;
  bool doMiter = true;
  if (angleType == AngleType::NearlyLine) return;
  if (angleType == AngleType::Nearly180) {
    currIsLine = false;
    doMiter = false;
  } else {
    bool ccw = !isClockwise(before, after);
    if (ccw) {
      std::swap(outer, inner);
      before = -before;
      after = -after;
    }
    if (d == 0 && invMiterLimit <= kRoot2Over2) {
      // An upright right angle: the miter point is exact.
      mid = (before + after) * radius;
    } else {
      float sinHalfAngle = std::sqrt((1 + d) * 0.5f);
      if (sinHalfAngle < invMiterLimit) {
        currIsLine = false;
        doMiter = false;
      } else {
        if (angleType == AngleType::Sharp) {
          mid = {after.y - before.y, before.x - after.x};
          if (ccw) mid = -mid;
        } else {
          mid = before + after;
        }
        mid.setLength(radius / sinHalfAngle);
      }
    }
    if (doMiter) {
      if (prevIsLine) {
        outer->setLastPt(pivot.x + mid.x, pivot.y + mid.y);
      } else {
        outer->lineTo(pivot.x + mid.x, pivot.y + mid.y);
      }
    }
  }
  after = after * radius;
  if (!currIsLine) outer->lineTo(pivot.x + after.x, pivot.y + after.y);
  handleInnerJoin(inner, pivot, after);
}

JoinProc joinFactory(Join join) {
  switch (join) {
    case Join::Round:
      return roundJoiner;
    case Join::Bevel:
      return bluntJoiner;
    default:
      return miterJoiner;
  }
}

// ---- curve tests

// The line tests of the per-vertex stroker are the same as this stroker's.
using vertex::cubicInLine;
using vertex::pointsWithinDist;
using vertex::quadInLine;
float ptToLine(Point pt, Point lineStart, Point lineEnd) {
  return vertex::pointToLineDistSquared(pt, lineStart, lineEnd);
}

// Whether the fitted quadratic's control polygon turns through an acute angle at its control
// point (scaling a leg does not change the sign of the dot product, so none is scaled).
bool sharpAngle(const Point quad[3]) {
  const Point toStart = quad[1] - quad[0];
  const Point toEnd = quad[1] - quad[2];
  const Point shorter = toStart.lengthSquared() > toEnd.lengthSquared() ? toEnd : toStart;
  if (!canNormalize(shorter)) return false;
  return dot(toStart, toEnd) > 0 && std::isfinite(std::max(toStart.lengthSquared(), toEnd.lengthSquared()));
}

// The fitting arithmetic of this stroker, inlined into the shared quadratic fit test.
struct FitMath {
  static Point quadPointAt(const Point quad[3], float t) { return evalQuadAt(quad, t); }
  static int intersectQuadRay(const Point line[2], const Point quad[3], float roots[2]) {
    return pathgeom::intersectQuadRay(line, quad, roots);
  }
  static bool isSharpAngle(const Point quad[3]) { return sharpAngle(quad); }
};

using vertex::QuadConstruct;
using ResultType = vertex::QuadFit;

class PathStroker {
 public:
  PathStroker(const Path& src, float radius, float miterLimit, Cap cap, Join join, float resScale,
              bool canIgnoreCenter)
      : radius_(radius), resScale_(resScale), canIgnoreCenter_(canIgnoreCenter) {
    invMiterLimit_ = 0;
    if (join == Join::Miter) {
      if (miterLimit <= 1) {
        join = Join::Bevel;
      } else {
        invMiterLimit_ = 1 / miterLimit;
      }
    }
    capper_ = capFactory(cap);
    isButt_ = cap != Cap::Round && cap != Cap::Square;
    joiner_ = joinFactory(join);
    outer_.reserve(src.countPoints() * 3, src.countVerbs() * 3);
    inner_.reserve(src.countPoints(), src.countVerbs());
    // The 4 matches the fill rasterizer's error term.
    invResScale_ = vertex::offsetTolerance(
        resScale, vertex::coordinateMagnitude(src.points().data(), src.countPoints()), radius);
    invResScaleSquared_ = invResScale_ * invResScale_;
  }

  bool hasOnlyMoveTo() const { return segmentCount_ == 0; }
  Point moveToPt() const { return firstPt_; }
  bool isCurrentContourEmpty() const {
    return isZeroLengthSincePoint(inner_, 0) && isZeroLengthSincePoint(outer_, firstOuterPtIndexInContour_);
  }

  void moveTo(Point pt) {
    if (segmentCount_ > 0) finishContour(false, false);
    segmentCount_ = 0;
    firstPt_ = prevPt_ = pt;
    joinCompleted_ = false;
  }

  void lineTo(Point currPt, const PathIter* iter = nullptr) {
    bool teenyLine = equalsWithinTolerance(prevPt_, currPt, kNearlyZero * invResScale_);
    if (isButt_ && teenyLine) return;
    if (teenyLine && (joinCompleted_ || (iter && hasValidTangent(iter)))) return;
    Point normal, unitNormal;
    if (!preJoinTo(currPt, &normal, &unitNormal, true)) return;
    outer_.lineTo(currPt.x + normal.x, currPt.y + normal.y);
    inner_.lineTo(currPt.x - normal.x, currPt.y - normal.y);
    postJoinTo(currPt, normal, unitNormal);
  }

  // Curves that reduce to a point or a line stroke as that line; iter, when given, lets a
  // curve of no length be skipped like a line of no length.
  void quadTo(Point pt1, Point pt2, const PathIter* iter = nullptr) {
    const Point quad[3] = {prevPt_, pt1, pt2};
    Point reduction;
    ReductionType rt = checkQuadLinear(quad, &reduction);
    curveTo(quad, rt, reduction, iter, [&] {
      // Cut at the sharpest turn, as cubics are.
      const QuadRays rays{quad, radius_};
      const float turn = findQuadMaxCurvature(quad);
      if (turn > kMinSpan && turn < 1 - kMinSpan) {
        strokeSides(rays, CurveKind::Quad, 0, turn);
        strokeSides(rays, CurveKind::Quad, turn, 1);
      } else {
        strokeSides(rays, CurveKind::Quad, 0, 1);
      }
    });
  }

  void conicTo(Point pt1, Point pt2, float weight, const PathIter* iter = nullptr) {
    const Conic conic(prevPt_, pt1, pt2, weight);
    Point reduction;
    ReductionType rt = checkConicLinear(conic, &reduction);
    curveTo(conic.pts, rt, reduction, iter, [&] {
      strokeSides(ConicRays{conic, radius_}, CurveKind::Conic, 0, 1);
    });
  }

  void cubicTo(Point pt1, Point pt2, Point pt3, const PathIter* iter = nullptr) {
    const Point cubic[4] = {prevPt_, pt1, pt2, pt3};
    Point reduction[3];
    const Point* tangentPt = nullptr;
    int reductionCount = 0;
    ReductionType rt = checkCubicLinear(cubic, reduction, &tangentPt, &reductionCount);
    if (rt == ReductionType::Point || rt == ReductionType::Line) {
      lineTo(pt3, iter);
      return;
    }
    if (rt == ReductionType::Degenerate) {
      lineTo(reduction[0]);
      JoinProc save = joiner_;
      joiner_ = roundJoiner;
      for (int i = 1; i < reductionCount; ++i) lineTo(reduction[i]);
      lineTo(pt3);
      joiner_ = save;
      return;
    }
    Point normalAB, unitAB, normalCD, unitCD;
    if (!preJoinTo(*tangentPt, &normalAB, &unitAB, false)) {
      lineTo(pt3);
      return;
    }
    // Spans run between inflections and the points where the speed peaks or dips (the sharpest
    // turns, unless the speed there is too small to give a direction): each then bends one way
    // with its turn at an end, which the fitted quadratics follow with fewer halvings.
    const CubicRays rays(cubic, radius_);
    float tValues[5];
    int count = findCubicInflections(cubic, tValues);
    float turns[3];
    const int turnCount = findCubicMaxCurvature(cubic, turns);
    const float legs = (cubic[1] - cubic[0]).lengthSquared() + (cubic[2] - cubic[1]).lengthSquared() +
                       (cubic[3] - cubic[2]).lengthSquared();
    for (int i = 0; i < turnCount; ++i) {
      if (rays.derivative(turns[i]).lengthSquared() > legs * 1e-8f) tValues[count++] = turns[i];
    }
    std::sort(tValues, tValues + count);
    count = static_cast<int>(
        std::unique(tValues, tValues + count, [](float a, float b) { return b - a < kMinSpan; }) - tValues);
    while (count > 0 && tValues[count - 1] > 1 - kMinSpan) --count;
    while (count > 0 && tValues[0] < kMinSpan) {
      std::copy(tValues + 1, tValues + count, tValues);
      --count;
    }
    float lastT = 0;
    for (int index = 0; index <= count; ++index) {
      float nextT = index < count ? tValues[index] : 1;
      strokeSides(rays, CurveKind::Cubic, lastT, nextT);
      lastT = nextT;
    }
    float cusp = findCubicCusp(cubic);
    if (cusp > 0) {
      Point loc = evalCubicAt(cubic, cusp);
      cusper_.addCircle(loc.x, loc.y, radius_);
    }
    // The join is emitted even when a side failed part way, so the inner side is reversed whole.
    setCubicEndNormal(cubic, normalAB, unitAB, &normalCD, &unitCD);
    postJoinTo(pt3, normalCD, unitCD);
  }

  void close(bool isLine) { finishContour(true, isLine); }

  void done(Path* dst, bool isLine) {
    finishContour(false, isLine);
    *dst = std::move(outer_);
  }

 private:
  enum class ReductionType { Point, Line, Quad, Degenerate };
  enum class CurveKind { Quad, Conic, Cubic };

  // A curve's point at one parameter and its direction there scaled to the stroke radius. Both
  // sides of the outline are offset from the same rays, so each is evaluated once for both.
  struct CurveRay {
    Point pt;
    Point dir;
  };

  struct QuadRays {
    const Point* quad;
    float radius;
    CurveRay operator()(float t) const {
      CurveRay ray;
      Point dxy;
      evalQuadAt(quad, t, &ray.pt, &dxy);
      if (dxy.isZero()) dxy = quad[2] - quad[0];
      ray.dir = vertex::rayDirection(dxy, radius);
      return ray;
    }
  };

  struct ConicRays {
    const Conic& conic;
    float radius;
    CurveRay operator()(float t) const {
      CurveRay ray;
      Point dxy;
      conic.evalAt(t, &ray.pt, &dxy);
      if (dxy.isZero()) dxy = conic.pts[2] - conic.pts[0];
      ray.dir = vertex::rayDirection(dxy, radius);
      return ray;
    }
  };

  // Point and derivative as evalCubicAt computes them, with the derivative's coefficients worked
  // out once per cubic.
  struct CubicRays {
    CubicRays(const Point c[4], float r)
        : cubic(c),
          a(c[3] + (c[1] - c[2]) * 3 - c[0]),
          b(c[2] - c[1] * 2 + c[0]),
          c1(c[1] - c[0]),
          radius(r) {}
    const Point* cubic;
    Point a, b, c1;
    float radius;
    Point derivative(float t) const { return ((a * t + b * 2) * t + c1) * 3; }
    CurveRay operator()(float t) const {
      const Point* c = cubic;
      const float mt = 1 - t;
      const float wa = mt * mt * mt, wb = 3 * mt * mt * t, wc = 3 * mt * t * t, wd = t * t * t;
      CurveRay ray;
      ray.pt = {wa * c[0].x + wb * c[1].x + wc * c[2].x + wd * c[3].x,
                wa * c[0].y + wb * c[1].y + wc * c[2].y + wd * c[3].y};
      Point dxy;
      if ((t == 0 && c[0] == c[1]) || (t == 1 && c[2] == c[3])) {
        dxy = t == 0 ? c[2] - c[0] : c[3] - c[1];
        if (dxy.isZero()) dxy = c[3] - c[0];
      } else {
        dxy = derivative(t);
      }
      if (dxy.isZero()) {
        dxy = vertex::cubicRayDirection(
            c, t, dxy, [](const Point cc[4], float ct, Point out[7]) { chopCubicAt(cc, out, ct); });
      }
      ray.dir = vertex::rayDirection(dxy, radius);
      return ray;
    }
  };

  // One side of the outline while a curve span is offset: 1 to the left, -1 to the right.
  struct Side {
    Path* path;
    float flip;
    // A tolerance far below the curve's size would subdivide down to the float resolution of
    // the parameter: a side stops, like at the depth limit, after this many pieces.
    int budget = kMaxCallsPerSide;
    bool foundTangents = false;
    bool failed = false;
  };

  // A piece [startT, endT] of the span, its end rays and, once needed, the ray at its middle.
  struct Piece {
    float startT, midT, endT;
    CurveRay start, end, mid;
    bool midSet = false;

    // The first or second half; false when the parameter cannot be split further.
    bool half(bool second, Piece* out) const {
      out->startT = second ? midT : startT;
      out->endT = second ? endT : midT;
      out->midT = (out->startT + out->endT) * 0.5f;
      out->midSet = false;
      return out->startT < out->midT && out->midT < out->endT;
    }
  };

  enum class Fit { Done, Split, Failed };

  static bool hasValidTangent(const PathIter* iter) {
    PathIter copy = *iter;
    Point pts[4];
    for (;;) {
      Verb v = copy.next(pts);
      switch (v) {
        case Verb::Move:
          return false;
        case Verb::Line:
          if (pts[0] == pts[1]) continue;
          return true;
        case Verb::Quad:
        case Verb::Conic:
          if (pts[0] == pts[1] && pts[0] == pts[2]) continue;
          return true;
        case Verb::Cubic:
          if (pts[0] == pts[1] && pts[0] == pts[2] && pts[0] == pts[3]) continue;
          return true;
        default:
          return false;
      }
    }
  }

  bool preJoinTo(Point currPt, Point* normal, Point* unitNormal, bool currIsLine) {
    float prevX = prevPt_.x, prevY = prevPt_.y;
    if (!setNormalUnitNormal(prevPt_, currPt, resScale_, radius_, normal, unitNormal)) {
      if (isButt_) return false;
      // Round and square caps draw zero-length segments: upright by default.
      *normal = {radius_, 0};
      *unitNormal = {1, 0};
    }
    if (segmentCount_ == 0) {
      firstNormal_ = *normal;
      firstUnitNormal_ = *unitNormal;
      firstOuterPt_ = {prevX + normal->x, prevY + normal->y};
      outer_.moveTo(firstOuterPt_);
      inner_.moveTo(prevX - normal->x, prevY - normal->y);
    } else {
      joiner_(&outer_, &inner_, prevUnitNormal_, prevPt_, *unitNormal, radius_, invMiterLimit_, prevIsLine_,
              currIsLine);
    }
    prevIsLine_ = currIsLine;
    return true;
  }

  void postJoinTo(Point currPt, Point normal, Point unitNormal) {
    joinCompleted_ = true;
    prevPt_ = currPt;
    prevUnitNormal_ = unitNormal;
    prevNormal_ = normal;
    segmentCount_ += 1;
  }

  void finishContour(bool closeIt, bool currIsLine) {
    if (segmentCount_ > 0) {
      Point pt;
      if (closeIt) {
        joiner_(&outer_, &inner_, prevUnitNormal_, prevPt_, firstUnitNormal_, radius_, invMiterLimit_,
                prevIsLine_, currIsLine);
        outer_.close();
        if (canIgnoreCenter_) {
          // Keep only the larger side.
          if (inner_.getBounds().contains(outer_.getBounds())) std::swap(inner_, outer_);
        } else {
          inner_.getLastPt(&pt);
          outer_.moveTo(pt);
          reversePathTo(&outer_, inner_);
          outer_.close();
        }
      } else {
        inner_.getLastPt(&pt);
        capper_(&outer_, prevPt_, prevNormal_, pt, currIsLine ? &inner_ : nullptr);
        reversePathTo(&outer_, inner_);
        capper_(&outer_, firstPt_, -firstNormal_, firstOuterPt_, prevIsLine_ ? &inner_ : nullptr);
        outer_.close();
      }
      if (!cusper_.isEmpty()) {
        outer_.addPath(cusper_);
        cusper_.rewind();
      }
    }
    inner_.rewind();
    segmentCount_ = -1;
    firstOuterPtIndexInContour_ = outer_.countPoints();
  }

  static ReductionType checkQuadLinear(const Point quad[3], Point* reduction) {
    bool degAB = degenerateVector(quad[1] - quad[0]);
    bool degBC = degenerateVector(quad[2] - quad[1]);
    if (degAB && degBC) return ReductionType::Point;
    if (degAB || degBC) return ReductionType::Line;
    if (!quadInLine(quad)) return ReductionType::Quad;
    float t = findQuadMaxCurvature(quad);
    if (t == 0 || t == 1) return ReductionType::Line;
    *reduction = evalQuadAt(quad, t);
    return ReductionType::Degenerate;
  }

  static ReductionType checkConicLinear(const Conic& conic, Point* reduction) {
    bool degAB = degenerateVector(conic.pts[1] - conic.pts[0]);
    bool degBC = degenerateVector(conic.pts[2] - conic.pts[1]);
    if (degAB && degBC) return ReductionType::Point;
    if (degAB || degBC) return ReductionType::Line;
    if (!quadInLine(conic.pts)) return ReductionType::Quad;
    // The quadratic's curvature stands in for the conic's.
    float t = findQuadMaxCurvature(conic.pts);
    if (t == 0 || std::isnan(t)) return ReductionType::Line;
    *reduction = conic.evalAt(t);
    return ReductionType::Degenerate;
  }

  // Strokes a quadratic or conic (pts: start, control, end) classified as rt; strokeSides
  // offsets the curve on both sides.
  template <typename StrokeSide>
  void curveTo(const Point pts[3], ReductionType rt, Point reduction, const PathIter* iter,
               const StrokeSide& strokeSide) {
    if (rt == ReductionType::Point || rt == ReductionType::Line) {
      lineTo(pts[2], iter);
      return;
    }
    if (rt == ReductionType::Degenerate) {
      lineTo(reduction);
      JoinProc save = joiner_;
      joiner_ = roundJoiner;
      lineTo(pts[2]);
      joiner_ = save;
      return;
    }
    Point normalAB, unitAB, normalBC, unitBC;
    if (!preJoinTo(pts[1], &normalAB, &unitAB, false)) {
      lineTo(pts[2]);
      return;
    }
    strokeSide();
    setQuadEndNormal(pts, normalAB, unitAB, &normalBC, &unitBC);
    postJoinTo(pts[2], normalBC, unitBC);
  }

  static ReductionType checkCubicLinear(const Point cubic[4], Point reduction[3], const Point** tangentPt,
                                        int* reductionCount) {
    bool degAB = degenerateVector(cubic[1] - cubic[0]);
    bool degBC = degenerateVector(cubic[2] - cubic[1]);
    bool degCD = degenerateVector(cubic[3] - cubic[2]);
    if (degAB && degBC && degCD) return ReductionType::Point;
    if (int(degAB) + int(degBC) + int(degCD) == 2) return ReductionType::Line;
    if (!cubicInLine(cubic)) {
      *tangentPt = degAB ? &cubic[2] : &cubic[1];
      return ReductionType::Quad;
    }
    float tValues[3];
    int count = findCubicMaxCurvature(cubic, tValues);
    int rCount = 0;
    for (int i = 0; i < count; ++i) {
      float t = tValues[i];
      if (0 >= t || t >= 1) continue;
      reduction[rCount] = evalCubicAt(cubic, t);
      if (reduction[rCount] != cubic[0] && reduction[rCount] != cubic[3]) ++rCount;
    }
    if (rCount == 0) return ReductionType::Line;
    *reductionCount = rCount;
    return ReductionType::Degenerate;
  }

  void setQuadEndNormal(const Point quad[3], Point normalAB, Point unitNormalAB, Point* normalBC,
                        Point* unitNormalBC) {
    if (!setNormalUnitNormal(quad[1], quad[2], resScale_, radius_, normalBC, unitNormalBC)) {
      *normalBC = normalAB;
      *unitNormalBC = unitNormalAB;
    }
  }

  void setCubicEndNormal(const Point cubic[4], Point normalAB, Point unitNormalAB, Point* normalCD,
                         Point* unitNormalCD) {
    Point ab = cubic[1] - cubic[0];
    Point cd = cubic[3] - cubic[2];
    bool degAB = degenerateVector(ab);
    bool degCD = degenerateVector(cd);
    if (!(degAB && degCD)) {
      if (degAB) {
        ab = cubic[2] - cubic[0];
        degAB = degenerateVector(ab);
      }
      if (degCD) {
        cd = cubic[3] - cubic[1];
        degCD = degenerateVector(cd);
      }
      if (!degAB && !degCD && setNormalUnitNormal(cd, radius_, normalCD, unitNormalCD)) return;
    }
    *normalCD = normalAB;
    *unitNormalCD = unitNormalAB;
  }

  // Offsets the span [tStart, tEnd] of the curve that rays evaluates on both sides, fitting
  // quadratics by recursive halving.
  template <typename Rays>
  void strokeSides(const Rays& rays, CurveKind kind, float tStart, float tEnd) {
    Side sides[2] = {{&outer_, 1}, {&inner_, -1}};
    Piece piece;
    piece.startT = tStart;
    piece.endT = tEnd;
    piece.midT = (tStart + tEnd) * 0.5f;
    piece.start = rays(tStart);
    piece.end = rays(tEnd);
    strokePiece(rays, kind, sides, piece, 0, 3);
  }

  // Fits the piece on the sides in the mask (bit 0 outer, bit 1 inner) and halves it for the
  // sides it does not fit yet. A side that fails stops for the rest of the span.
  template <typename Rays>
  void strokePiece(const Rays& rays, CurveKind kind, Side sides[2], Piece& piece, int depth, unsigned mask) {
    unsigned split = 0;
    for (unsigned i = 0; i < 2; ++i) {
      if (!(mask >> i & 1)) continue;
      const Fit fit = fitSide(rays, kind, sides[i], piece, depth);
      if (fit == Fit::Split) split |= 1u << i;
      sides[i].failed = fit == Fit::Failed;
    }
    for (int second = 0; second < 2 && split; ++second) {
      Piece half;
      // Cubic pieces too short to halve end in a line (quadratics and conics run into the
      // depth limit instead).
      if (!piece.half(second, &half) && kind == CurveKind::Cubic) {
        for (unsigned i = 0; i < 2; ++i) {
          if (split >> i & 1) sides[i].path->lineTo(offsetPoint(piece.end, sides[i].flip));
        }
        return;
      }
      half.start = second ? midRay(rays, piece) : piece.start;
      half.end = second ? piece.end : midRay(rays, piece);
      strokePiece(rays, kind, sides, half, depth + 1, split);
      for (unsigned i = 0; i < 2; ++i) {
        if (sides[i].failed) split &= ~(1u << i);
      }
    }
  }

  template <typename Rays>
  const CurveRay& midRay(const Rays& rays, Piece& piece) const {
    if (!piece.midSet) {
      piece.mid = rays(piece.midT);
      piece.midSet = true;
    }
    return piece.mid;
  }

  static Point offsetPoint(const CurveRay& ray, float flip) {
    Point pt;
    vertex::offsetRayPoints(ray.pt, ray.dir, flip, &pt, nullptr);
    return pt;
  }

  // Tries the quadratic through the piece's offset ends on one side: emits it (or a line) when
  // it is close enough, else asks for a split, or fails past the depth or piece limits.
  template <typename Rays>
  Fit fitSide(const Rays& rays, CurveKind kind, Side& side, Piece& piece, int depth) {
    if (--side.budget < 0) return Fit::Failed;
    QuadConstruct qp;
    vertex::offsetRayPoints(piece.start.pt, piece.start.dir, side.flip, &qp.quad[0], &qp.tangentStart);
    vertex::offsetRayPoints(piece.end.pt, piece.end.dir, side.flip, &qp.quad[2], &qp.tangentEnd);
    auto closeEnough = [&] {
      const CurveRay& mid = midRay(rays, piece);
      Point ray[2] = {offsetPoint(mid, side.flip), mid.pt};
      return vertex::strokeCloseEnough(qp.quad, ray, qp, invResScale_, FitMath());
    };
    if (kind != CurveKind::Cubic) {
      ResultType rt = vertex::intersectRay(&qp, true, invResScaleSquared_);
      if (rt == ResultType::Quad) rt = closeEnough();
      if (rt == ResultType::Quad) {
        side.path->quadTo(qp.quad[1], qp.quad[2]);
        return Fit::Done;
      }
      if (rt == ResultType::Degenerate) {
        side.path->lineTo(qp.quad[2]);
        return Fit::Done;
      }
      return depth + 1 > kRecursiveLimits[kind == CurveKind::Conic ? 2 : 3] ? Fit::Failed : Fit::Split;
    }
    ResultType rt = vertex::intersectRay(&qp, true, invResScaleSquared_);
    if (!side.foundTangents) {
      if (rt != ResultType::Quad) {
        // Until the end tangents meet, a piece whose middle lies on its chord is a line.
        if ((rt == ResultType::Degenerate || pointsWithinDist(qp.quad[0], qp.quad[2], invResScale_)) &&
            ptToLine(offsetPoint(midRay(rays, piece), side.flip), qp.quad[0], qp.quad[2]) <
                invResScaleSquared_) {
          side.path->lineTo(qp.quad[2]);
          return Fit::Done;
        }
      } else {
        side.foundTangents = true;
      }
    }
    if (side.foundTangents) {
      if (rt == ResultType::Quad) rt = closeEnough();
      if (rt == ResultType::Quad) {
        side.path->quadTo(qp.quad[1], qp.quad[2]);
        return Fit::Done;
      }
      if (rt == ResultType::Degenerate && !qp.oppositeTangents) {
        side.path->lineTo(qp.quad[2]);
        return Fit::Done;
      }
    }
    if (!qp.quad[2].isFinite()) return Fit::Failed;
    return depth + 1 > kRecursiveLimits[side.foundTangents ? 1 : 0] ? Fit::Failed : Fit::Split;
  }

  float radius_;
  float invMiterLimit_ = 0;
  float resScale_;
  float invResScale_;
  float invResScaleSquared_;
  Point firstNormal_, prevNormal_, firstUnitNormal_, prevUnitNormal_;
  Point firstPt_, prevPt_;
  Point firstOuterPt_;
  int firstOuterPtIndexInContour_ = 0;
  int segmentCount_ = -1;
  bool prevIsLine_ = false;
  bool canIgnoreCenter_;
  bool isButt_ = true;
  bool joinCompleted_ = false;
  static constexpr int kMaxCallsPerSide = 1 << 16;
  CapProc capper_;
  JoinProc joiner_;
  Path inner_, outer_, cusper_;
};

Direction reverseDirection(Direction d) {
  return d == Direction::CW ? Direction::CCW : Direction::CW;
}

void addBevel(Path* path, const Rect& r, const Rect& outer, Direction dir) {
  Point pts[8] = {{r.left, outer.top},     {r.right, outer.top},    {outer.right, r.top},
                  {outer.right, r.bottom}, {r.right, outer.bottom}, {r.left, outer.bottom},
                  {outer.left, r.bottom},  {outer.left, r.top}};
  if (dir == Direction::CCW) std::reverse(pts, pts + 8);
  path->addPoly(pts, 8, true);
}

void strokeRect(const Rect& origRect, const StrokeParams& params, Path* dst, Direction dir) {
  dst->reset();
  float radius = params.width * 0.5f;
  if (radius <= 0) return;
  float rw = origRect.width(), rh = origRect.height();
  if ((rw < 0) != (rh < 0)) dir = reverseDirection(dir);
  Rect rect = origRect.makeSorted();
  rw = rect.width();
  rh = rect.height();
  Rect r = rect;
  r.outset(radius, radius);
  Join join = params.join;
  if (join == Join::Miter && params.miterLimit < kSqrt2) join = Join::Bevel;
  switch (join) {
    case Join::Miter:
      dst->addRect(r, dir);
      break;
    case Join::Bevel:
      addBevel(dst, rect, r, dir);
      break;
    case Join::Round:
      dst->addRoundRect(r, radius, radius, dir);
      break;
  }
  if (params.width < std::min(rw, rh) && !params.doFill) {
    r = rect;
    r.inset(radius, radius);
    dst->addRect(r, reverseDirection(dir));
  }
}

}  // namespace

void strokePath(const Path& srcRef, const StrokeParams& params, Path* dst) {
  if (!dst) return;
  Path srcCopy;
  const Path* srcPtr = &srcRef;
  if (dst == &srcRef) {
    srcCopy = srcRef;
    srcPtr = &srcCopy;
  }
  const Path& src = *srcPtr;
  float radius = params.width * 0.5f;
  if (!(radius > 0) || !std::isfinite(radius)) {
    // No outline: an empty path.
    *dst = Path();
    return;
  }
  float resScale = params.resScale > 0 && std::isfinite(params.resScale) ? params.resScale : 1;
  {
    Rect rect;
    bool isClosed = false;
    Direction dir;
    if (src.isRect(&rect, &isClosed, &dir) && isClosed) {
      strokeRect(rect, params, dst, dir);
      if (src.isInverseFillType()) dst->toggleInverseFillType();
      return;
    }
  }
  // Filling a convex, closed, line-only path hides the stroke's inner side.
  bool ignoreCenter = params.doFill && src.getSegmentMasks() == kLineSegmentMask &&
                      src.isLastContourClosed() && src.isConvex();
  PathStroker stroker(src, radius, params.miterLimit, params.cap, params.join, resScale, ignoreCenter);
  PathIter iter(src, false);
  Verb lastSegment = Verb::Move;
  Point pts[4];
  for (;;) {
    Verb v = iter.next(pts);
    if (v == Verb::Done) break;
    switch (v) {
      case Verb::Move:
        stroker.moveTo(pts[0]);
        break;
      case Verb::Line:
        stroker.lineTo(pts[1], &iter);
        lastSegment = Verb::Line;
        break;
      case Verb::Quad:
        stroker.quadTo(pts[1], pts[2], &iter);
        lastSegment = Verb::Quad;
        break;
      case Verb::Conic:
        stroker.conicTo(pts[1], pts[2], iter.conicWeight(), &iter);
        lastSegment = Verb::Conic;
        break;
      case Verb::Cubic:
        stroker.cubicTo(pts[1], pts[2], pts[3], &iter);
        lastSegment = Verb::Cubic;
        break;
      case Verb::Close:
        if (params.cap != Cap::Butt) {
          // A move followed by a close strokes as a zero-length line, which round and
          // square caps draw.
          if (stroker.hasOnlyMoveTo()) {
            stroker.lineTo(stroker.moveToPt());
            lastSegment = Verb::Line;
            break;
          }
          if (stroker.isCurrentContourEmpty()) {
            lastSegment = Verb::Line;
            break;
          }
        }
        stroker.close(lastSegment == Verb::Line);
        break;
      default:
        break;
    }
  }
  stroker.done(dst, lastSegment == Verb::Line);
  if (params.doFill && !ignoreCenter) {
    if (src.getFirstDirection() == FirstDirection::CCW) {
      dst->reverseAddPath(src);
    } else {
      dst->addPath(src);
    }
  }
  dst->setFillType(FillType::Winding);
  if (src.isInverseFillType()) dst->toggleInverseFillType();
}

// ---------------------------------------------------------------- StrokeRec

StrokeRec::StrokeRec(InitStyle s) {
  width_ = s == InitStyle::Fill ? -1 : 0;
}

StrokeRec::Style StrokeRec::getStyle() const {
  if (width_ < 0) return Style::Fill;
  if (width_ == 0) return strokeAndFill_ ? Style::Fill : Style::Hairline;
  return strokeAndFill_ ? Style::StrokeAndFill : Style::Stroke;
}

void StrokeRec::setFillStyle() {
  width_ = -1;
  strokeAndFill_ = false;
}

void StrokeRec::setHairlineStyle() {
  width_ = 0;
  strokeAndFill_ = false;
}

void StrokeRec::setStrokeStyle(float width, bool strokeAndFill) {
  if (!(width >= 0) || !std::isfinite(width)) return;
  if (strokeAndFill && width == 0) {
    // Hairline and fill is a fill.
    setFillStyle();
  } else {
    width_ = width;
    strokeAndFill_ = strokeAndFill;
  }
}

void StrokeRec::setStrokeParams(Cap cap, Join join, float miterLimit) {
  cap_ = cap;
  join_ = join;
  if (miterLimit >= 0) miterLimit_ = miterLimit;
}

void StrokeRec::setResScale(float rs) {
  if (rs > 0 && std::isfinite(rs)) resScale_ = rs;
}

bool StrokeRec::needToApply() const {
  Style s = getStyle();
  return s == Style::Stroke || s == Style::StrokeAndFill;
}

bool StrokeRec::applyToPath(Path* dst, const Path& src) const {
  if (!dst || !needToApply()) return false;
  StrokeParams p;
  p.width = width_;
  p.miterLimit = miterLimit_;
  p.cap = cap_;
  p.join = join_;
  p.resScale = resScale_;
  p.doFill = strokeAndFill_;
  strokePath(src, p, dst);
  return true;
}

float StrokeRec::getInflationRadius() const {
  if (width_ < 0) return 0;
  if (width_ == 0) return 1;
  float multiplier = 1;
  if (join_ == Join::Miter) multiplier = std::max(multiplier, miterLimit_);
  if (cap_ == Cap::Square) multiplier = std::max(multiplier, kSqrt2);
  return width_ / 2 * multiplier;
}

bool StrokeRec::operator==(const StrokeRec& o) const {
  return width_ == o.width_ && miterLimit_ == o.miterLimit_ && cap_ == o.cap_ && join_ == o.join_ &&
         strokeAndFill_ == o.strokeAndFill_ && resScale_ == o.resScale_;
}

}  // namespace pathgeom
