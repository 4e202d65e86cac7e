#pragma once

#include <Eigen/Core>
#include <cstdint>

namespace geometry {

// Coefficient matrices of Bezier curves with n control points. The Bernstein matrix and the
// split matrices at 0.5 are computed once per n and kept for the life of the process in tables
// that any thread may read and fill.

// M with M[i][j] = (-1)^(i-j) C(n-1, i) C(i, j) for j <= i: T(t) M P evaluates the curve, and
// the columns of M P are its power-basis coefficients, constant term first.
Eigen::MatrixXd bernsteinCoefficients(uint32_t n);

// L(z): L(z) P are the control points of the piece between parameters 0 and z.
Eigen::MatrixXd leftSplitCoefficients(uint32_t n, double z);

// R(z): R(z) P are the control points of the piece between parameters z and 1.
Eigen::MatrixXd rightSplitCoefficients(uint32_t n, double z);

namespace detail {
// The stored table entries themselves; entries are never changed or removed once stored, so
// the references stay valid for the life of the process.
const Eigen::MatrixXd& bernsteinTable(uint32_t n);
const Eigen::MatrixXd& leftHalfTable(uint32_t n);
const Eigen::MatrixXd& rightHalfTable(uint32_t n);
}  // namespace detail

}  // namespace geometry
