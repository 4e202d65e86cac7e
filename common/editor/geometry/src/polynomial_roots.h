#pragma once

#include <Eigen/Core>
#include <vector>

namespace geometry {

// Coefficients are in the power basis, constant term first.

// Drops trailing coefficients whose magnitude is below 2^-23 (times scale, for polynomials whose
// size calls for a finer or coarser cut), walking down from the highest power and stopping at
// the first one kept.
Eigen::VectorXd trimPolynomial(const Eigen::VectorXd& coefficients, double scale = 1);

// The real roots in [0, 1] of the polynomial (trimmed at the given scale), in the order the companion-matrix
// eigen solver reports them. Roots whose imaginary part the solver reports as a few ulps off
// the real axis (double roots: tangencies) are polished on the real axis and kept when the
// polynomial really vanishes there; a conjugate pair of such roots, or two real roots within
// 1e-7 of each other, count once. Roots within
// 1e-10 outside [0, 1] are snapped onto the end they missed.
std::vector<double> unitIntervalRoots(const Eigen::VectorXd& coefficients, double trimScale = 1);

}  // namespace geometry
