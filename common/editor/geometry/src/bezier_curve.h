#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace geometry {

struct CurvePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// A planar Bezier curve of any degree in double precision. Row i of the control-point matrix
// is P_i.
//
// Derived values (derivative, coordinate roots, projection polynomial, arc-length panels) are
// cached in the curve on first request and dropped by reverse(). The caches are not locked: a
// curve must not be used from two threads at once, but different curves may be used on
// different threads (the coefficient tables they share are locked).
class BezierCurve {
 public:
  BezierCurve() = default;
  explicit BezierCurve(Eigen::MatrixX2d controlPoints);
  explicit BezierCurve(const std::vector<CurvePoint>& controlPoints);
  BezierCurve(std::initializer_list<CurvePoint> controlPoints)
      : BezierCurve(std::vector<CurvePoint>(controlPoints)) {}
  // Copies the control points only; the copy starts with empty caches.
  BezierCurve(const BezierCurve& other);
  BezierCurve& operator=(const BezierCurve& other);
  BezierCurve(BezierCurve&& other) noexcept;
  BezierCurve& operator=(BezierCurve&& other) noexcept;
  ~BezierCurve();

  uint32_t pointCount() const { return count_; }
  const Eigen::MatrixX2d& controlMatrix() const { return points_; }
  std::vector<CurvePoint> controlPoints() const;

  // Reverses the order of the control points and empties every cache.
  void reverse();

  // B(t); t outside [0, 1] extrapolates the polynomial.
  CurvePoint valueAt(double t) const;
  const BezierCurve& derivative() const;
  // Parameters in [0, 1] at which x(t) = 0 (listed first) or y(t) = 0.
  std::vector<double> roots() const;
  // The pieces between 0 and z and between z and 1.
  std::pair<BezierCurve, BezierCurve> split(double z) const;

  // Arc length from parameter 0 to t. t must lie in [0, 1]; values within 1e-9 outside are
  // taken as the end they missed, anything further throws std::logic_error.
  double length(double t) const;
  double length() const { return length(1.0); }
  // The parameter whose arc length from 0 is length(t) + distance; 0 or 1 past the ends.
  double parameterAtDistance(double t, double distance) const;

  // One or two parameters nearest to p, the nearest first.
  std::vector<double> projectPoint(const CurvePoint& p) const;

 private:
  void clearCaches();
  // The arc length held piecewise: panel k runs from parameter starts[k] to starts[k + 1], and
  // lengths[k] is the length up to starts[k]; starts ends with 1 and lengths with the whole.
  // speed holds the power-basis coefficients of B', for lengths within a panel.
  struct ArcLengthPanels {
    std::vector<double> starts;
    std::vector<double> lengths;
    Eigen::MatrixX2d speed;
  };
  const ArcLengthPanels& arcLengthPanels() const;

  Eigen::MatrixX2d points_;
  uint32_t count_ = 0;
  mutable std::unique_ptr<BezierCurve> derivative_;
  mutable std::unique_ptr<std::vector<double>> roots_;
  mutable std::unique_ptr<Eigen::VectorXd> projection_;
  mutable Eigen::MatrixX2d derivativePower_;
  mutable std::unique_ptr<ArcLengthPanels> arcLength_;
};

// Points where a and b cross; the self-crossings of a when both name the same curve object.
std::vector<CurvePoint> intersectCurves(const BezierCurve& a, const BezierCurve& b);

}  // namespace geometry
