#include "geometry/src/calculate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "absl/log/log.h"

namespace geometry {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kShortestVector = 0.01f;
constexpr float kSmallestMiterAngle = 7.17f;
constexpr float kRotationTolerance = 0.01f;
constexpr float kSingularDeterminant = 1.1920929e-7f;
constexpr float kZeroLength = 1.1920928955078125e-7f;
constexpr float kAspectFloor = 1e-6f;
// Log filters pick the singular-matrix warning out by this source line.
constexpr int kSingularWarningLine = 478;

bool nearlyZero(float value, float epsilon) {
  return -epsilon <= value && value <= epsilon;
}

// The inverse as relativeMatrix uses it: identity for a matrix without translate, scale,
// affine or perspective parts, and for one that cannot be inverted.
vexa::Matrix inverseOrIdentity(const vexa::Matrix& m) {
  vexa::Matrix inverse;
  if ((m.getType() & 0x0F) == 0) return inverse;
  if (!m.invert(&inverse)) return vexa::Matrix();
  return inverse;
}

// Bounds in the manner of boundsOfQuads over a flat list of points.
struct Bounds {
  float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
  void add(const vexa::Point& p) {
    if (p.x < left) left = p.x;
    if (p.y < top) top = p.y;
    if (right < p.x) right = p.x;
    if (bottom < p.y) bottom = p.y;
  }
  vexa::Rect rect() const { return {left, top, right, bottom}; }
};

float length(const vexa::Point& v) {
  return std::sqrt(v.x * v.x + v.y * v.y);
}
float dot(const vexa::Point& a, const vexa::Point& b) {
  return a.x * b.x + a.y * b.y;
}

bool rotationMultipleOf(const vexa::Matrix& m, float period) {
  const float x = std::fmod(std::abs(getRotationDegrees(m)), period);
  return nearlyZero(std::min(period - x, x), kRotationTolerance);
}

// Scales the axis column (a, b) to unit length; a zero-length axis becomes (unitA, unitB).
void scaleAxisToUnit(float& a, float& b, float unitA, float unitB) {
  const float length = std::sqrt(a * a + b * b);
  if (nearlyZero(length, kZeroLength)) {
    a = unitA;
    b = unitB;
  } else {
    a /= length;
    b /= length;
  }
}

// value * numerator / divisor, the divisor moved up by the floor when below it; 0 for a size
// that is not finite.
float scaleByAspect(float value, float numerator, float divisor, const Size& size) {
  if (!std::isfinite(size.width) || !std::isfinite(size.height)) return 0;
  if (divisor < kAspectFloor) divisor += kAspectFloor;
  return value * numerator / divisor;
}

}  // namespace

float degreesToRadians(float degrees) {
  return static_cast<float>(degrees * kPi / 180.0);
}

float radiansToDegrees(float radians) {
  const float scaled = radians * 180.0f;
  return static_cast<float>(scaled / kPi);
}

float angleBetweenPoints(const vexa::Point& a, const vexa::Point& b) {
  const vexa::Point d = a - b;
  if (d.x == 0 && d.y == 0) return 0;
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (len < kShortestVector) return 0;
  const float c = std::clamp((0 * d.x - d.y) / len, -1.0f, 1.0f);
  const float angle = radiansToDegrees(std::acos(c));
  return d.x < 0 ? -angle : angle;
}

float angleBetweenVectors(const vexa::Point& u, const vexa::Point& v) {
  const float lu = length(u);
  const float lv = length(v);
  if (lu < kShortestVector || lv < kShortestVector) return 0;
  return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0f, 1.0f));
}

float angleBetweenLines(const std::array<float, 4>& l1, const std::array<float, 4>& l2) {
  return angleBetweenVectors({l1[2] - l1[0], l1[3] - l1[1]}, {l2[2] - l2[0], l2[3] - l2[1]});
}

float getRotationRadians(const vexa::Matrix& m) {
  return std::atan2(m.getSkewY(), m.getScaleX());
}

float getRotationDegrees(const vexa::Matrix& m) {
  return radiansToDegrees(getRotationRadians(m));
}

bool isRotationMultipleOf90(const vexa::Matrix& m) {
  return rotationMultipleOf(m, 90);
}

bool isRotationMultipleOf180(const vexa::Matrix& m) {
  return rotationMultipleOf(m, 180);
}

float miterLimitFromAngle(float degrees) {
  // std::max keeps its first argument for NaN, so a NaN angle passes through.
  const float half = degrees > 180 ? 90.0f : std::max(degrees, kSmallestMiterAngle) * 0.5f;
  const float s = std::sin(degreesToRadians(half));
  const float r = 1 / s;
  return r > 16 ? 16.0f : std::max(1.0f, r);
}

float miterAngleFromLimit(float limit) {
  const float v = limit > 16 ? 0.0625f : 1 / std::max(1.0f, limit);
  return 2 * radiansToDegrees(std::asin(v));
}

vexa::Matrix concat(const vexa::Matrix& a, const vexa::Matrix& b) {
  return vexa::Matrix::Concat(b, a);
}

vexa::Matrix3D concat3D(const vexa::Matrix3D& a, const vexa::Matrix3D& b) {
  vexa::Matrix3D result;
  result.setConcat(b, a);
  return result;
}

vexa::Matrix relativeMatrix(const vexa::Matrix& m, const vexa::Matrix& reference) {
  return vexa::Matrix::Concat(inverseOrIdentity(reference), m);
}

vexa::Matrix3D relativeMatrix3D(const vexa::Matrix3D& m, const vexa::Matrix3D& reference) {
  vexa::Matrix3D inverse;
  if (!reference.invert(&inverse)) return m;
  vexa::Matrix3D result;
  result.setConcat(inverse, m);
  return result;
}

vexa::Point mapPoint(const vexa::Point& p, const vexa::Matrix& m) {
  vexa::Point out;
  m.mapXY(p.x, p.y, &out);
  return out;
}

vexa::Point mapPointInverse(const vexa::Point& p, const vexa::Matrix& m) {
  return mapPoint(p, inverseOrIdentity(m));
}

vexa::Rect mapRect(const vexa::Rect& r, const vexa::Matrix& m) {
  return m.mapRect(r);
}

vexa::Rect mapRectInverse(const vexa::Rect& r, const vexa::Matrix& m) {
  return inverseOrIdentity(m).mapRect(r);
}

vexa::Rect mapRect3D(const vexa::Rect& r, const vexa::Matrix3D& m) {
  return m.mapRect(r);
}

std::optional<vexa::Point> calculateRelativePoint(const vexa::Point& p, const vexa::Matrix3D& m) {
  auto at = [&m](int r, int c) { return m.getRowColumn(r, c); };
  const float a11 = at(0, 0) - p.x * at(3, 0);
  const float a12 = at(0, 1) - p.x * at(3, 1);
  const float a21 = at(1, 0) - p.y * at(3, 0);
  const float a22 = at(1, 1) - p.y * at(3, 1);
  const float r1 = p.x * at(3, 3) - at(0, 3);
  const float r2 = p.y * at(3, 3) - at(1, 3);
  const float det = a11 * a22 - a12 * a21;
  // Also catches a NaN determinant, which the plain magnitude test would let through.
  if (!(std::abs(det) >= kSingularDeterminant)) {
    LOG(WARNING).AtLocation(__FILE__, kSingularWarningLine)
        << "[calculateRelativePoint] Singular matrix, cannot solve for local coordinates";
    return std::nullopt;
  }
  return vexa::Point{(r1 * a22 - a12 * r2) / det, (a11 * r2 - a21 * r1) / det};
}

vexa::Rect boundsOfQuads(std::span<const Quad> quads) {
  if (quads.empty()) return {0, 0, 0, 0};
  Bounds bounds;
  for (const Quad& q : quads) {
    for (const vexa::Point& p : q) bounds.add(p);
  }
  return bounds.rect();
}

vexa::Rect transformedBounds(const Size& size, const vexa::Matrix& m) {
  Quad corners{vexa::Point{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}};
  m.mapPoints(corners.data(), 4);
  return boundsOfQuads(std::span<const Quad>(&corners, 1));
}

vexa::Rect transformedBounds3D(const Size& size, const vexa::Matrix3D& m) {
  const vexa::Rect r{0, 0, size.width, size.height};
  Quad corners{vexa::Point{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  if (m != vexa::Matrix3D::I()) {
    for (vexa::Point& p : corners) {
      const vexa::Point3 mapped = m.mapPoint(p.x, p.y, 0);
      p = {mapped.x, mapped.y};
    }
  }
  return boundsOfQuads(std::span<const Quad>(&corners, 1));
}

vexa::Point rectCenter(const vexa::Rect& r) {
  return {r.left * 0.5f + r.right * 0.5f, r.top * 0.5f + r.bottom * 0.5f};
}

vexa::Point pointAlongSegment(const vexa::Point& a, const vexa::Point& b, float t) {
  if (t < 0 || t > 1) return a;
  const vexa::Point e = b - a;
  const float len = length(e);
  if (len == 0) return a;
  const vexa::Point direction{e.x / len, e.y / len};
  return a + direction * (t * len);
}

float distanceToSegment(const vexa::Point& p, const vexa::Point& a, const vexa::Point& b) {
  const vexa::Point e = b - a;
  const float ee = dot(e, e);
  if (ee == 0) return length(p - a);
  const float t = dot(p - a, e) / ee;
  if (t < 0 || t > 1) return std::min(length(p - b), length(p - a));
  return std::abs(p.x * e.y - p.y * e.x + a.y * e.x - a.x * e.y) / std::sqrt(ee);
}

bool rectContainsPoint(const vexa::Point& p, const vexa::Rect& r) {
  return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

bool rectContainsPointStrict(const vexa::Point& p, const vexa::Rect& r) {
  return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
}

std::array<float, 4> cornerDistances(const vexa::Point& p, const Quad& q) {
  return {length(p - q[0]), length(p - q[1]), length(p - q[2]), length(p - q[3])};
}

std::array<float, 4> edgeDistances(const vexa::Point& p, const Quad& q) {
  return {distanceToSegment(p, q[0], q[3]), distanceToSegment(p, q[0], q[1]),
          distanceToSegment(p, q[1], q[2]), distanceToSegment(p, q[3], q[2])};
}

QuadEdge hitQuadEdge(const vexa::Point& p, const Quad& q, float toleranceA, float toleranceB) {
  const auto [d1, d2, d3, d4] = edgeDistances(p, q);
  if (d1 <= toleranceA && d1 <= d2 && d1 <= d4) return QuadEdge::kLeft;
  if (d2 <= toleranceB && d2 <= d1 && d2 <= d3) return QuadEdge::kTop;
  if (d3 <= toleranceA && d3 <= d2 && d3 <= d4) return QuadEdge::kRight;
  if (d4 <= toleranceB && d4 <= d1 && d4 <= d3) return QuadEdge::kBottom;
  return QuadEdge::kNone;
}

vexa::Point normalize(const vexa::Point& v) {
  const float len = length(v);
  if (nearlyZero(len, kZeroLength)) return {0, 0};
  return {v.x / len, v.y / len};
}

float cross(const vexa::Point& a, const vexa::Point& b) {
  return a.x * b.y - b.x * a.y;
}

vexa::Matrix removeScale(const vexa::Matrix& m) {
  float scaleX = m.getScaleX(), skewY = m.getSkewY();
  float skewX = m.getSkewX(), scaleY = m.getScaleY();
  scaleAxisToUnit(scaleX, skewY, 1, 0);
  scaleAxisToUnit(skewX, scaleY, 0, 1);
  vexa::Matrix result;
  result.setAll(scaleX, skewX, m.getTranslateX(), skewY, scaleY, m.getTranslateY(), 0, 0, 1);
  result.set(vexa::Matrix::kMPersp2, 1);  // leaves the type mask marked not computed
  return result;
}

float roundToHalf(float x) {
  return std::round(x + x) * 0.5f;
}

float roundToEven(float x) {
  return std::round(x * 0.5f) * 2;
}

float smallerNonZero(float a, float b, float epsilon) {
  const bool aZero = nearlyZero(a, epsilon);
  const bool bZero = nearlyZero(b, epsilon);
  if (aZero && bZero) return 0;
  if (aZero) return b;
  if (bZero) return a;
  return std::abs(a) < std::abs(b) ? a : b;
}

float heightForWidth(float width, const Size& size) {
  return scaleByAspect(width, size.height, size.width, size);
}

float widthForHeight(float height, const Size& size) {
  return scaleByAspect(height, size.width, size.height, size);
}

}  // namespace geometry
