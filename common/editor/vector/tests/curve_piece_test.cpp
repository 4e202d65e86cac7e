#include "vector/src/curve_piece.h"

#include <gtest/gtest.h>

namespace vector {
namespace {

TEST(CurvePieceTest, StraightFormFillsTwoSlots) {
  const CurvePiece piece({1, 2}, {3, 4});
  EXPECT_EQ(piece.kind(), CurveKind::kStraight);
  EXPECT_EQ(piece.points()[0], (vexa::Point{1, 2}));
  EXPECT_EQ(piece.points()[1], (vexa::Point{3, 4}));
  EXPECT_EQ(piece.points()[2], (vexa::Point{0, 0}));
  EXPECT_EQ(piece.points()[3], (vexa::Point{0, 0}));
  EXPECT_EQ(piece.cachedLength(), -1);
  EXPECT_EQ(piece.path().countVerbs(), 2);
  EXPECT_EQ(piece.path().countPoints(), 2);
  EXPECT_EQ(&piece.path(), &piece.path());
}

TEST(CurvePieceTest, CubicFormKeepsPathOrder) {
  const CurvePiece piece({0, 0}, {1, 2}, {3, 2}, {4, 0});
  EXPECT_EQ(piece.kind(), CurveKind::kCubic);
  EXPECT_EQ(piece.points()[1], (vexa::Point{1, 2}));
  EXPECT_EQ(piece.points()[3], (vexa::Point{4, 0}));
  EXPECT_EQ(piece.path().countPoints(), 4);
  const vexa::Rect bounds = piece.path().getBounds();
  EXPECT_EQ(bounds.right, 4);
  EXPECT_EQ(bounds.bottom, 2);
}

}  // namespace
}  // namespace vector
