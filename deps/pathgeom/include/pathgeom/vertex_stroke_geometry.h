#pragma once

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
bool setNormalFromPoints(Point before, Point after, float scale, float radius, Point* normal, Point* unitNormal);
bool setNormalFromVector(Point vector, float radius, Point* normal, Point* unitNormal);
// Squared distance to the segment, or to its start when the projection falls outside it.
float pointToLineDistSquared(Point point, Point lineStart, Point lineEnd);
bool quadInLine(const Point quad[3]);
bool cubicInLine(const Point cubic[4]);
bool pointsWithinDist(Point a, Point b, float limit);
bool isSharpAngle(const Point quad[3]);
int intersectQuadRay(const Point line[2], const Point quad[3], float roots[2]);

// ---- caps, joins and arcs (all output through lineTo, quadTo and getLastPt)

enum class CapKind { Butt = 0, Round = 1, Square = 2 };
enum class JoinKind { Miter = 0, Round = 1, Bevel = 2 };

using CapProc = void (*)(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
using JoinProc = void (*)(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal,
                          float radius, float invMiterLimit, bool prevIsLine, bool currIsLine);

// Round for 1, square for 2, butt for every other value.
CapProc capProcFor(int cap);
// Round for 1, bevel for 2, miter for every other value.
JoinProc joinProcFor(int join);

void buttCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void squareCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void roundCap(Path* path, Point pivot, Point normal, Point stop, Path* otherPath);
void miterJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal, float radius,
               float invMiterLimit, bool prevIsLine, bool currIsLine);
void roundJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal, float radius,
               float invMiterLimit, bool prevIsLine, bool currIsLine);
void bevelJoin(Path* outer, Path* inner, Point beforeUnitNormal, Point pivot, Point afterUnitNormal, float radius,
               float invMiterLimit, bool prevIsLine, bool currIsLine);

// One quadratic (weight exactly 1: three points) or two (six points: p0, q1, m, m, q2, p2).
std::vector<Point> conicToQuads(Point p0, Point p1, Point p2, float weight);
// Quadratics (three points each, concatenated) of the arc from unit vector start to stop;
// direction 0 turns from +x toward +y, 1 the other way; the matrix, when given, applies last.
std::vector<Point> buildUnitArcQuads(Point start, Point stop, int direction, const Matrix* matrix);

}  // namespace pathgeom::vertex
