#include "vexa/src/core/clip_stack.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace vexa {
namespace {

TEST(ClipStackTest, NewStackIsWideOpenAndRestoreIsHarmless) {
  ClipStack stack;
  EXPECT_EQ(stack.state(), ClipState::WideOpen);
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_NE(stack.genID(), 0u);
  stack.restore();
  EXPECT_EQ(stack.recordCount(), 1u);

  stack.save();
  stack.clipRect(Rect::MakeLTRB(0, 0, 10, 10), Matrix::I(), false);
  EXPECT_EQ(stack.state(), ClipState::DeviceRect);
  EXPECT_EQ(stack.recordCount(), 2u);
  stack.restore();
  EXPECT_EQ(stack.state(), ClipState::WideOpen);
  EXPECT_EQ(stack.recordCount(), 1u);
}

TEST(ClipStackTest, DisjointRectsEmptyTheClip) {
  ClipStack stack;
  stack.clipRect(Rect::MakeLTRB(0, 0, 10, 10), Matrix::I(), false);
  stack.clipRect(Rect::MakeLTRB(20, 20, 30, 30), Matrix::I(), false);
  EXPECT_EQ(stack.state(), ClipState::Empty);
  size_t count = stack.elements().size();
  stack.clipRect(Rect::MakeLTRB(0, 0, 5, 5), Matrix::I(), false);
  EXPECT_EQ(stack.state(), ClipState::Empty);
  EXPECT_EQ(stack.elements().size(), count);
}

TEST(ClipStackTest, ContainingRectChangesNothingAndNestedRectsCombine) {
  ClipStack stack;
  stack.clipRect(Rect::MakeLTRB(0, 0, 10, 10), Matrix::I(), false);
  uint32_t gen = stack.genID();
  stack.save();
  stack.clipRect(Rect::MakeLTRB(-5, -5, 20, 20), Matrix::I(), false);
  EXPECT_EQ(stack.genID(), gen);
  EXPECT_EQ(stack.recordCount(), 1u);  // the materialised save was given back

  stack.clipRect(Rect::MakeLTRB(5, 5, 15, 15), Matrix::I(), false);
  EXPECT_NE(stack.genID(), gen);
  EXPECT_EQ(stack.state(), ClipState::DeviceRect);
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(5, 5, 10, 10));
  stack.restore();
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(stack.genID(), gen);
}

TEST(ClipStackTest, RotatedRects) {
  Matrix rot90;
  rot90.setRotate(90);
  ClipStack a;
  a.clipRect(Rect::MakeLTRB(0, 0, 10, 20), rot90, false);
  EXPECT_EQ(a.state(), ClipState::DeviceRect);
  EXPECT_EQ(a.bounds(), Rect::MakeLTRB(-20, 0, 0, 10));
  Matrix rot45;
  rot45.setRotate(45);
  ClipStack b;
  b.clipRect(Rect::MakeLTRB(0, 0, 10, 20), rot45, true);
  EXPECT_EQ(b.state(), ClipState::Complex);
}

TEST(ClipStackTest, ElementBounds) {
  ClipElement aa(ClipGeometry(Rect::MakeLTRB(10.2f, 10.2f, 20.8f, 20.8f)), Matrix::I(), true);
  aa.simplify();
  EXPECT_EQ(aa.outerBounds, Rect::MakeLTRB(10, 10, 21, 21));
  EXPECT_EQ(aa.innerBounds, Rect::MakeLTRB(11, 11, 20, 20));
  ClipElement hard(ClipGeometry(Rect::MakeLTRB(10.2f, 10.2f, 20.8f, 20.8f)), Matrix::I(), false);
  hard.simplify();
  EXPECT_EQ(hard.outerBounds, Rect::MakeLTRB(10, 10, 21, 21));
  EXPECT_EQ(hard.innerBounds, Rect::MakeLTRB(10, 10, 21, 21));

  Path inverse;
  inverse.addRect(Rect::MakeLTRB(0, 0, 5, 5));
  inverse.setFillType(PathFillType::InverseWinding);
  ClipElement inv(ClipGeometry(inverse), Matrix::I(), true);
  inv.simplify();
  EXPECT_EQ(inv.geometry.kind(), ClipGeometry::Kind::Path);
  EXPECT_EQ(inv.outerBounds, Rect::MakeLTRB(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_TRUE(inv.innerBounds.isEmpty());

  Path oval;
  oval.addOval(Rect::MakeLTRB(0, 0, 10, 20));
  ClipGeometry g(oval);
  g.simplify();
  EXPECT_EQ(g.kind(), ClipGeometry::Kind::RRect);
  EXPECT_EQ(g.rrect().radii[0], (Point{5, 10}));
  Path rect;
  rect.addRect(Rect::MakeLTRB(0, 0, 10, 20));
  ClipGeometry r(rect);
  r.simplify();
  EXPECT_EQ(r.kind(), ClipGeometry::Kind::Rect);
}

TEST(ClipStackTest, CopiesAreIndependent) {
  ClipStack a;
  a.clipRect(Rect::MakeLTRB(0, 0, 100, 100), Matrix::I(), false);
  ClipStack b = a;
  a.clipRect(Rect::MakeLTRB(0, 0, 50, 50), Matrix::I(), false);
  EXPECT_EQ(b.bounds(), Rect::MakeLTRB(0, 0, 100, 100));
  EXPECT_EQ(a.bounds(), Rect::MakeLTRB(0, 0, 50, 50));
}

TEST(ClipStackTest, RoundedRectsAndPaths) {
  ClipStack stack;
  RRect rr;
  rr.setRectXY(Rect::MakeLTRB(0, 0, 100, 100), 10, 10);
  stack.clipRRect(rr, Matrix::I(), true);
  EXPECT_EQ(stack.state(), ClipState::Complex);
  // A rectangle inside the rounded rectangle's inner bounds changes the clip to that rectangle.
  stack.clipRect(Rect::MakeLTRB(20, 20, 80, 80), Matrix::I(), true);
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(20, 20, 80, 80));
  size_t valid = 0;
  for (const auto& e : stack.elements()) valid += e.isValid() ? 1 : 0;
  EXPECT_EQ(valid, 1u);

  ClipStack paths;
  Path triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(100, 0);
  triangle.lineTo(0, 100);
  triangle.close();
  paths.clipPath(triangle, Matrix::I(), true);
  EXPECT_EQ(paths.state(), ClipState::Complex);
  EXPECT_EQ(paths.bounds(), Rect::MakeLTRB(0, 0, 100, 100));
  paths.clipRect(Rect::MakeLTRB(200, 200, 300, 300), Matrix::I(), true);
  EXPECT_EQ(paths.state(), ClipState::Empty);
}

TEST(ClipStackTest, AsPathIntersectsTheValidElements) {
  ClipStack stack;
  Matrix rot;
  rot.setRotate(45, 50, 50);
  stack.clipRect(Rect::MakeLTRB(0, 0, 100, 100), Matrix::I(), true);
  stack.clipRect(Rect::MakeLTRB(20, 20, 80, 80), rot, true);
  ASSERT_EQ(stack.state(), ClipState::Complex);
  Path path = stack.asPath();
  EXPECT_FALSE(path.isInverseFillType());
  EXPECT_TRUE(path.contains(50, 50));
  EXPECT_FALSE(path.contains(22, 22));  // a corner of the unrotated square, outside the diamond
  EXPECT_FALSE(path.contains(150, 50));
}

TEST(ClipStackTest, TransformMapsTheClip) {
  ClipStack stack;
  stack.clipRect(Rect::MakeLTRB(0, 0, 10, 10), Matrix::I(), false);
  stack.save();
  ASSERT_TRUE(stack.transform(Matrix::MakeTrans(5, 5)));
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(5, 5, 15, 15));
  EXPECT_EQ(stack.state(), ClipState::DeviceRect);
  stack.restore();
  EXPECT_EQ(stack.bounds(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(stack.elements()[0].geometry.rect(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_FALSE(stack.transform(Matrix::MakeScale(0, 1)));
}

}  // namespace
}  // namespace vexa
