// Arc length of a Bezier curve held as a Chebyshev series of L(t), built from the speed sampled
// at nested Chebyshev-Lobatto points.
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <unsupported/Eigen/FFT>

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/bezier_curve.h"

namespace geometry {
namespace {

constexpr double kLastCoefficientTolerance = 1.1920928955078125e-9;
constexpr double kDistanceEpsilon = 1.1920928955078125e-7;  // 2^-23
// Parameters this close outside [0, 1] are rounding noise of the caller's arithmetic.
constexpr double kParameterSlack = 1e-9;
constexpr int kFirstIntervals = 1024;
// Bounds the sampling: a curve whose series has not converged by then (huge coordinates, where
// rounding noise alone exceeds the absolute tolerance) keeps the series built at this size.
constexpr int kMaxIntervals = 1 << 16;
constexpr int kMaxNewtonSteps = 200;

// The speed |B'(t)|, from the derivative's power-basis coefficients (the same polynomial that
// valueAt of the derivative evaluates, without a table lookup per sample).
class Speed {
 public:
  explicit Speed(const BezierCurve& derivative)
      : power_(derivative.pointCount() > 0 ? Eigen::MatrixX2d(bernsteinCoefficients(derivative.pointCount()) *
                                                              derivative.controlMatrix())
                                           : Eigen::MatrixX2d::Zero(1, 2)) {}

  double atAngle(double theta) const {
    const double t = (std::cos(theta) + 1) / 2;
    double x = 0;
    double y = 0;
    for (Eigen::Index i = power_.rows() - 1; i >= 0; --i) {
      x = x * t + power_(i, 0);
      y = y * t + power_(i, 1);
    }
    // Plain sqrt: hypot's overflow care costs a third of the build and speeds stay far below
    // the range where x * x overflows.
    return std::sqrt(x * x + y * y);
  }

 private:
  Eigen::MatrixX2d power_;
};

// Appends the c/2 samples at the odd multiples of pi / c.
void appendLevel(const Speed& speed, int c, std::vector<double>& samples) {
  samples.reserve(static_cast<size_t>(c) + 1);
  for (int j = 0; j < c / 2; ++j) {
    samples.push_back(speed.atAngle((2.0 * j + 1) * std::numbers::pi / c));
  }
}

// The angle index k (sample at k pi / n) of every stored sample, in store order.
int angleIndex(size_t storeIndex, int n) {
  if (storeIndex == 0) return 0;
  if (storeIndex == 1) return n;
  // Level c holds store entries c/2 + 1 ... c, sample j at angle (2j + 1) pi / c.
  int c = 2;
  while (static_cast<size_t>(c) < storeIndex) c *= 2;
  const int j = static_cast<int>(storeIndex) - c / 2 - 1;
  return (2 * j + 1) * (n / c);
}

}  // namespace

const Eigen::VectorXd& BezierCurve::arcLengthSeries() const {
  if (arcLength_) return *arcLength_;
  const Speed d(derivative());
  std::vector<double> samples;
  samples.push_back(d.atAngle(0));
  samples.push_back(d.atAngle(std::numbers::pi));
  for (int c = 2; c < kFirstIntervals; c *= 2) appendLevel(d, c, samples);

  // Kept per thread: building the plan (twiddle factors) costs as much as the transform.
  thread_local Eigen::FFT<double> fft;
  std::vector<double> integral;
  for (int n = kFirstIntervals;; n *= 2) {
    appendLevel(d, n, samples);
    std::vector<double> y(2 * static_cast<size_t>(n), 0.0);
    for (size_t s = 0; s < samples.size(); ++s) {
      const int k = angleIndex(s, n);
      if (k == 0 || k == n) {
        y[static_cast<size_t>(k)] = samples[s];
      } else {
        y[static_cast<size_t>(k)] = samples[s] / n;
        y[static_cast<size_t>(2 * n - k)] = samples[s] / n;
      }
    }
    std::vector<std::complex<double>> spectrum;
    fft.fwd(spectrum, y);
    integral.assign(static_cast<size_t>(n), 0.0);  // integral[k] = a_k, k = 1 ... n - 1
    for (int k = 1; k < n; ++k) {
      integral[static_cast<size_t>(k)] =
          (spectrum[static_cast<size_t>(k - 1)].real() - spectrum[static_cast<size_t>(k + 1)].real()) /
          (4.0 * k);
    }
    const double last = std::abs(integral[static_cast<size_t>(n - 1)]);
    if (!(last > kLastCoefficientTolerance) || n >= kMaxIntervals) break;
  }

  // Keep the shortest head whose dropped tail cannot move L(t) (nor c_0, which absorbs the
  // tail's value at t = 0) by more than the tolerance: |T_k| <= 1 bounds each dropped term.
  const size_t available = integral.size();
  size_t keep = available;
  double tail = 0;
  while (keep > 1) {
    const double next = tail + std::abs(integral[keep - 1]);
    if (!(2 * next <= kLastCoefficientTolerance)) break;
    tail = next;
    --keep;
  }
  auto series = std::make_unique<Eigen::VectorXd>(static_cast<Eigen::Index>(keep));
  double c0 = 0;
  for (size_t k = 1; k < keep; ++k) {
    (*series)[static_cast<Eigen::Index>(k)] = integral[k];
    c0 -= integral[k] * ((k % 2 == 0) ? 1.0 : -1.0);
  }
  (*series)[0] = c0;
  arcLength_ = std::move(series);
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
  const Eigen::VectorXd& c = arcLengthSeries();
  if (c.size() == 0) return 0;
  if (c.size() == 1) return c[0];
  const double x = 2 * t - 1;
  double previous = 1;
  double current = x;
  double sum = c[0] + c[1] * x;
  for (Eigen::Index k = 2; k < c.size(); ++k) {
    const double next = 2 * x * current - previous;
    previous = current;
    current = next;
    sum += c[k] * current;
  }
  return sum;
}

double BezierCurve::parameterAtDistance(double t, double distance) const {
  if (std::abs(distance) < kDistanceEpsilon) return t;
  const double base = length(t);
  double lo;
  double hi;
  if (distance < 0) {
    if (distance < kDistanceEpsilon - base) return 0;
    lo = 0;
    hi = t;
  } else {
    if (distance > length(1.0) - base - kDistanceEpsilon) return 1;
    lo = t;
    hi = 1;
  }
  const BezierCurve& d1 = derivative();
  const BezierCurve& d2 = d1.derivative();
  double a = t;
  double g = -distance;
  for (int step = 0; step < kMaxNewtonSteps && std::abs(g) > kDistanceEpsilon; ++step) {
    const CurvePoint v1 = d1.valueAt(a);
    const CurvePoint v2 = d2.valueAt(a);
    const double m = std::hypot(v1.x, v1.y);
    const double k = std::hypot(v2.x, v2.y);
    // Halley step on L(a) - base - distance = 0, |B''| standing in for L''. A zero speed makes
    // the step non-finite; it then falls back to bisection like any step leaving the bracket.
    a = a - 2 * g * m / (2 * m * m - k * g);
    if (!std::isfinite(a) || !(a > lo && a < hi)) a = (lo + hi) / 2;
    if (hi - lo < kDistanceEpsilon) return a;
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
