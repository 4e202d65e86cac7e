#pragma once

#include <array>
#include <optional>
#include <span>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

// Stateless geometry helpers over the graphics value types, in single precision. Angles are
// in degrees unless a name says radians. Safe on any thread, except that reading a matrix whose
// type mask is not yet computed stores the mask into it (see vexa::Matrix).
namespace geometry {

struct Size {
  float width = 0;
  float height = 0;
};

// Corners first to fourth; an unrotated box runs top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<vexa::Point, 4>;

enum class QuadEdge : int {
  kNone = 0,
  kLeft = 1,    // first-fourth
  kTop = 2,     // first-second
  kRight = 3,   // second-third
  kBottom = 4,  // fourth-third
};

float degreesToRadians(float degrees);
float radiansToDegrees(float radians);

// Direction of a - b in (-180, 180]: 0 points up (negative y), 90 along +x.
float angleBetweenPoints(const vexa::Point& a, const vexa::Point& b);
// Unsigned angle in radians, 0 when either vector is shorter than 0.01.
float angleBetweenVectors(const vexa::Point& u, const vexa::Point& v);
// Lines as (x0, y0, x1, y1).
float angleBetweenLines(const std::array<float, 4>& l1, const std::array<float, 4>& l2);
float getRotationRadians(const vexa::Matrix& m);
float getRotationDegrees(const vexa::Matrix& m);
bool isRotationMultipleOf90(const vexa::Matrix& m);
bool isRotationMultipleOf180(const vexa::Matrix& m);

// Between a stroke's miter limit (1 to 16) and the corner angle (about 7.17 to 180 degrees) at
// which it is reached.
float miterLimitFromAngle(float degrees);
float miterAngleFromLimit(float limit);

// The transform that maps as a and then as b.
vexa::Matrix concat(const vexa::Matrix& a, const vexa::Matrix& b);
vexa::Matrix3D concat3D(const vexa::Matrix3D& a, const vexa::Matrix3D& b);
// m in the coordinate system of reference; a reference that cannot be inverted counts as the
// identity.
vexa::Matrix relativeMatrix(const vexa::Matrix& m, const vexa::Matrix& reference);
vexa::Matrix3D relativeMatrix3D(const vexa::Matrix3D& m, const vexa::Matrix3D& reference);

vexa::Point mapPoint(const vexa::Point& p, const vexa::Matrix& m);
// Through the inverse of m; p unchanged when m cannot be inverted.
vexa::Point mapPointInverse(const vexa::Point& p, const vexa::Matrix& m);
vexa::Rect mapRect(const vexa::Rect& r, const vexa::Matrix& m);
vexa::Rect mapRectInverse(const vexa::Rect& r, const vexa::Matrix& m);
// Bounds of the rectangle at z = 0 through m, clipped at the viewer.
vexa::Rect mapRect3D(const vexa::Rect& r, const vexa::Matrix3D& m);
// The point of the plane z = 0 whose projection through m lands on p; empty (with a warning
// logged) when m makes that impossible.
std::optional<vexa::Point> calculateRelativePoint(const vexa::Point& p, const vexa::Matrix3D& m);

// Bounds of every corner; (0, 0, 0, 0) for none. NaN coordinates never widen the bounds.
vexa::Rect boundsOfQuads(std::span<const Quad> quads);
// Bounds of the box (0, 0, width, height) mapped through m.
vexa::Rect transformedBounds(const Size& size, const vexa::Matrix& m);
vexa::Rect transformedBounds3D(const Size& size, const vexa::Matrix3D& m);
vexa::Point rectCenter(const vexa::Rect& r);

// a when t lies outside [0, 1] (or a and b coincide); else the point at fraction t.
vexa::Point pointAlongSegment(const vexa::Point& a, const vexa::Point& b, float t);
// Distance to the segment; for a segment of zero length, to its point.
float distanceToSegment(const vexa::Point& p, const vexa::Point& a, const vexa::Point& b);
bool rectContainsPoint(const vexa::Point& p, const vexa::Rect& r);        // edges included
bool rectContainsPointStrict(const vexa::Point& p, const vexa::Rect& r);  // edges excluded
std::array<float, 4> cornerDistances(const vexa::Point& p, const Quad& q);
// In QuadEdge order 1 to 4.
std::array<float, 4> edgeDistances(const vexa::Point& p, const Quad& q);
// toleranceA applies to the left and right edges, toleranceB to the top and bottom ones; each
// edge competes only with its two neighbours, ties going to the lower code.
QuadEdge hitQuadEdge(const vexa::Point& p, const Quad& q, float toleranceA, float toleranceB);

vexa::Point normalize(const vexa::Point& v);
float cross(const vexa::Point& a, const vexa::Point& b);
// Axis columns scaled to unit length (a zero axis becomes the unit axis), translation kept,
// perspective dropped.
vexa::Matrix removeScale(const vexa::Matrix& m);

float roundToHalf(float x);
float roundToEven(float x);
// Of two candidate offsets, the smaller one that is not within epsilon of zero.
float smallerNonZero(float a, float b, float epsilon);

// Aspect-ratio arithmetic; 0 for a size that is not finite.
float heightForWidth(float width, const Size& size);
float widthForHeight(float height, const Size& size);

}  // namespace geometry
