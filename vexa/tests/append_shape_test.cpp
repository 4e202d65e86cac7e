#include "vexa/src/gpu/append_shape.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

std::shared_ptr<Shape> RectShape(const Rect& rect, PathFillType fill = PathFillType::Winding) {
  Path path;
  path.addRect(rect);
  path.setFillType(fill);
  return Shape::MakeFrom(path);
}

TEST(AppendShapeTest, FlattensAndUnwrapsSingles) {
  auto s1 = RectShape(Rect::MakeLTRB(0, 0, 10, 10));
  auto s2 = RectShape(Rect::MakeLTRB(20, 5, 30, 15), PathFillType::EvenOdd);
  auto s3 = RectShape(Rect::MakeLTRB(40, 0, 50, 10));
  EXPECT_EQ(Shape::Merge({s1}), s1);
  EXPECT_EQ(Shape::Merge(std::vector<std::shared_ptr<Shape>>{}), nullptr);
  EXPECT_EQ(Shape::Merge({nullptr, nullptr}), nullptr);

  auto pair = Shape::Merge({s1, nullptr, s2});
  ASSERT_EQ(pair->type(), AppendShape::kType);
  EXPECT_EQ(static_cast<AppendShape*>(pair.get())->shapes(), (std::vector<std::shared_ptr<Shape>>{s1, s2}));
  EXPECT_EQ(pair->fillType(), PathFillType::Winding);
  EXPECT_EQ(pair->getBounds(), Rect::MakeLTRB(0, 0, 30, 15));

  auto three = Shape::Merge(pair, s3, PathOp::Append);
  ASSERT_EQ(three->type(), AppendShape::kType);
  EXPECT_EQ(static_cast<AppendShape*>(three.get())->shapes().size(), 3u);
  EXPECT_EQ(three->getPath().countVerbs(), pair->getPath().countVerbs() + s3->getPath().countVerbs());

  auto front = Shape::Merge(s3, pair, PathOp::Append);
  EXPECT_EQ(static_cast<AppendShape*>(front.get())->shapes(),
            (std::vector<std::shared_ptr<Shape>>{s3, s1, s2}));

  // The list form flattens too; an append shape alone in the list gives an equal flat list.
  auto listed = Shape::Merge({pair, nullptr, s3, front});
  ASSERT_EQ(listed->type(), AppendShape::kType);
  EXPECT_EQ(static_cast<AppendShape*>(listed.get())->shapes(),
            (std::vector<std::shared_ptr<Shape>>{s1, s2, s3, s3, s1, s2}));
  auto alone = Shape::Merge({nullptr, pair});
  ASSERT_EQ(alone->type(), AppendShape::kType);
  EXPECT_EQ(static_cast<AppendShape*>(alone.get())->shapes(), (std::vector<std::shared_ptr<Shape>>{s1, s2}));
}

TEST(AppendShapeTest, ListBoundsSkipEmptyShapes) {
  Path point;
  point.moveTo(100, 100);
  auto empty = Shape::MakeFrom(point);
  ASSERT_NE(empty, nullptr);
  ASSERT_TRUE(empty->getBounds().isEmpty());
  auto merged = Shape::Merge(
      {RectShape(Rect::MakeLTRB(0, 0, 10, 10)), empty, RectShape(Rect::MakeLTRB(20, 5, 30, 15))});
  EXPECT_EQ(merged->getBounds(), Rect::MakeLTRB(0, 0, 30, 15));
  // Fill type and path come from the members in order, the first one's fill type winning.
  auto evenOdd = RectShape(Rect::MakeLTRB(0, 0, 1, 1), PathFillType::EvenOdd);
  auto evenOddFirst = Shape::Merge({evenOdd, empty});
  EXPECT_EQ(evenOddFirst->fillType(), PathFillType::EvenOdd);
  Path expected = evenOdd->getPath();
  expected.addPath(point);
  EXPECT_EQ(evenOddFirst->getPath(), expected);
}

TEST(AppendShapeTest, MergeKeepsNullRulesAndOtherOperations) {
  auto s1 = RectShape(Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(Shape::Merge(nullptr, nullptr, PathOp::Append), nullptr);
  EXPECT_EQ(Shape::Merge(s1, nullptr, PathOp::Append), s1);
  EXPECT_EQ(Shape::Merge(nullptr, s1, PathOp::Union), s1);
  auto merged = Shape::Merge(s1, RectShape(Rect::MakeLTRB(5, 5, 20, 20)), PathOp::Union);
  EXPECT_NE(merged->type(), AppendShape::kType);
  EXPECT_EQ(merged->getBounds(), Rect::MakeLTRB(0, 0, 20, 20));
}

}  // namespace
}  // namespace vexa
