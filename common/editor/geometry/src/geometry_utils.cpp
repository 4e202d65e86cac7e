#include "geometry/src/geometry_utils.h"

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

constexpr float kIdentityTolerance = 1.0f / 4096.0f;

vexa::Point mapThrough(float x, float y, const vexa::Matrix3D& m) {
  const auto p = m.mapHomogeneous(x, y, 0, 1);
  return {p[0] / p[3], p[1] / p[3]};
}

}  // namespace

bool nearly_equal(float a, float b, float tolerance) {
  return std::fabs(a - b) <= tolerance;
}

bool nearly_zero(float a, float tolerance) {
  return std::fabs(a) <= tolerance;
}

bool all_nearly_zero(const float* values, int32_t count, float tolerance) {
  for (int32_t i = 0; i < count; ++i) {
    if (!nearly_zero(values[i], tolerance)) return false;
  }
  return true;
}

bool rects_overlap(const vexa::Rect& a, const vexa::Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool rects_intersect(const vexa::Rect& a, const vexa::Rect& b) {
  return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
         std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

vexa::Rect bounds_of_points(const vexa::Point& p, const vexa::Point& q) {
  return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

bool is_nearly_identity(const vexa::Matrix3D& m) {
  const vexa::Matrix3D& identity = vexa::Matrix3D::I();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!nearly_equal(m.getRowColumn(r, c), identity.getRowColumn(r, c), kIdentityTolerance)) return false;
    }
  }
  return true;
}

vexa::Point map_point_3d(const vexa::Point& p, const vexa::Matrix3D& m) {
  return is_nearly_identity(m) ? p : mapThrough(p.x, p.y, m);
}

vexa::Point map_point_3d(float x, float y, const vexa::Matrix3D& m) {
  return map_point_3d(vexa::Point{x, y}, m);
}

std::vector<vexa::Point> map_points_3d(const std::vector<vexa::Point>& points, const vexa::Matrix3D& m) {
  if (is_nearly_identity(m)) return points;
  std::vector<vexa::Point> out;
  out.reserve(points.size());
  for (const vexa::Point& p : points) out.push_back(mapThrough(p.x, p.y, m));
  return out;
}

}  // namespace geometry
