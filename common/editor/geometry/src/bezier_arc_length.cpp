// Arc length of a Bezier curve by adaptive Gauss-Legendre quadrature of its speed: panels are
// halved until the two halves agree with the whole, so smooth curves settle in one or two
// panels and only stretches near a cusp are cut finely.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"
#include "geometry/src/curve_tolerance.h"

namespace geometry {
namespace {

// The length tolerance for curves of a unit or more across (see toleranceUnit for others).
constexpr double kLengthTolerance = 1.1920928955078125e-9;
constexpr double kDistanceEpsilon = 1.1920928955078125e-7;  // 2^-23
constexpr double kParameterEpsilon = 1.1920928955078125e-7;
// Parameters this close outside [0, 1] are rounding noise of the caller's arithmetic.
constexpr double kParameterSlack = 1e-9;
constexpr int kMaxNewtonSteps = 200;
// Halving stops here: a panel 2^-40 wide is far below anything a double parameter resolves
// along a curve, and the stops bound the work on a speed that is not finite.
constexpr int kMaxDepth = 40;
constexpr size_t kMaxPanels = 1 << 14;

// Eight-point Gauss-Legendre nodes on [-1, 1] (the positive half) and their weights.
constexpr double kNodes[4] = {0.1834346424956498049394761, 0.5255324099163289858177390,
                              0.7966664774136267395915539, 0.9602898564975362316835609};
constexpr double kWeights[4] = {0.3626837833783619829651504, 0.3137066458778872873379622,
                                0.2223810344533744705443560, 0.1012285362903762591525314};

// The power-basis coefficients of B'.
Eigen::MatrixX2d derivativePower(const BezierCurve& curve) {
  const BezierCurve& d = curve.derivative();
  if (d.pointCount() == 0) return Eigen::MatrixX2d::Zero(1, 2);
  return detail::bernsteinTable(d.pointCount()) * d.controlMatrix();
}

// The speed |B'(t)| from the power-basis coefficients of B'.
class Speed {
 public:
  explicit Speed(const Eigen::MatrixX2d& power) : power_(power) {}

  double at(double t) const {
    double x = 0;
    double y = 0;
    for (Eigen::Index i = power_.rows() - 1; i >= 0; --i) {
      x = x * t + power_(i, 0);
      y = y * t + power_(i, 1);
    }
    // Plain sqrt: hypot's overflow care is slow and speeds stay far below the range where
    // x * x overflows.
    return std::sqrt(x * x + y * y);
  }

  // The integral over [u, v].
  double integral(double u, double v) const {
    const double half = (v - u) / 2;
    const double middle = (u + v) / 2;
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      sum += kWeights[i] * (at(middle - half * kNodes[i]) + at(middle + half * kNodes[i]));
    }
    return sum * half;
  }

 private:
  const Eigen::MatrixX2d& power_;
};

struct Builder {
  const Speed& speed;
  double tolerance;  // per unit of parameter
  std::vector<double>& starts;
  std::vector<double>& lengths;

  void panel(double u, double v, double whole, int depth) {
    const double m = (u + v) / 2;
    const double left = speed.integral(u, m);
    const double right = speed.integral(m, v);
    const bool settled = std::abs(left + right - whole) <= tolerance * (v - u);
    if (settled || !std::isfinite(whole) || depth >= kMaxDepth || starts.size() >= kMaxPanels) {
      append(u, left);
      append(m, right);
      return;
    }
    panel(u, m, left, depth + 1);
    panel(m, v, right, depth + 1);
  }

  void append(double start, double length) {
    starts.push_back(start);
    lengths.push_back(lengths.back() + length);
  }
};

}  // namespace

const BezierCurve::ArcLengthPanels& BezierCurve::arcLengthPanels() const {
  if (arcLength_) return *arcLength_;
  auto panels = std::make_unique<ArcLengthPanels>();
  panels->speed = derivativePower(*this);
  const Speed speed(panels->speed);
  const double tolerance = kLengthTolerance * toleranceUnit(curveSize(points_));
  panels->lengths.push_back(0);
  Builder{speed, tolerance, panels->starts, panels->lengths}.panel(0, 1, speed.integral(0, 1), 0);
  panels->starts.push_back(1);
  arcLength_ = std::move(panels);
  return *arcLength_;
}

double BezierCurve::length(double t) const {
  if (t < 0 || t > 1) {
    if (t >= -kParameterSlack && t < 0) {
      t = 0;
    } else if (t > 1 && t <= 1 + kParameterSlack) {
      t = 1;
    } else {
      throw std::logic_error("Length can only be calculated for t within [0.0, 1.0] range.");
    }
  }
  const ArcLengthPanels& p = arcLengthPanels();
  if (!(t > 0)) return t == 0 ? 0 : t;  // NaN stays NaN
  if (t >= 1) return p.lengths.back();
  const size_t k =
      static_cast<size_t>(std::upper_bound(p.starts.begin(), p.starts.end(), t) - p.starts.begin()) - 1;
  if (t == p.starts[k]) return p.lengths[k];
  return p.lengths[k] + Speed(p.speed).integral(p.starts[k], t);
}

double BezierCurve::parameterAtDistance(double t, double distance) const {
  // Distances are compared at the curve's own scale: a tiny curve is walked as finely as the
  // same curve drawn larger.
  const double epsilon = kDistanceEpsilon * toleranceUnit(curveSize(points_));
  if (std::abs(distance) < epsilon) return t;
  const double base = length(t);
  double lo;
  double hi;
  if (distance < 0) {
    if (distance < epsilon - base) return 0;
    lo = 0;
    hi = t;
  } else {
    if (distance > length(1.0) - base - epsilon) return 1;
    lo = t;
    hi = 1;
  }
  const BezierCurve& d1 = derivative();
  const BezierCurve& d2 = d1.derivative();
  double a = t;
  double g = -distance;
  for (int step = 0; step < kMaxNewtonSteps && std::abs(g) > epsilon; ++step) {
    const CurvePoint v1 = d1.valueAt(a);
    const CurvePoint v2 = d2.valueAt(a);
    const double m = std::hypot(v1.x, v1.y);
    const double k = std::hypot(v2.x, v2.y);
    // Halley step on L(a) - base - distance = 0, |B''| standing in for L''. A zero speed makes
    // the step non-finite; it then falls back to bisection like any step leaving the bracket.
    a = a - 2 * g * m / (2 * m * m - k * g);
    if (!std::isfinite(a) || !(a > lo && a < hi)) a = (lo + hi) / 2;
    if (hi - lo < kParameterEpsilon) return a;
    const double e = length(a) - base;
    if (e < distance) {
      lo = a;
    } else {
      hi = a;
    }
    g = e - distance;
  }
  return a;
}

}  // namespace geometry
