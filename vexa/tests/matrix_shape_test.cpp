#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vexa/src/core/shape.h"

namespace vexa {
namespace {

std::shared_ptr<Shape> Square() {
  Path path;
  path.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  return Shape::MakeFrom(path);
}

TEST(MatrixShapeTest, ApplyMatrixFlattensAndCancels) {
  auto square = Square();
  EXPECT_EQ(Shape::ApplyMatrix(square, Matrix::I()), square);
  EXPECT_EQ(Shape::ApplyMatrix(nullptr, Matrix::MakeScale(2)), nullptr);
  EXPECT_EQ(Shape::ApplyMatrix(square, Matrix::MakeScale(0)), nullptr);
  auto doubled = Shape::ApplyMatrix(square, Matrix::MakeScale(2));
  ASSERT_NE(Shape::AsMatrixShape(doubled), nullptr);
  EXPECT_EQ(doubled->type(), Shape::Type::Matrix);
  EXPECT_EQ(doubled->getBounds(), Rect::MakeLTRB(0, 0, 20, 20));
  EXPECT_EQ(doubled->fillType(), square->fillType());
  EXPECT_FALSE(doubled->isPlainPath());
  EXPECT_TRUE(square->isPlainPath());
  EXPECT_EQ(Shape::ApplyMatrix(doubled, Matrix::MakeScale(0.5f)), square);
  auto moved = Shape::ApplyMatrix(doubled, Matrix::MakeTrans(5, 0));
  EXPECT_EQ(Shape::AsMatrixShape(moved)->shape(), square);
  EXPECT_EQ(moved->getPath().getBounds(), Rect::MakeLTRB(5, 0, 25, 20));
  EXPECT_EQ(Shape::AsMatrixShape(square), nullptr);
  EXPECT_EQ(Shape::SplitStrokeAndMatrix(doubled).second, nullptr);
}

TEST(MatrixShapeTest, KeysIgnoreTheTranslation) {
  auto square = Square();
  struct Case {
    Matrix a;
    Matrix b;
    bool equal;
  };
  const Case cases[] = {
      {Matrix::MakeTrans(3, 4), Matrix::I(), true},
      {Matrix::MakeAll(2, 0, 1, 0, 2, 1, 0, 0, 1), Matrix::MakeAll(2, 0, 7, 0, 2, -3, 0, 0, 1), true},
      {Matrix::MakeScale(2), Matrix::MakeScale(3), false},
      {Matrix::MakeScale(2, 3), Matrix::MakeScale(2, 3), true},
      {Matrix::MakeScale(2, 3), Matrix::MakeScale(3, 2), false},
      {Matrix::MakeAll(1, 0.5f, 0, 0, 1, 0, 0, 0, 1), Matrix::MakeAll(1, 0.5f, 9, 0, 1, 9, 0, 0, 1), true},
      {Matrix::MakeAll(1, 0.5f, 0, 0, 1, 0, 0, 0, 1), Matrix::MakeAll(1, 0.25f, 0, 0, 1, 0, 0, 0, 1), false},
  };
  for (const auto& c : cases) {
    auto a = Shape::ApplyMatrix(square, c.a);
    auto b = Shape::ApplyMatrix(square, c.b);
    EXPECT_EQ(a->getUniqueKey() == b->getUniqueKey(), c.equal);
  }
  EXPECT_NE(Shape::ApplyMatrix(square, Matrix::MakeScale(2))->getUniqueKey(), square->getUniqueKey());
}

TEST(MatrixShapeTest, ConcurrentReadersShareOneCachedPath) {
  auto shape = Shape::ApplyMatrix(Square(), Matrix::MakeScale(3));
  std::vector<Path> paths(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i) {
    threads.emplace_back([&, i] { paths[i] = shape->getPath(); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& path : paths) EXPECT_EQ(path, paths[0]);
  EXPECT_TRUE(shape->getPath().sharesRecordWith(shape->getPath()));
}

}  // namespace
}  // namespace vexa
