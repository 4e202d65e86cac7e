#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

namespace geometry {

// The distance tolerances of the curve code are fixed document distances for curves from one
// unit to 2^20 units across. A smaller curve scales them by its size, so that it is cut and
// measured as finely as the same curve drawn larger; a larger one scales them by its size over
// 2^20, since a fixed distance would fall below the rounding of its coordinates. The result is
// the factor; a distance tolerance is multiplied by it, a squared one by its square.
inline double toleranceUnit(double size) {
  constexpr double kLargeSize = 1 << 20;
  // Squared tolerances must stay normal doubles.
  constexpr double kSmallestUnit = 1e-100;
  if (!std::isfinite(size)) return 1;
  if (size < 1) return std::max(size, kSmallestUnit);
  return std::max(1.0, size / kLargeSize);
}

// The larger side of the bounding box of the control points (0 for none).
inline double curveSize(const Eigen::MatrixX2d& points) {
  if (points.rows() == 0) return 0;
  const Eigen::RowVector2d extent = points.colwise().maxCoeff() - points.colwise().minCoeff();
  return extent.maxCoeff();
}

}  // namespace geometry
