#include "vector/src/curve_piece.h"

namespace vector {

CurvePiece::CurvePiece(const vexa::Point& start, const vexa::Point& end)
    : kind_(CurveKind::kStraight), points_{start, end, {}, {}} {}

CurvePiece::CurvePiece(const vexa::Point& start, const vexa::Point& control1,
                       const vexa::Point& control2, const vexa::Point& end)
    : kind_(CurveKind::kCubic), points_{start, control1, control2, end} {}

}  // namespace vector
