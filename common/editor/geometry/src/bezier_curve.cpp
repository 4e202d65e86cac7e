#include "geometry/src/bezier_curve.h"

#include "geometry/src/bezier_coefficients.h"
#include "geometry/src/curve_tolerance.h"
#include "geometry/src/polynomial_roots.h"

namespace geometry {

BezierCurve::BezierCurve(Eigen::MatrixX2d controlPoints)
    : points_(std::move(controlPoints)), count_(static_cast<uint32_t>(points_.rows())) {}

BezierCurve::BezierCurve(const std::vector<CurvePoint>& controlPoints)
    : points_(static_cast<Eigen::Index>(controlPoints.size()), 2),
      count_(static_cast<uint32_t>(controlPoints.size())) {
  for (size_t i = 0; i < controlPoints.size(); ++i) {
    points_(static_cast<Eigen::Index>(i), 0) = controlPoints[i].x;
    points_(static_cast<Eigen::Index>(i), 1) = controlPoints[i].y;
  }
}

BezierCurve::BezierCurve(const BezierCurve& other) : points_(other.points_), count_(other.count_) {}

BezierCurve& BezierCurve::operator=(const BezierCurve& other) {
  if (this != &other) {
    points_ = other.points_;
    count_ = other.count_;
    clearCaches();
  }
  return *this;
}

BezierCurve::BezierCurve(BezierCurve&& other) noexcept = default;
BezierCurve& BezierCurve::operator=(BezierCurve&& other) noexcept = default;
BezierCurve::~BezierCurve() = default;

std::vector<CurvePoint> BezierCurve::controlPoints() const {
  std::vector<CurvePoint> result(count_);
  for (uint32_t i = 0; i < count_; ++i) result[i] = {points_(i, 0), points_(i, 1)};
  return result;
}

void BezierCurve::clearCaches() {
  derivative_.reset();
  roots_.reset();
  projection_.reset();
  derivativePower_.resize(0, 2);
  arcLength_.reset();
}

void BezierCurve::reverse() {
  points_ = points_.colwise().reverse().eval();
  count_ = static_cast<uint32_t>(points_.rows());
  clearCaches();
}

CurvePoint BezierCurve::valueAt(double t) const {
  if (count_ == 0) return {};
  const Eigen::MatrixXd& m = detail::bernsteinTable(count_);
  // r = T(t) M, then r . x and r . y; M is lower triangular.
  double x = 0;
  double y = 0;
  for (uint32_t j = 0; j < count_; ++j) {
    double r = 0;
    double power = 1;
    for (uint32_t i = 0; i < j; ++i) power *= t;
    for (uint32_t i = j; i < count_; ++i) {
      r += power * m(i, j);
      power *= t;
    }
    x += r * points_(j, 0);
    y += r * points_(j, 1);
  }
  return {x, y};
}

const BezierCurve& BezierCurve::derivative() const {
  if (derivative_) return *derivative_;
  if (count_ <= 1) {
    derivative_ = std::make_unique<BezierCurve>(Eigen::MatrixX2d::Zero(1, 2));
  } else {
    const Eigen::Index n = count_;
    Eigen::MatrixX2d d = static_cast<double>(n - 1) * (points_.bottomRows(n - 1) - points_.topRows(n - 1));
    derivative_ = std::make_unique<BezierCurve>(std::move(d));
  }
  return *derivative_;
}

std::vector<double> BezierCurve::roots() const {
  if (roots_) return *roots_;
  auto found = std::make_unique<std::vector<double>>();
  if (count_ > 1) {
    const Eigen::MatrixX2d power = detail::bernsteinTable(count_) * points_;
    const double unit = toleranceUnit(curveSize(points_));
    for (int column = 0; column < 2; ++column) {
      for (double r : unitIntervalRoots(power.col(column), unit)) found->push_back(r);
    }
  }
  roots_ = std::move(found);
  return *roots_;
}

std::pair<BezierCurve, BezierCurve> BezierCurve::split(double z) const {
  if (count_ == 0) return {BezierCurve(), BezierCurve()};
  if (z == 0.5) {
    return {BezierCurve(Eigen::MatrixX2d(detail::leftHalfTable(count_) * points_)),
            BezierCurve(Eigen::MatrixX2d(detail::rightHalfTable(count_) * points_))};
  }
  return {BezierCurve(Eigen::MatrixX2d(leftSplitCoefficients(count_, z) * points_)),
          BezierCurve(Eigen::MatrixX2d(rightSplitCoefficients(count_, z) * points_))};
}

}  // namespace geometry
