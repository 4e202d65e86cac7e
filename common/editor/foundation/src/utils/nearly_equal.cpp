#include "foundation/src/utils/nearly_equal.h"

namespace foundation {

bool nearly_equal(const float& a, const float& b, double tolerance) {
  const float t = float(tolerance);
  const float d = a - b;
  return -t <= d && d <= t;
}

bool nearly_equal_double(const double& a, const double& b, double tolerance) {
  const double d = a - b;
  return -tolerance <= d && d <= tolerance;
}

bool nearly_equal_point(const FloatPoint& a, const FloatPoint& b, double tolerance) {
  return nearly_equal(a.x, b.x, tolerance) && nearly_equal(a.y, b.y, tolerance);
}

bool nearly_equal_record(const FloatRecord& a, const FloatRecord& b, double tolerance) {
  if (a.tag != b.tag) return false;
  for (int i = 0; i < 8; ++i) {
    if (!nearly_equal(a.values[i], b.values[i], tolerance)) return false;
  }
  return true;
}

}  // namespace foundation
