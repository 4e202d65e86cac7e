#include "vexa/src/core/path_effect_shape.h"

#include <gtest/gtest.h>

#include <memory>

#include "pathgeom/path_effect.h"
#include "vexa/src/core/path.h"

namespace vexa {
namespace {

// Adds a square at (100, 100) to every path and grows bounds by 3; counts its calls.
class SquareEffect final : public PathEffect {
 public:
  bool filterPath(Path* path) const override {
    ++paths;
    path->addRect(100, 100, 101, 101);
    return true;
  }
  Rect filterBounds(const Rect& bounds) const override {
    ++bounds_;
    return Rect::MakeLTRB(bounds.left - 3, bounds.top - 3, bounds.right + 3, bounds.bottom + 3);
  }
  mutable int paths = 0;
  mutable int bounds_ = 0;
};

Path Square(PathFillType fillType) {
  Path path;
  path.addRect(0, 0, 10, 10);
  path.setFillType(fillType);
  return path;
}

TEST(PathEffectShapeTest, WrapsForwardsAndFiltersPathAndBounds) {
  auto effect = std::make_shared<SquareEffect>();
  auto square = Shape::MakeFrom(Square(PathFillType::InverseEvenOdd));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(PathEffectShape::Make(nullptr, effect), nullptr);
  EXPECT_EQ(PathEffectShape::Make(square, nullptr), square);

  auto shape = PathEffectShape::Make(square, effect);
  ASSERT_NE(shape, square);
  EXPECT_EQ(shape->type(), Shape::Type::Effect);
  EXPECT_FALSE(shape->isPlainPath());
  EXPECT_EQ(shape->fillType(), PathFillType::InverseEvenOdd);
  EXPECT_FALSE(shape->getUniqueKey().empty());
  EXPECT_EQ(shape->getUniqueKey(), shape->getUniqueKey());
  EXPECT_NE(shape->getUniqueKey(), square->getUniqueKey());

  EXPECT_EQ(shape->getBounds(), Rect::MakeLTRB(-3, -3, 13, 13));
  // The inner path, then the effect's square; both cached after the first request.
  const auto path = shape->getPath();
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(0, 0, 101, 101));
  EXPECT_EQ(path.countPoints(), 8);
  shape->getPath();
  shape->getBounds();
  EXPECT_EQ(effect->paths, 1);
  EXPECT_EQ(effect->bounds_, 1);
  EXPECT_EQ(square->getPath().countPoints(), 4);
}

TEST(PathEffectShapeTest, GeometryEffectsDashAndRoundCorners) {
  EXPECT_EQ(PathEffect::MakeFrom(nullptr), nullptr);
  const float intervals[] = {2, 2};
  auto dash = PathEffect::MakeFrom(pathgeom::DashPathEffect::Make(intervals, 2, 0));
  ASSERT_NE(dash, nullptr);
  Path line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  auto dashed = PathEffectShape::Make(Shape::MakeFrom(line), dash);
  // On 0-2, 4-6 and 8-10: three pieces of two points each, within the line's bounds.
  const auto path = dashed->getPath();
  EXPECT_EQ(path.countPoints(), 6);
  EXPECT_EQ(path.countVerbs(), 6);
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(0, 0, 10, 0));
  EXPECT_EQ(dashed->getBounds(), Rect::MakeLTRB(0, 0, 10, 0));

  // Corners rounded: the square's corners become curves inside its bounds.
  auto corner = PathEffect::MakeFrom(pathgeom::CornerPathEffect::Make(2));
  ASSERT_NE(corner, nullptr);
  auto rounded = PathEffectShape::Make(Shape::MakeFrom(Square(PathFillType::Winding)), corner);
  const auto roundedPath = rounded->getPath();
  EXPECT_GT(roundedPath.countPoints(), 4);
  EXPECT_EQ(roundedPath.getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
  EXPECT_EQ(rounded->getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
}

}  // namespace
}  // namespace vexa
