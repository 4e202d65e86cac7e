#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"

namespace vector {

enum class CurveKind : uint8_t { kStraight = 0, kQuadratic = 1, kCubic = 2 };

// The vector core's record of one curve piece, points in path order (start first). Slots past
// the piece's kind are zero.
class CurvePiece {
 public:
  CurvePiece(const vexa::Point& start, const vexa::Point& end);
  CurvePiece(const vexa::Point& start, const vexa::Point& control1, const vexa::Point& control2,
             const vexa::Point& end);

  CurveKind kind() const { return kind_; }
  const std::array<vexa::Point, 4>& points() const { return points_; }
  // -1 until the vector core measures the piece.
  float cachedLength() const { return cachedLength_; }
  // Move to the start, then a line or cubic to the rest; built on first use. Not locked: a
  // piece must not be shared between threads before its path is built.
  const vexa::Path& path() const;

 private:
  CurveKind kind_;
  std::array<vexa::Point, 4> points_{};
  float cachedLength_ = -1;
  mutable std::optional<vexa::Path> path_;
};

}  // namespace vector
