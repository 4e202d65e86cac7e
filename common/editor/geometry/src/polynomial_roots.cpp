#include "geometry/src/polynomial_roots.h"

#include <cmath>
#include <complex>
#include <unsupported/Eigen/Polynomials>

namespace geometry {
namespace {

constexpr double kTrimEpsilon = 1.1920928955078125e-7;  // 2^-23
// The solver's own accuracy for simple real roots: anything further off the axis is complex.
constexpr double kRealImaginary = 1e-12;
// Double roots come back from the eigen solver as a conjugate pair roughly sqrt(machine
// epsilon) off the real axis; this generous bound lets them be examined on the axis.
constexpr double kNearRealImaginary = 1e-5;
// A polished double root is accepted when the polynomial there is this small relative to the
// magnitude of its terms.
constexpr double kTouchResidual = 1e-9;
constexpr double kEndSnap = 1e-10;
// Two roots this close in parameter are one root seen twice (a double root split by rounding).
constexpr double kSameRoot = 1e-7;

struct Eval {
  double value;
  double slope;
  double curvature;
  double scale;  // sum of |c_i| |t|^i: the size of the terms that cancel at a root
};

Eval evaluate(const Eigen::VectorXd& c, double t) {
  Eval e{0, 0, 0, 0};
  for (Eigen::Index i = c.size() - 1; i >= 0; --i) {
    e.curvature = e.curvature * t + 2 * e.slope;
    e.slope = e.slope * t + e.value;
    e.value = e.value * t + c[i];
    e.scale = e.scale * std::abs(t) + std::abs(c[i]);
  }
  return e;
}

// Newton on the polynomial, keeping a step only while it lowers |p|.
double polishSimple(const Eigen::VectorXd& c, double t) {
  Eval e = evaluate(c, t);
  for (int i = 0; i < 16 && e.value != 0 && e.slope != 0; ++i) {
    const double next = t - e.value / e.slope;
    const Eval ne = evaluate(c, next);
    if (!(std::abs(ne.value) < std::abs(e.value))) break;
    t = next;
    e = ne;
  }
  return t;
}

// Newton on the derivative: converges quadratically onto a double root (or onto the turning
// point of a near miss, where the residual then tells the two apart).
double polishDouble(const Eigen::VectorXd& c, double t) {
  for (int i = 0; i < 16; ++i) {
    const Eval e = evaluate(c, t);
    if (e.slope == 0 || e.curvature == 0) break;
    const double next = t - e.slope / e.curvature;
    if (!std::isfinite(next) || next == t) break;
    const bool converged = std::abs(next - t) <= 1e-15 * std::max(1.0, std::abs(t));
    t = next;
    if (converged) break;
  }
  return t;
}

}  // namespace

Eigen::VectorXd trimPolynomial(const Eigen::VectorXd& coefficients, double scale) {
  Eigen::Index size = coefficients.size();
  while (size > 0 && std::abs(coefficients[size - 1]) < kTrimEpsilon * scale) --size;
  return coefficients.head(size);
}

std::vector<double> unitIntervalRoots(const Eigen::VectorXd& coefficients, double trimScale) {
  const Eigen::VectorXd c = trimPolynomial(coefficients, trimScale);
  std::vector<double> result;
  if (c.size() < 2) return result;

  auto accept = [&](double r) {
    if (r < 0 && r >= -kEndSnap) r = 0;
    if (r > 1 && r <= 1 + kEndSnap) r = 1;
    if (!(r >= 0 && r <= 1)) return;
    for (double kept : result) {
      if (std::abs(kept - r) < kSameRoot) return;
    }
    result.push_back(r);
  };

  if (c.size() == 2) {
    accept(-c[0] / c[1]);
    return result;
  }

  Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
  solver.compute(c);
  for (const std::complex<double>& z : solver.roots()) {
    const double im = z.imag();
    if (std::abs(im) < kRealImaginary) {
      accept(polishSimple(c, z.real()));
      continue;
    }
    // Only the upper member of a conjugate pair is examined, so the pair counts once.
    if (im < 0 || im > kNearRealImaginary * std::max(1.0, std::abs(z.real()))) continue;
    const double r = polishDouble(c, z.real());
    const Eval e = evaluate(c, r);
    if (std::isfinite(r) && std::abs(e.value) <= kTouchResidual * e.scale) accept(r);
  }
  return result;
}

}  // namespace geometry
