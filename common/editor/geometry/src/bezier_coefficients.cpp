#include "geometry/src/bezier_coefficients.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <unsupported/Eigen/MatrixFunctions>

namespace geometry {
namespace {

class CoefficientTable {
 public:
  template <typename Compute>
  const Eigen::MatrixXd& get(uint32_t n, Compute&& compute) {
    {
      std::shared_lock lock(mutex_);
      auto it = entries_.find(n);
      if (it != entries_.end()) return it->second;
    }
    // Computed outside the lock: the computation may itself read another table.
    Eigen::MatrixXd value = compute();
    std::unique_lock lock(mutex_);
    // A thread that lost the race keeps the entry already published.
    return entries_.emplace(n, std::move(value)).first->second;
  }

 private:
  std::shared_mutex mutex_;
  std::map<uint32_t, Eigen::MatrixXd> entries_;  // std::map: nodes never move
};

CoefficientTable& bernsteinTableStore() {
  static CoefficientTable table;
  return table;
}
CoefficientTable& leftTableStore() {
  static CoefficientTable table;
  return table;
}
CoefficientTable& rightTableStore() {
  static CoefficientTable table;
  return table;
}

Eigen::MatrixXd computeBernstein(uint32_t n) {
  if (n == 0) return Eigen::MatrixXd();
  const Eigen::Index size = n;
  // S is nilpotent with S[k][k-1] = -k; exp(S)[i][j] = (-1)^(i-j) C(i, j).
  Eigen::MatrixXd s = Eigen::MatrixXd::Zero(size, size);
  for (Eigen::Index k = 1; k < size; ++k) s(k, k - 1) = -static_cast<double>(k);
  Eigen::MatrixXd e = s.exp();
  const uint32_t degree = n - 1;
  // C(degree, i), built incrementally; 64 bits keep it exact up to n = 61 (32 bits would
  // overflow past n = 31).
  uint64_t h = 1;
  for (uint32_t i = 0; i < n; ++i) {
    e.row(i) *= static_cast<double>(h);
    if (i < degree) h = h * (degree - i) / (i + 1);
  }
  // exp() leaves rounding noise on what are exact integers.
  return e.array().round().matrix();
}

Eigen::MatrixXd computeLeft(uint32_t n, double z) {
  const Eigen::MatrixXd& m = detail::bernsteinTable(n);
  const Eigen::Index size = n;
  Eigen::VectorXd powers(size);
  double p = 1;
  for (Eigen::Index i = 0; i < size; ++i) {
    powers[i] = p;
    p *= z;
  }
  return (m.inverse() * powers.asDiagonal()) * m;
}

Eigen::MatrixXd rightFromLeft(const Eigen::MatrixXd& left) {
  const Eigen::Index size = left.rows();
  Eigen::MatrixXd right = Eigen::MatrixXd::Zero(size, size);
  if (size == 0) return right;
  const Eigen::Index degree = size - 1;
  // Column degree-k takes the k-th sub-diagonal of L reversed, L[degree][degree-k] first.
  for (Eigen::Index k = 0; k <= degree; ++k) {
    for (Eigen::Index row = 0; row <= degree - k; ++row) {
      right(row, degree - k) = left(degree - row, degree - k - row);
    }
  }
  return right;
}

}  // namespace

namespace detail {

const Eigen::MatrixXd& bernsteinTable(uint32_t n) {
  return bernsteinTableStore().get(n, [n] { return computeBernstein(n); });
}

const Eigen::MatrixXd& leftHalfTable(uint32_t n) {
  return leftTableStore().get(n, [n] { return computeLeft(n, 0.5); });
}

const Eigen::MatrixXd& rightHalfTable(uint32_t n) {
  return rightTableStore().get(n, [n] { return rightFromLeft(leftHalfTable(n)); });
}

}  // namespace detail

Eigen::MatrixXd bernsteinCoefficients(uint32_t n) {
  return detail::bernsteinTable(n);
}

Eigen::MatrixXd leftSplitCoefficients(uint32_t n, double z) {
  if (z == 0.5) return detail::leftHalfTable(n);
  return computeLeft(n, z);
}

Eigen::MatrixXd rightSplitCoefficients(uint32_t n, double z) {
  if (z == 0.5) return detail::rightHalfTable(n);
  return rightFromLeft(computeLeft(n, z));
}

}  // namespace geometry
