#include "vexa/src/core/matrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "hwy/targets.h"
#include "vexa/src/core/matrix_kernels.h"

namespace vexa {
namespace {

Eigen::Matrix3d toEigen(const Matrix& m) {
  Eigen::Matrix3d e;
  for (int i = 0; i < 9; ++i) e(i / 3, i % 3) = m.get(i);
  return e;
}

void expectNear(const Matrix& m, const Eigen::Matrix3d& e, double tolerance) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(m.get(i), e(i / 3, i % 3), tolerance * std::max(1.0, std::fabs(e(i / 3, i % 3))))
        << "entry " << i;
  }
}

Matrix randomMatrix(std::mt19937& rng, bool perspective) {
  std::uniform_real_distribution<float> u(-2, 2);
  return Matrix::MakeAll(u(rng) + 3, u(rng), u(rng) * 10, u(rng), u(rng) + 3, u(rng) * 10,
                         perspective ? u(rng) * 0.01f : 0, perspective ? u(rng) * 0.01f : 0, 1);
}

TEST(MatrixTest, TypeMaskClassification) {
  struct Case {
    Matrix m;
    uint32_t mask;
  };
  Matrix rot90;
  rot90.setRotate(90);
  Matrix rot45;
  rot45.setRotate(45);
  Matrix negativeZeroSkew;
  negativeZeroSkew.setSkewX(-0.0f);
  const Case cases[] = {
      {Matrix(), 0x10},
      {rot90, 0x16},
      {rot45, 0x06},
      {Matrix::MakeScale(1, 1), 0x10},
      {Matrix::MakeScale(2, 0), 0x02},
      {Matrix::MakeTrans(-0.0f, 0), 0x10},
      {Matrix::MakeTrans(3, 0), 0x11},
      {negativeZeroSkew, 0x10},
      {Matrix::MakeAll(1, 0, 0, 0, 1, 0, 0.5f, 0, 1), 0x0E},
      {Matrix::MakeAll(1, 0, NAN, 0, 1, 0, 0, 0, 1), 0x11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.m.getType(), c.mask);
  }
  EXPECT_EQ(rot90.get(0), 0.0f);
  EXPECT_EQ(rot90.get(1), -1.0f);
  EXPECT_EQ(rot90.get(3), 1.0f);
  EXPECT_FALSE(std::signbit(Matrix::MakeTrans(-0.0f, 0).getTranslateX()));
}

TEST(MatrixTest, ConcatAgainstDoubleReference) {
  std::mt19937 rng(7);
  for (int i = 0; i < 50; ++i) {
    bool perspective = i % 2 == 0;
    Matrix a = randomMatrix(rng, perspective);
    Matrix b = randomMatrix(rng, i % 3 == 0);
    Matrix c = Matrix::Concat(a, b);
    expectNear(c, toEigen(a) * toEigen(b), 1e-5);
    if (perspective) {
      EXPECT_EQ(c.storedTypeMask(), 0x80u);
    }
  }
  // Scale-translate products keep an exact mask; squaring in place reads inputs first.
  Matrix st = Matrix::MakeScale(2, 3);
  st.postTranslate(5, 7);
  Matrix expected = Matrix::Concat(st, st);
  Matrix squared = st;
  squared.setConcat(squared, squared);
  EXPECT_EQ(squared, expected);
  expectNear(squared, toEigen(st) * toEigen(st), 1e-6);
  EXPECT_EQ(squared.storedTypeMask(), 0x13u);

  Matrix m = randomMatrix(rng, false);
  uint32_t mask = m.getType();
  m.preConcat(Matrix::I());
  EXPECT_EQ(m.storedTypeMask(), mask);
}

TEST(MatrixTest, PrePostOperations) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20; ++i) {
    Matrix m = randomMatrix(rng, i % 2 == 1);
    Eigen::Matrix3d e = toEigen(m);
    Eigen::Matrix3d t = Eigen::Matrix3d::Identity();
    t(0, 2) = 3;
    t(1, 2) = -4;
    Eigen::Matrix3d s = Eigen::Matrix3d::Identity();
    s(0, 0) = 2;
    s(1, 1) = 0.5;

    Matrix pre = m;
    pre.preTranslate(3, -4);
    expectNear(pre, e * t, 1e-5);
    Matrix post = m;
    post.postTranslate(3, -4);
    expectNear(post, t * e, 1e-5);
    Matrix preS = m;
    preS.preScale(2, 0.5f);
    expectNear(preS, e * s, 1e-5);
    Matrix postS = m;
    postS.postScale(2, 0.5f);
    expectNear(postS, s * e, 1e-5);
    // Cached masks after the in-place updates match a fresh classification.
    for (Matrix* x : {&pre, &post, &preS, &postS}) {
      Matrix fresh = Matrix::MakeAll(x->get(0), x->get(1), x->get(2), x->get(3), x->get(4), x->get(5),
                                     x->get(6), x->get(7), x->get(8));
      EXPECT_EQ(x->getType() & 0x0F, fresh.getType() & 0x0F);
    }
  }
}

TEST(MatrixTest, InvertAgainstDoubleReference) {
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    Matrix m = randomMatrix(rng, i % 2 == 0);
    Matrix inv;
    ASSERT_TRUE(m.invert(&inv));
    expectNear(inv, toEigen(m).inverse(), 1e-4);
    Matrix self = m;
    ASSERT_TRUE(self.invert(&self));
    EXPECT_EQ(self, inv);
  }
  Matrix untouched = Matrix::MakeTrans(1, 2);
  EXPECT_FALSE(Matrix::MakeScale(0, 2).invert(&untouched));
  EXPECT_EQ(untouched, Matrix::MakeTrans(1, 2));

  // Determinant 1e-12 with a skew is singular; the same determinant as a pure scale is not.
  EXPECT_FALSE(Matrix::MakeAll(1e-6f, 1e-9f, 0, 0, 1e-6f, 0, 0, 0, 1).invert(nullptr));
  EXPECT_TRUE(Matrix::MakeScale(1e-6f, 1e-6f).invert(nullptr));
  EXPECT_FALSE(Matrix::MakeScale(1e-6f, 1e-6f).invertible());
  EXPECT_TRUE(Matrix::MakeAll(1e-5f, 1e-9f, 0, 0, 1e-5f, 0, 0, 0, 1).invert(nullptr));

  // A NaN or infinite entry must not be reported as invertible.
  Matrix result;
  EXPECT_FALSE(Matrix::MakeAll(1, NAN, 0, 0.5f, 1, 0, 0, 0, 1).invert(&result));
  EXPECT_FALSE(Matrix::MakeAll(1, 0, 0, 0, 1, 0, NAN, 0, 1).invert(&result));
  EXPECT_FALSE(Matrix::MakeAll(INFINITY, 1, 0, 1, 1, 0, 0, 0, 1).invert(&result));
}

TEST(MatrixTest, ScalesAndEquality) {
  Matrix rot;
  rot.setRotate(33);
  EXPECT_NEAR(rot.getMaxScale(), 1, 1e-6);
  EXPECT_NEAR(rot.getMinScale(), 1, 1e-6);
  Matrix s = Matrix::MakeScale(3, -2);
  EXPECT_EQ(s.getMaxScale(), 3);
  EXPECT_EQ(s.getMinScale(), 2);
  EXPECT_EQ(Matrix::MakeAll(INFINITY, 0, 0, 0, 1, 0, 0, 0, 1).getMaxScale(), 0);

  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i) {
    Matrix m = randomMatrix(rng, false);
    Eigen::Matrix2d e;
    e << m.getScaleX(), m.getSkewX(), m.getSkewY(), m.getScaleY();
    Eigen::JacobiSVD<Eigen::Matrix2d> svd(e);
    EXPECT_NEAR(m.getMaxScale(), svd.singularValues()(0), 1e-4 * svd.singularValues()(0));
    EXPECT_NEAR(m.getMinScale(), svd.singularValues()(1), 1e-3 * svd.singularValues()(0));
  }
  Matrix nanA = Matrix::MakeAll(NAN, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_FALSE(nanA == nanA);
  EXPECT_FALSE(nanA.isFinite());
  EXPECT_TRUE(Matrix::MakeAll(1, -0.0f, 0, 0, 1, 0, 0, 0, 1) == Matrix::I());
}

TEST(MatrixTest, MapRect) {
  EXPECT_EQ(Matrix::MakeTrans(10, 20).mapRect(Rect::MakeLTRB(0, 0, 5, 5)), Rect::MakeLTRB(10, 20, 15, 25));
  EXPECT_EQ(Matrix::MakeScale(-1, 1).mapRect(Rect::MakeLTRB(0, 0, 5, 5)), Rect::MakeLTRB(-5, 0, 0, 5));
  EXPECT_EQ(Matrix::MakeTrans(1, 1).mapRect(Rect::MakeLTRB(5, 5, 0, 0)), Rect::MakeLTRB(1, 1, 6, 6));
  Matrix rot;
  rot.setRotate(90);
  EXPECT_EQ(rot.mapRect(Rect::MakeLTRB(0, 0, 2, 1)), Rect::MakeLTRB(-1, 0, 0, 2));
  EXPECT_EQ(Matrix::MakeAll(INFINITY, 1, 0, 1, 1, 0, 0, 0, 1).mapRect(Rect::MakeLTRB(0, 0, 1, 1)), Rect());

  // Perspective with every corner in front: bounds of the projected corners (double reference).
  std::mt19937 rng(9);
  for (int i = 0; i < 20; ++i) {
    Matrix m = randomMatrix(rng, true);
    Rect src = Rect::MakeLTRB(-3, -2, 4, 5);
    Rect dst = m.mapRect(src);
    Eigen::Matrix3d e = toEigen(m);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (auto [x, y] : {std::pair{-3.0, -2.0}, {4.0, -2.0}, {4.0, 5.0}, {-3.0, 5.0}}) {
      Eigen::Vector3d p = e * Eigen::Vector3d(x, y, 1);
      minX = std::min(minX, p.x() / p.z());
      minY = std::min(minY, p.y() / p.z());
      maxX = std::max(maxX, p.x() / p.z());
      maxY = std::max(maxY, p.y() / p.z());
    }
    EXPECT_NEAR(dst.left, minX, 1e-3);
    EXPECT_NEAR(dst.top, minY, 1e-3);
    EXPECT_NEAR(dst.right, maxX, 1e-3);
    EXPECT_NEAR(dst.bottom, maxY, 1e-3);
  }
  // Every corner behind the viewer.
  Rect behind = Matrix::MakeAll(1, 0, 0, 0, 1, 0, 0, 0, -1).mapRect(Rect::MakeLTRB(0, 0, 1, 1));
  EXPECT_EQ(behind.left, INFINITY);
  EXPECT_EQ(behind.right, -INFINITY);
  // Only LT behind: W = x + y - 0.5 puts (0,0) behind; the crossings join the three projected corners.
  Matrix partial = Matrix::MakeAll(1, 0, 0, 0, 1, 0, 1, 1, -0.5f);
  Rect clipped = partial.mapRect(Rect::MakeLTRB(0, 0, 1, 1));
  EXPECT_TRUE(std::isfinite(clipped.left) && std::isfinite(clipped.right));
  EXPECT_GT(clipped.right, 1.0f);
}

TEST(MatrixTest, MakeRectToRect) {
  Matrix m = Matrix::MakeRectToRect(Rect::MakeLTRB(10, 10, 20, 30), Rect::MakeLTRB(0, 0, 100, 100));
  EXPECT_EQ(m.mapXY(10, 10), (Point{0, 0}));
  EXPECT_EQ(m.mapXY(20, 30), (Point{100, 100}));
  EXPECT_TRUE(Matrix::MakeRectToRect(Rect(), Rect::MakeWH(1, 1)).isIdentity());
  Matrix collapsed = Matrix::MakeRectToRect(Rect::MakeWH(1, 1), Rect::MakeLTRB(5, 5, 5, 9));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(collapsed[i], 0) << i;
  EXPECT_EQ(collapsed[8], 1);
  Matrix scaled = Matrix::MakeRectToRect(Rect::MakeLTRB(0, 0, 10, 20), Rect::MakeLTRB(5, 5, 25, 45));
  EXPECT_EQ(scaled.getScaleX(), 2);
  EXPECT_EQ(scaled.getScaleY(), 2);
  EXPECT_EQ(scaled.getTranslateX(), 5);
  EXPECT_EQ(scaled.getTranslateY(), 5);
}

// Every compiled highway target against the scalar kernels, over batch lengths that exercise
// both the vector body and the remainder, in place and out of place.
TEST(MatrixKernelsTest, EveryTargetMatchesScalar) {
  auto targets = kernels::AvailableTargets();
  ASSERT_FALSE(targets.empty());
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-100, 100);
  std::vector<Point> src(37);
  for (auto& p : src) p = {u(rng), u(rng)};
  src[5] = {0, 0};  // W = 0 below for this point
  const float affine[9] = {1.5f, 0.25f, 3, -0.5f, 2, -7, 0, 0, 1};
  const float persp[9] = {1.5f, 0.25f, 3, -0.5f, 2, -7, 0.01f, -0.02f, 0};
  using Kernel = void (*)(const float*, Point*, const Point*, int);
  const std::pair<Kernel, Kernel> pairs[] = {
      {kernels::TransPoints, kernels::scalar::TransPoints},
      {kernels::ScalePoints, kernels::scalar::ScalePoints},
      {kernels::AffinePoints, kernels::scalar::AffinePoints},
      {kernels::PerspPoints, kernels::scalar::PerspPoints},
  };
  for (int64_t target : targets) {
    kernels::ForceTarget(target);
    SCOPED_TRACE(kernels::CurrentTargetName());
    EXPECT_STREQ(kernels::CurrentTargetName(), hwy::TargetName(target));
    for (int k = 0; k < 4; ++k) {
      const float* m = k == 3 ? persp : affine;
      for (int count : {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 37}) {
        std::vector<Point> expected(src.size(), Point{-1, -1});
        std::vector<Point> actual(src.size(), Point{-1, -1});
        pairs[k].second(m, expected.data(), src.data(), count);
        pairs[k].first(m, actual.data(), src.data(), count);
        std::vector<Point> inPlace = src;
        pairs[k].first(m, inPlace.data(), inPlace.data(), count);
        for (size_t i = 0; i < src.size(); ++i) {
          EXPECT_FLOAT_EQ(actual[i].x, expected[i].x)
              << "kernel " << k << " count " << count << " point " << i;
          EXPECT_FLOAT_EQ(actual[i].y, expected[i].y)
              << "kernel " << k << " count " << count << " point " << i;
          if (static_cast<int>(i) < count) {
            EXPECT_FLOAT_EQ(inPlace[i].x, expected[i].x);
          } else {
            EXPECT_EQ(actual[i], (Point{-1, -1}));
          }
        }
      }
    }
    // The zero-denominator point maps to (0, 0) in every position.
    Point zeros[9];
    std::vector<Point> atOrigin(9, Point{0, 0});
    kernels::PerspPoints(persp, zeros, atOrigin.data(), 9);
    for (const auto& p : zeros) EXPECT_EQ(p, (Point{0, 0}));

    float a[9] = {1, 2, 3, 4, 5, 6, 0.1f, 0.2f, 1};
    float b[9] = {0.5f, -1, 2, 3, 0.25f, -4, 0.01f, 0.02f, 2};
    float c1[9];
    float c2[9];
    kernels::ConcatMatrix(a, b, c1);
    kernels::scalar::ConcatMatrix(a, b, c2);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(c1[i], c2[i]);

    for (int count : {1, 2, 3, 7, 8, 37}) {
      Rect r1, r2;
      EXPECT_TRUE(kernels::PointBounds(src.data(), count, &r1));
      kernels::scalar::PointBounds(src.data(), count, &r2);
      EXPECT_EQ(r1, r2) << count;
    }
    // Rectangles through every class of matrix, inverted sources included.
    for (const Matrix& m : {Matrix::MakeTrans(3, -4), Matrix::MakeScale(-2, 0.5f),
                            Matrix::MakeAll(1.5f, 0.25f, 3, -0.5f, 2, -7, 0, 0, 1),
                            Matrix::MakeAll(1, 0, 0, 0, 1, 0, 1, 1, -0.5f)}) {
      for (const Rect& rect : {Rect::MakeLTRB(-3, -2, 4, 5), Rect::MakeLTRB(5, 6, 1, 2)}) {
        Rect r1, r2;
        kernels::MapRect(m.values(), m.getType(), rect, &r1);
        kernels::scalar::MapRect(m.values(), m.getType(), rect, &r2);
        EXPECT_EQ(r1, r2);
      }
    }
    std::vector<Point> withNaN = src;
    withNaN[30].y = NAN;
    Rect r;
    EXPECT_FALSE(kernels::PointBounds(withNaN.data(), 37, &r));
    EXPECT_EQ(r, Rect());
  }
  kernels::ForceTarget(0);
}

TEST(RectTest, SetBoundsAndJoin) {
  const Point pts[3] = {{1, 2}, {-3, 5}, {4, -1}};
  Rect r;
  EXPECT_TRUE(r.setBounds(pts, 3));
  EXPECT_EQ(r, Rect::MakeLTRB(-3, -1, 4, 5));
  EXPECT_FALSE(r.setBounds(pts, 0));
  EXPECT_EQ(r, Rect());
  Rect a = Rect::MakeEmpty();
  a.join(Rect::MakeLTRB(1, 1, 2, 2));
  EXPECT_EQ(a, Rect::MakeLTRB(1, 1, 2, 2));
  a.join(Rect::MakeLTRB(5, 5, 5, 9));  // empty argument ignored
  EXPECT_EQ(a, Rect::MakeLTRB(1, 1, 2, 2));
  Rect b = Rect::MakeLTRB(0, 0, 1, 1);
  EXPECT_FALSE(b.intersect(2, 2, 3, 3));
  EXPECT_EQ(b, Rect::MakeLTRB(0, 0, 1, 1));
}

}  // namespace
}  // namespace vexa
