#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "pathgeom/matrix.h"
#include "pathgeom/path.h"
#include "pathgeom/point.h"

// Curve geometry, caps and joins for a stroker whose vertices each carry their own cap, join and
// miter limit. Tolerances differ from the rest of the library on purpose and are part of the
// behaviour: "inside the unit interval" here means strictly between 1e-6 and 0.999999.
namespace pathgeom::vertex {

// ---- evaluation and roots

Point quadPointAt(const Point quad[3], float t);
// Either output may be null. The tangent has no special case for coincident points.
void evalQuad(const Point quad[3], float t, Point* point, Point* tangent);
// Parameter of maximum curvature, or 0 (also when it would be at or past 1).
float quadMaxCurvatureT(const Point quad[3]);
// Roots of qa t^2 + qb t + qc inside the unit interval, ascending; returns the count.
int unitQuadRoots(float qa, float qb, float qc, float roots[2]);
// Point, tangent (falling back to the next control point at a coincident end, never further) and
// second derivative; every output may be null.
void evalCubic(const Point cubic[4], float t, Point* point, Point* tangent, Point* secondDerivative);
// P0, ab, abc, abcd, bcd, cd, P3 with lerp(a, b) = a (1 - t) + b t.
void chopCubicAt(const Point cubic[4], float t, Point out[7]);
int cubicInflections(const Point cubic[4], float roots[2]);
// Solved in double precision; roots ascending.
int cubicMaxCurvature(const Point cubic[4], float roots[3]);
// Parameter of a cusp, or -1.
float cubicCuspT(const Point cubic[4]);

// ---- normals and tests

// Unit normal (v.y, -v.x) / |v| and normal = unit normal * radius, v = (after - before) * scale;
// false (outputs untouched) when |v| <= 1e-6 or not finite.
bool setNormalFromPoints(Point before, Point after, float scale, float radius, Point* normal,
                         Point* unitNormal);
bool setNormalFromVector(Point vector, float radius, Point* normal, Point* unitNormal);
// Squared distance to the segment, or to its start when the projection falls outside it.
float pointToLineDistSquared(Point point, Point lineStart, Point lineEnd);
bool quadInLine(const Point quad[3]);
bool cubicInLine(const Point cubic[4]);
inline bool pointsWithinDist(Point a, Point b, float limit) {
  return distanceSquared(a, b) <= limit * limit;
}
bool isSharpAngle(const Point quad[3]);
int intersectQuadRay(const Point line[2], const Point quad[3], float roots[2]);

// ---- fitting quadratics to one side of a curve's offset (shared by both strokers)

// A piece [startT, endT] of a curve and the quadratic that offsets it on one side: its end points,
// a point along the tangent beyond each end, and the control point once found.
struct QuadConstruct {
  Point quad[3];
  Point tangentStart;
  Point tangentEnd;
  float startT = 0;
  float midT = 0;
  float endT = 0;
  bool startSet = false;
  bool endSet = false;
  bool oppositeTangents = false;

  // False when start and end are too close to have a distinct middle.
  bool init(float start, float end);
  // The first or second half of parent, reusing the end it shares with it.
  bool initWithStart(const QuadConstruct& parent);
  bool initWithEnd(const QuadConstruct& parent);
};

// Split: halve the piece and try again. Degenerate: a line to the end will do. Quad: the fitted
// quadratic is close enough.
enum class QuadFit { Split = 0, Degenerate = 1, Quad = 2 };

// The evaluation a stroker fits with; the two strokers use different formulas on purpose.
struct QuadFitMath {
  Point (*quadPointAt)(const Point quad[3], float t);
  int (*intersectQuadRay)(const Point line[2], const Point quad[3], float roots[2]);
  bool (*isSharpAngle)(const Point quad[3]);
};

// The tolerance an outline's curves are fitted to: a quarter of a device pixel, 1 / (4 x
// resScale), but never finer than 2^-20 of the magnitude the outline's coordinates reach (the
// curve's coordinates plus the stroke radius), eight float steps: finer fits cannot be told apart
// in float, and chasing them (a huge resolution scale) only multiplies the pieces.
float offsetTolerance(float resScale, float coordinateMagnitude, float radius);
// The largest coordinate magnitude of the points, 0 when any is not finite.
float coordinateMagnitude(const Point points[], int count);

// direction scaled to radius; radius along +x when it has no length or does not scale finitely.
inline Point rayDirection(Point direction, float radius) {
  // One division: this runs for every ray of every fitted quadratic.
  const double dx = direction.x, dy = direction.y;
  const double scale = radius / std::sqrt(dx * dx + dy * dy);
  const Point scaled{static_cast<float>(dx * scale), static_cast<float>(dy * scale)};
  return std::isfinite(scale) && scaled.isFinite() && !scaled.isZero() ? scaled : Point{radius, 0};
}
// onPoint at curvePoint offset perpendicular to direction (already scaled to the radius): to the
// left for side 1, to the right for side -1; tangent, when given, is onPoint + direction.
inline void offsetRayPoints(Point curvePoint, Point direction, float side, Point* onPoint, Point* tangent) {
  onPoint->x = curvePoint.x + side * direction.y;
  onPoint->y = curvePoint.y - side * direction.x;
  if (tangent) *tangent = {onPoint->x + direction.x, onPoint->y + direction.y};
}
// rayDirection and offsetRayPoints in one: direction is scaled in place.
inline void setRayPoints(Point curvePoint, Point* direction, float radius, int side, Point* onPoint,
                         Point* tangent) {
  *direction = rayDirection(*direction, radius);
  offsetRayPoints(curvePoint, *direction, static_cast<float>(side), onPoint, tangent);
}
// The direction of a cubic at t given its derivative there: where that is zero, the chord around
// an end (within 1/4096 of it), else the tangent of the halves `chop` splits the cubic into at t,
// finally the chord of the whole.
Point cubicRayDirection(const Point cubic[4], float t, Point derivative,
                        void (*chop)(const Point cubic[4], float t, Point out[7]));

// Fills the construct's unset ends with perpRay(t, curvePoint, onPoint, tangent).
template <typename PerpRay>
void setQuadEnds(QuadConstruct* construct, const PerpRay& perpRay) {
  Point curvePoint;
  if (!construct->startSet) {
    perpRay(construct->startT, &curvePoint, &construct->quad[0], &construct->tangentStart);
    construct->startSet = true;
  }
  if (!construct->endSet) {
    perpRay(construct->endT, &curvePoint, &construct->quad[2], &construct->tangentEnd);
    construct->endSet = true;
  }
}

// Meets the two end tangents; on Quad with computeControl the meeting point becomes quad[1].
// Tangents meeting outside the piece give Degenerate when both ends lie within the square root of
// toleranceSquared of the other end's tangent line, else Split.
QuadFit intersectRay(QuadConstruct* construct, bool computeControl, float toleranceSquared);
// Whether `stroke` (the fitted quadratic) passes within tolerance of ray[0], the offset point at
// the piece's middle, along ray; a sharp fitted corner always splits. Math is QuadFitMath or any
// type with the same three callable members (inlined when they are not function pointers).
template <typename Math>
QuadFit strokeCloseEnough(const Point stroke[3], const Point ray[2], const QuadConstruct& construct,
                          float tolerance, const Math& math) {
  const Point strokeMid = math.quadPointAt(stroke, 0.5f);
  if (pointsWithinDist(ray[0], strokeMid, tolerance)) {
    return math.isSharpAngle(construct.quad) ? QuadFit::Split : QuadFit::Quad;
  }
  const float xMin = std::min({stroke[0].x, stroke[1].x, stroke[2].x});
  const float xMax = std::max({stroke[0].x, stroke[1].x, stroke[2].x});
  const float yMin = std::min({stroke[0].y, stroke[1].y, stroke[2].y});
  const float yMax = std::max({stroke[0].y, stroke[1].y, stroke[2].y});
  if (ray[0].x + tolerance < xMin || ray[0].x - tolerance > xMax || ray[0].y + tolerance < yMin ||
      ray[0].y - tolerance > yMax) {
    return QuadFit::Split;
  }
  float roots[2];
  if (math.intersectQuadRay(ray, stroke, roots) != 1) return QuadFit::Split;
  const Point quadPoint = math.quadPointAt(stroke, roots[0]);
  const float error = tolerance * (1 - std::fabs(roots[0] - 0.5f) * 2);
  if (pointsWithinDist(ray[0], quadPoint, error)) {
    return math.isSharpAngle(construct.quad) ? QuadFit::Split : QuadFit::Quad;
  }
  return QuadFit::Split;
}

// ---- caps, joins and arcs (all output through lineTo, quadTo and getLastPt)

enum class CapKind { Butt = 0, Round = 1, Square = 2 };
enum class JoinKind { Miter = 0, Round = 1, Bevel = 2 };

using CapProc = void (*)(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
using JoinProc = void (*)(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot,
                          Point afterUnitNormal, float radius, float invMiterLimit, bool prevIsLine,
                          bool currIsLine);

// Round for 1, square for 2, butt for every other value.
CapProc capProcFor(int cap);
// Round for 1, bevel for 2, miter for every other value.
JoinProc joinProcFor(int join);

void buttCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void squareCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void roundCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void miterJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
               float radius, float invMiterLimit, bool prevIsLine, bool currIsLine);
void roundJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
               float radius, float invMiterLimit, bool prevIsLine, bool currIsLine);
void bevelJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
               float radius, float invMiterLimit, bool prevIsLine, bool currIsLine);

// One quadratic (weight exactly 1: three points) or two (six points: p0, q1, m, m, q2, p2).
std::vector<Point> conicToQuads(Point p0, Point p1, Point p2, float weight);
// Quadratics (three points each, concatenated) of the arc from unit vector start to stop;
// direction 0 turns from +x toward +y, 1 the other way; the matrix, when given, applies last.
std::vector<Point> buildUnitArcQuads(Point start, Point stop, int direction, const Matrix* matrix);

}  // namespace pathgeom::vertex
