#include "vector/src/curve_piece.h"

namespace vector {

CurvePiece::CurvePiece(const vexa::Point& start, const vexa::Point& end)
    : kind_(CurveKind::kStraight), points_{start, end, {}, {}} {}

CurvePiece::CurvePiece(const vexa::Point& start, const vexa::Point& control1, const vexa::Point& control2,
                       const vexa::Point& end)
    : kind_(CurveKind::kCubic), points_{start, control1, control2, end} {}

const vexa::Path& CurvePiece::path() const {
  if (path_) return *path_;
  vexa::Path path;
  path.moveTo(points_[0]);
  switch (kind_) {
    case CurveKind::kStraight:
      path.lineTo(points_[1]);
      break;
    case CurveKind::kQuadratic:
      path.quadTo(points_[1], points_[2]);
      break;
    case CurveKind::kCubic:
      path.cubicTo(points_[1], points_[2], points_[3]);
      break;
  }
  path_ = std::move(path);
  return *path_;
}

}  // namespace vector
