#include "pathgeom/point.h"

namespace pathgeom {

bool Point::setLength(float len) {
  double dx = x, dy = y;
  double mag = std::sqrt(dx * dx + dy * dy);
  if (!(mag > 0) || !std::isfinite(mag)) return false;
  float nx = static_cast<float>(dx * len / mag);
  float ny = static_cast<float>(dy * len / mag);
  if (!std::isfinite(nx) || !std::isfinite(ny) || (nx == 0 && ny == 0)) return false;
  x = nx;
  y = ny;
  return true;
}

bool areFinite(const Point* pts, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!pts[i].isFinite()) return false;
  return true;
}

}  // namespace pathgeom
