// Nearest parameters of a Bezier curve to a point.
#include <algorithm>
#include <cmath>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"
#include "geometry/src/curve_tolerance.h"
#include "geometry/src/polynomial_roots.h"

namespace geometry {
namespace {

constexpr double kSecondPassDistance = 0.1;
constexpr double kSameParameter = 1.1920928955078125e-7;  // 2^-23

}  // namespace

std::vector<double> BezierCurve::projectPoint(const CurvePoint& p) const {
  if (count_ == 0) return {0.0};
  if (!projection_) {
    // h = power coefficients of B(t) . B'(t); derivativePower_ = those of B'.
    const Eigen::Index n = count_;
    const Eigen::MatrixX2d x = detail::bernsteinTable(count_) * points_;
    const BezierCurve& d = derivative();
    if (n > 1) {
      derivativePower_ = detail::bernsteinTable(count_ - 1) * d.controlMatrix();
    } else {
      derivativePower_ = Eigen::MatrixX2d::Zero(1, 2);
    }
    auto h = std::make_unique<Eigen::VectorXd>(
        Eigen::VectorXd::Zero(std::max<Eigen::Index>(2 * n - 2, derivativePower_.rows())));
    for (Eigen::Index r = 0; r < n; ++r) {
      for (Eigen::Index q = 0; q < derivativePower_.rows() && r + q < h->size(); ++q) {
        (*h)[r + q] += x(r, 0) * derivativePower_(q, 0) + x(r, 1) * derivativePower_(q, 1);
      }
    }
    projection_ = std::move(h);
  }
  Eigen::VectorXd g = *projection_;
  for (Eigen::Index q = 0; q < derivativePower_.rows(); ++q) {
    g[q] -= p.x * derivativePower_(q, 0) + p.y * derivativePower_(q, 1);
  }

  struct Candidate {
    double t;
    double distance;
  };
  std::vector<Candidate> candidates;
  auto add = [&](double t) {
    const CurvePoint b = valueAt(t);
    candidates.push_back({t, std::hypot(p.x - b.x, p.y - b.y)});
  };
  add(0.0);
  add(1.0);
  // g is a product of two distances: its cut follows the square of the curve's size.
  const double unit = toleranceUnit(curveSize(points_));
  for (double r : unitIntervalRoots(g, unit * unit)) add(r);
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // NaN distances (NaN input) sort last instead of breaking the order.
    if (std::isnan(a.distance)) return false;
    return std::isnan(b.distance) || a.distance < b.distance;
  });

  std::vector<double> selected;
  for (const Candidate& c : candidates) {
    if (selected.size() == 2 || c.distance > kSecondPassDistance * unit) break;
    if (!selected.empty() && std::abs(c.t - selected.back()) < kSameParameter) continue;
    selected.push_back(c.t);
  }
  if (selected.empty()) selected.push_back(candidates.front().t);
  return selected;
}

}  // namespace geometry
