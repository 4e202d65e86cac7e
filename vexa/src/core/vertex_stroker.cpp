#include "vexa/src/core/vertex_stroker.h"

#include <algorithm>
#include <cmath>

#include "pathgeom/vertex_stroke_geometry.h"

namespace vexa {
namespace {

namespace geo = pathgeom::vertex;
using GPoint = pathgeom::Point;

constexpr float kNearlyZero = 1.0f / 4096;
constexpr int kQuadRecursionLimit = 33;
constexpr int kTangentRecursionLimit = 15;
constexpr int kCubicRecursionLimit = 24;
constexpr int kOuter = 1;
constexpr int kInner = -1;

GPoint G(const Point& p) {
  return {p.x, p.y};
}
Point V(const GPoint& p) {
  return {p.x, p.y};
}

// Zero or not finite: no direction can be taken from it.
bool DegenerateVector(const Point& v) {
  return !(std::isfinite(v.x) && std::isfinite(v.y) && (v.x != 0 || v.y != 0));
}

bool SetNormal(const Point& before, const Point& after, float scale, float radius, Point* normal,
               Point* unitNormal) {
  GPoint n, u;
  if (!geo::setNormalFromPoints(G(before), G(after), scale, radius, &n, &u)) {
    return false;
  }
  *normal = V(n);
  *unitNormal = V(u);
  return true;
}

bool SetNormal(const Point& vector, float radius, Point* normal, Point* unitNormal) {
  GPoint n, u;
  if (!geo::setNormalFromVector(G(vector), radius, &n, &u)) {
    return false;
  }
  *normal = V(n);
  *unitNormal = V(u);
  return true;
}

float InverseMiterLimit(const VertexStrokeStyle& style) {
  return style.join == 0 && style.miterLimit > 1 ? 1 / style.miterLimit : 0;
}

enum class Reduction { Point = 0, Line = 1, Curve = 2, Degenerate = 3, Degenerate2 = 4, Degenerate3 = 5 };

Reduction CheckQuadLinear(const Point quad[3], Point* reduction) {
  bool ab = DegenerateVector(quad[1] - quad[0]);
  bool bc = DegenerateVector(quad[2] - quad[1]);
  if (ab && bc) {
    return Reduction::Point;
  }
  if (ab || bc) {
    return Reduction::Line;
  }
  GPoint g[3] = {G(quad[0]), G(quad[1]), G(quad[2])};
  if (!geo::quadInLine(g)) {
    return Reduction::Curve;
  }
  float t = geo::quadMaxCurvatureT(g);
  if (t == 0 || t == 1) {
    return Reduction::Line;
  }
  *reduction = V(geo::quadPointAt(g, t));
  return Reduction::Degenerate;
}

Reduction CheckCubicLinear(const Point cubic[4], Point reduction[3], const Point** tangentPoint) {
  bool ab = DegenerateVector(cubic[1] - cubic[0]);
  bool bc = DegenerateVector(cubic[2] - cubic[1]);
  bool cd = DegenerateVector(cubic[3] - cubic[2]);
  if (ab && bc && cd) {
    return Reduction::Point;
  }
  if (int(ab) + int(bc) + int(cd) == 2) {
    return Reduction::Line;
  }
  GPoint g[4] = {G(cubic[0]), G(cubic[1]), G(cubic[2]), G(cubic[3])};
  if (!geo::cubicInLine(g)) {
    *tangentPoint = ab ? &cubic[2] : &cubic[1];
    return Reduction::Curve;
  }
  float tValues[3];
  int count = geo::cubicMaxCurvature(g, tValues);
  int reductions = 0;
  for (int i = 0; i < count; ++i) {
    float t = tValues[i];
    if (t <= 0 || t >= 1) {
      continue;
    }
    GPoint p;
    geo::evalCubic(g, t, &p, nullptr, nullptr);
    reduction[reductions] = V(p);
    if (reduction[reductions] != cubic[0] && reduction[reductions] != cubic[3]) {
      ++reductions;
    }
  }
  if (reductions == 0) {
    return Reduction::Line;
  }
  return static_cast<Reduction>(static_cast<int>(Reduction::Curve) + reductions);
}

// Appends the last contour of `path` reversed, after its first move, to `dst`.
void ReversePathTo(pathgeom::Path* dst, const pathgeom::Path& path) {
  const auto& verbs = path.verbs();
  const auto& points = path.points();
  const auto& weights = path.conicWeights();
  int pointIndex = static_cast<int>(points.size()) - 1;
  int weightIndex = static_cast<int>(weights.size());
  for (auto it = verbs.rbegin(); it != verbs.rend(); ++it) {
    pathgeom::Verb verb = *it;
    pointIndex -= pathgeom::pointsInVerb(verb);
    const GPoint* p = points.data() + pointIndex;
    switch (verb) {
      case pathgeom::Verb::Move:
        return;
      case pathgeom::Verb::Line:
        dst->lineTo(p[0]);
        break;
      case pathgeom::Verb::Quad:
        dst->quadTo(p[1], p[0]);
        break;
      case pathgeom::Verb::Conic: {
        GPoint start;
        dst->getLastPt(&start);
        auto quads = geo::conicToQuads(start, p[1], p[0], weights[--weightIndex]);
        for (size_t i = 0; i + 2 < quads.size(); i += 3) {
          dst->quadTo(quads[i + 1], quads[i + 2]);
        }
        break;
      }
      case pathgeom::Verb::Cubic:
        dst->cubicTo(p[2], p[1], p[0]);
        break;
      default:
        break;
    }
  }
}

}  // namespace

VertexStroker::VertexStroker(float radius, float resScale)
    : radius_(radius),
      resScale_(resScale),
      invResScale_(1 / (4 * resScale)),
      tolerance_(invResScale_),
      toleranceSquared_(invResScale_ * invResScale_) {}

void VertexStroker::moveTo(const Point& point, const VertexStrokeStyle& style) {
  if (segmentCount_ > 0) {
    finishContour(false, false, style);
  }
  segmentCount_ = 0;
  firstPt_ = prevPt_ = point;
  joinCompleted_ = false;
}

bool VertexStroker::preJoinTo(const Point& point, Point* normal, Point* unitNormal, bool isLine,
                              const VertexStrokeStyle& style) {
  if (!SetNormal(prevPt_, point, resScale_, radius_, normal, unitNormal)) {
    if (geo::capProcFor(style.cap) == &geo::buttCap) {
      return false;
    }
    // Round and square caps still draw zero-length segments.
    *normal = {radius_, 0};
    *unitNormal = {1, 0};
  }
  if (segmentCount_ == 0) {
    firstNormal_ = *normal;
    firstUnitNormal_ = *unitNormal;
    firstOuterPt_ = prevPt_ + *normal;
    firstStyle_ = style;
    outer_.moveTo(G(firstOuterPt_));
    inner_.moveTo(G(prevPt_ - *normal));
  } else {
    geo::joinProcFor(style.join)(&outer_, &inner_, G(prevUnitNormal_), G(prevPt_), G(*unitNormal), radius_,
                                 InverseMiterLimit(style), prevIsLine_, isLine);
  }
  prevIsLine_ = isLine;
  lastStyle_ = style;
  return true;
}

void VertexStroker::postJoinTo(const Point& point, const Point& normal, const Point& unitNormal) {
  joinCompleted_ = true;
  prevPt_ = point;
  prevUnitNormal_ = unitNormal;
  prevNormal_ = normal;
  segmentCount_ += 1;
}

void VertexStroker::finishContour(bool close, bool isLine, const VertexStrokeStyle& style) {
  if (segmentCount_ > 0) {
    if (close) {
      geo::joinProcFor(firstStyle_.join)(&outer_, &inner_, G(prevUnitNormal_), G(prevPt_),
                                         G(firstUnitNormal_), radius_, InverseMiterLimit(firstStyle_),
                                         prevIsLine_, isLine);
      outer_.close();
      // The inner side as its own contour, reversed.
      GPoint last;
      inner_.getLastPt(&last);
      outer_.moveTo(last);
      ReversePathTo(&outer_, inner_);
      outer_.close();
    } else {
      GPoint innerLast;
      inner_.getLastPt(&innerLast);
      geo::capProcFor(style.cap)(&outer_, G(prevPt_), G(prevNormal_), innerLast, isLine ? &inner_ : nullptr);
      ReversePathTo(&outer_, inner_);
      geo::capProcFor(firstStyle_.cap)(&outer_, G(firstPt_), G(-firstNormal_), G(firstOuterPt_),
                                       prevIsLine_ ? &inner_ : nullptr);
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

void VertexStroker::lineTo(const Point& point, const VertexStrokeStyle& style) {
  float tolerance = kNearlyZero * invResScale_;
  bool teenyLine = std::fabs(prevPt_.x - point.x) <= tolerance && std::fabs(prevPt_.y - point.y) <= tolerance;
  if (teenyLine && (geo::capProcFor(style.cap) == &geo::buttCap || joinCompleted_)) {
    return;
  }
  Point normal, unitNormal;
  if (!preJoinTo(point, &normal, &unitNormal, true, style)) {
    return;
  }
  outer_.lineTo(G(point + normal));
  inner_.lineTo(G(point - normal));
  postJoinTo(point, normal, unitNormal);
}

void VertexStroker::initStroke(int strokeType, QuadConstruct* construct, float startT, float endT) {
  strokeType_ = static_cast<int8_t>(strokeType);
  foundTangents_ = false;
  recursionDepth_ = 0;
  construct->init(startT, endT);
}

void VertexStroker::setCurveTolerance(const GPoint* points, int count) {
  tolerance_ = geo::offsetTolerance(resScale_, geo::coordinateMagnitude(points, count), radius_);
  toleranceSquared_ = tolerance_ * tolerance_;
}

void VertexStroker::quadTo(const Point& control, const Point& end, const VertexStrokeStyle& style) {
  const Point quad[3] = {prevPt_, control, end};
  Point reduction;
  Reduction kind = CheckQuadLinear(quad, &reduction);
  if (kind == Reduction::Point || kind == Reduction::Line) {
    lineTo(end, style);
    return;
  }
  if (kind == Reduction::Degenerate) {
    lineTo(reduction, style);
    VertexStrokeStyle round = style;
    round.join = 1;
    lineTo(end, round);
    return;
  }
  Point normalAB, unitAB, normalBC, unitBC;
  if (!preJoinTo(control, &normalAB, &unitAB, false, style)) {
    lineTo(end, style);
    return;
  }
  const GPoint g[3] = {G(quad[0]), G(quad[1]), G(quad[2])};
  setCurveTolerance(g, 3);
  QuadConstruct construct;
  initStroke(kOuter, &construct, 0, 1);
  quadStroke(g, &construct);
  initStroke(kInner, &construct, 0, 1);
  quadStroke(g, &construct);
  if (!SetNormal(control, end, resScale_, radius_, &normalBC, &unitBC) &&
      !SetNormal(prevPt_, end, resScale_, radius_, &normalBC, &unitBC)) {
    normalBC = normalAB;
    unitBC = unitAB;
  }
  postJoinTo(end, normalBC, unitBC);
}

void VertexStroker::cubicTo(const Point& control1, const Point& control2, const Point& end,
                            const VertexStrokeStyle& style) {
  const Point cubic[4] = {prevPt_, control1, control2, end};
  Point reduction[3];
  const Point* tangentPoint = nullptr;
  Reduction kind = CheckCubicLinear(cubic, reduction, &tangentPoint);
  if (kind == Reduction::Point || kind == Reduction::Line) {
    lineTo(end, style);
    return;
  }
  if (kind >= Reduction::Degenerate) {
    lineTo(reduction[0], style);
    VertexStrokeStyle round = style;
    round.join = 1;
    if (kind >= Reduction::Degenerate2) {
      lineTo(reduction[1], round);
    }
    if (kind == Reduction::Degenerate3) {
      lineTo(reduction[2], round);
    }
    lineTo(end, round);
    return;
  }
  Point normalAB, unitAB, normalCD, unitCD;
  if (!preJoinTo(*tangentPoint, &normalAB, &unitAB, false, style)) {
    lineTo(end, style);
    return;
  }
  GPoint g[4] = {G(cubic[0]), G(cubic[1]), G(cubic[2]), G(cubic[3])};
  setCurveTolerance(g, 4);
  float tValues[2];
  int count = geo::cubicInflections(g, tValues);
  float lastT = 0;
  for (int i = 0; i <= count; ++i) {
    float nextT = i < count ? tValues[i] : 1;
    QuadConstruct construct;
    initStroke(kOuter, &construct, lastT, nextT);
    cubicStroke(g, &construct);
    initStroke(kInner, &construct, lastT, nextT);
    cubicStroke(g, &construct);
    lastT = nextT;
  }
  float cusp = geo::cubicCuspT(g);
  if (cusp > 0) {
    GPoint cuspPoint;
    geo::evalCubic(g, cusp, &cuspPoint, nullptr, nullptr);
    cusper_.addCircle(cuspPoint.x, cuspPoint.y, radius_);
  }
  // End normals: from c2 -> end, else c1 -> end; the start normals when no direction is found.
  Point ab = cubic[1] - cubic[0];
  Point cd = cubic[3] - cubic[2];
  bool degenerateAB = DegenerateVector(ab);
  bool degenerateCD = DegenerateVector(cd);
  if (degenerateAB && !degenerateCD) {
    ab = cubic[2] - cubic[0];
    degenerateAB = DegenerateVector(ab);
  } else if (degenerateCD && !degenerateAB) {
    cd = cubic[3] - cubic[1];
    degenerateCD = DegenerateVector(cd);
  }
  if (degenerateAB || degenerateCD || !SetNormal(cd, radius_, &normalCD, &unitCD)) {
    normalCD = normalAB;
    unitCD = unitAB;
  }
  postJoinTo(end, normalCD, unitCD);
}

void VertexStroker::close(bool isLine, const VertexStrokeStyle& style) {
  finishContour(true, isLine, style);
}

void VertexStroker::done(Path* result, bool isLine, const VertexStrokeStyle& style) {
  finishContour(false, isLine, style);
  if (result != nullptr) {
    *result = Path(std::move(outer_));
  }
  outer_ = pathgeom::Path();
}

void VertexStroker::quadPerpRay(const GPoint quad[3], float t, GPoint* curvePoint, GPoint* onPoint,
                                GPoint* tangent) const {
  GPoint direction;
  geo::evalQuad(quad, t, curvePoint, &direction);
  if (direction.isZero()) {
    direction = quad[2] - quad[0];
  }
  geo::setRayPoints(*curvePoint, &direction, radius_, strokeType_, onPoint, tangent);
}

void VertexStroker::cubicPerpRay(const GPoint cubic[4], float t, GPoint* curvePoint, GPoint* onPoint,
                                 GPoint* tangent) const {
  GPoint derivative;
  geo::evalCubic(cubic, t, curvePoint, &derivative, nullptr);
  GPoint direction = geo::cubicRayDirection(cubic, t, derivative, geo::chopCubicAt);
  geo::setRayPoints(*curvePoint, &direction, radius_, strokeType_, onPoint, tangent);
}

VertexStroker::QuadFit VertexStroker::strokeCloseEnough(const GPoint ray[2],
                                                        const QuadConstruct& construct) const {
  static constexpr geo::QuadFitMath kMath = {geo::quadPointAt, geo::intersectQuadRay, geo::isSharpAngle};
  return geo::strokeCloseEnough(construct.quad, ray, construct, tolerance_, kMath);
}

void VertexStroker::addDegenerateLine(const QuadConstruct& construct) {
  side().lineTo(construct.quad[2]);
}

bool VertexStroker::quadStroke(const GPoint quad[3], QuadConstruct* construct) {
  geo::setQuadEnds(construct, [&](float t, GPoint* curvePoint, GPoint* onPoint, GPoint* tangent) {
    quadPerpRay(quad, t, curvePoint, onPoint, tangent);
  });
  QuadFit result = geo::intersectRay(construct, true, toleranceSquared_);
  if (result == QuadFit::Quad) {
    GPoint ray[2];
    quadPerpRay(quad, construct->midT, &ray[1], &ray[0], nullptr);
    result = strokeCloseEnough(ray, *construct);
  }
  if (result == QuadFit::Quad) {
    side().quadTo(construct->quad[1], construct->quad[2]);
    return true;
  }
  if (result == QuadFit::Degenerate) {
    addDegenerateLine(*construct);
    return true;
  }
  if (++recursionDepth_ > kQuadRecursionLimit) {
    return false;
  }
  QuadConstruct half;
  half.initWithStart(*construct);
  if (!quadStroke(quad, &half)) {
    return false;
  }
  half.initWithEnd(*construct);
  if (!quadStroke(quad, &half)) {
    return false;
  }
  --recursionDepth_;
  return true;
}

bool VertexStroker::cubicStroke(const GPoint cubic[4], QuadConstruct* construct) {
  auto cubicEnds = [&](float t, GPoint* curvePoint, GPoint* onPoint, GPoint* tangent) {
    cubicPerpRay(cubic, t, curvePoint, onPoint, tangent);
  };
  if (!foundTangents_) {
    geo::setQuadEnds(construct, cubicEnds);
    QuadFit result = geo::intersectRay(construct, false, toleranceSquared_);
    if (result != QuadFit::Quad) {
      bool closeEnds = geo::pointsWithinDist(construct->quad[0], construct->quad[2], tolerance_);
      if (result == QuadFit::Degenerate || closeEnds) {
        GPoint curvePoint, mid;
        cubicPerpRay(cubic, construct->midT, &curvePoint, &mid, nullptr);
        if (geo::pointToLineDistSquared(mid, construct->quad[0], construct->quad[2]) < toleranceSquared_) {
          addDegenerateLine(*construct);
          return true;
        }
      }
    } else {
      foundTangents_ = true;
    }
  }
  if (foundTangents_) {
    geo::setQuadEnds(construct, cubicEnds);
    QuadFit result = geo::intersectRay(construct, true, toleranceSquared_);
    if (result == QuadFit::Quad) {
      GPoint ray[2];
      cubicPerpRay(cubic, construct->midT, &ray[1], &ray[0], nullptr);
      result = strokeCloseEnough(ray, *construct);
    }
    if (result == QuadFit::Quad) {
      side().quadTo(construct->quad[1], construct->quad[2]);
      return true;
    }
    if (result == QuadFit::Degenerate && !construct->oppositeTangents) {
      addDegenerateLine(*construct);
      return true;
    }
  }
  if (!construct->quad[2].isFinite()) {
    return false;
  }
  if (++recursionDepth_ > (foundTangents_ ? kCubicRecursionLimit : kTangentRecursionLimit)) {
    return false;
  }
  QuadConstruct half;
  if (!half.initWithStart(*construct)) {
    addDegenerateLine(*construct);
    --recursionDepth_;
    return true;
  }
  if (!cubicStroke(cubic, &half)) {
    return false;
  }
  if (!half.initWithEnd(*construct)) {
    addDegenerateLine(*construct);
    --recursionDepth_;
    return true;
  }
  if (!cubicStroke(cubic, &half)) {
    return false;
  }
  --recursionDepth_;
  return true;
}

}  // namespace vexa
