#include "vexa/src/core/matrix3d.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

namespace vexa {
namespace {

Matrix3D Random(std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-3, 3);
  Matrix3D m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.setRowColumn(r, c, value(rng));
  return m;
}

Eigen::Matrix4d ToEigen(const Matrix3D& m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m.getRowColumn(r, c);
  return e;
}

TEST(Matrix3DTest, ProductsMayOverwriteEitherOperand) {
  std::mt19937 rng(7);
  Matrix3D m = Random(rng);
  Matrix3D n = Random(rng);
  Matrix3D third;
  third.setConcat(m, n);
  Matrix3D intoM = m;
  intoM.setConcat(intoM, n);
  Matrix3D intoN = n;
  intoN.setConcat(m, intoN);
  EXPECT_EQ(third, intoM);
  EXPECT_EQ(third, intoN);
  Eigen::Matrix4d expected = ToEigen(m) * ToEigen(n);
  EXPECT_TRUE(ToEigen(third).isApprox(expected, 1e-5));
  Matrix3D post = n;
  post.postConcat(m);
  EXPECT_EQ(post, third);
}

TEST(Matrix3DTest, ScaleTranslateAndRotate) {
  std::mt19937 rng(3);
  Matrix3D m = Random(rng);
  Matrix3D same = m;
  same.postScale(1, 1, 1);
  EXPECT_EQ(same, m);
  same.preRotate(0, 0, 0, 45);
  EXPECT_EQ(same, m);

  Matrix3D rotate;
  rotate.preRotate(0, 0, 1, 90);
  Point3 p = rotate.mapPoint(1, 0, 0);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  EXPECT_NEAR(p.z, 0, 1e-6);

  Matrix3D translate;
  translate.preTranslate(5, 6, 7);
  EXPECT_EQ(translate.getTranslateX(), 5);
  EXPECT_EQ(translate.getTranslateY(), 6);
  EXPECT_EQ(translate.mapRect(Rect::MakeLTRB(1, 2, 3, 4)), Rect::MakeLTRB(6, 8, 8, 10));
  Matrix3D post;
  post.postTranslate(5, 6, 7);
  EXPECT_EQ(post, translate);
  Matrix3D scaled = translate;
  scaled.postScale(2, 3, 4);
  EXPECT_TRUE(ToEigen(scaled).isApprox(Eigen::Vector4d(2, 3, 4, 1).asDiagonal() * ToEigen(translate)));
  EXPECT_EQ(scaled.getRow(0), (std::array<float, 4>{2, 0, 0, 10}));
  scaled.setRow(3, {0, 0, 0.5f, 1});
  EXPECT_EQ(scaled.getRow(3), (std::array<float, 4>{0, 0, 0.5f, 1}));
}

TEST(Matrix3DTest, InvertAgainstEigen) {
  std::mt19937 rng(11);
  for (int i = 0; i < 50; ++i) {
    Matrix3D m = Random(rng);
    Matrix3D inverse;
    ASSERT_TRUE(m.invert(&inverse));
    EXPECT_TRUE(ToEigen(inverse).isApprox(ToEigen(m).inverse(), 1e-3)) << i;
  }
  Matrix3D degenerate;
  degenerate.setRowColumn(0, 0, 1e-12f);  // determinant 1e-12
  Matrix3D untouched;
  untouched.preTranslate(1, 2, 3);
  Matrix3D copy = untouched;
  EXPECT_FALSE(degenerate.invert(&untouched));
  EXPECT_EQ(untouched, copy);
  EXPECT_TRUE(Matrix3D::I().invert(nullptr));
}

TEST(Matrix3DTest, MapRectClipsAtTheNearPlane) {
  Rect rect = Rect::MakeLTRB(1, 2, 3, 4);
  EXPECT_EQ(Matrix3D::I().mapRect(rect), rect);
  // w = -x - 10: every corner lies behind the viewer.
  Matrix3D behind;
  behind.setRow(3, {-1, 0, 0, -10});
  Rect none = behind.mapRect(rect);
  EXPECT_TRUE(std::isinf(none.left) && none.left > 0);
  EXPECT_TRUE(std::isinf(none.right) && none.right < 0);
  EXPECT_TRUE(none.isEmpty());
  // w = 1 - x / 2: corners at x = 3 are behind; the edges are cut where w = 2^-14.
  Matrix3D partly;
  partly.setRow(3, {-0.5f, 0, 0, 1});
  Rect cut = partly.mapRect(Rect::MakeLTRB(0, 0, 4, 1));
  EXPECT_EQ(cut.left, 0);
  EXPECT_NEAR(cut.right, (2 - 2.0f / 16384) * 16384, 1);
  EXPECT_TRUE(HasCornerBehindViewer(Rect::MakeLTRB(0, 0, 4, 1), partly));
  EXPECT_FALSE(HasCornerBehindViewer(Rect::MakeLTRB(0, 0, 1, 1), partly));
}

TEST(Matrix3DTest, ConversionsAndAffineTest) {
  Matrix3D m;
  m.preTranslate(5, 6, 0);
  m.setRow(3, {0.001f, 0, 0, 1});
  Matrix projective = m.asMatrix();
  EXPECT_EQ(projective.getTranslateX(), 5);
  EXPECT_FLOAT_EQ(projective.getPersp0(), 0.001f);
  EXPECT_EQ(m.asAffineMatrix().getPersp0(), 0);
  EXPECT_FALSE(m.isAffine2D());
  Matrix3D nearly;
  nearly.setRowColumn(0, 2, 0.0001f);
  EXPECT_TRUE(nearly.isAffine2D());
  nearly.setRowColumn(0, 2, 0.001f);
  EXPECT_FALSE(nearly.isAffine2D());
}

TEST(Matrix3DTest, ProjectRectWithClip) {
  Matrix3D translate;
  translate.preTranslate(10, 0, 0);
  Rect local = Rect::MakeLTRB(-1, -1, -1, -1);
  Rect device = local;
  ASSERT_TRUE(ProjectRectWithClip(Rect::MakeLTRB(0, 0, 20, 20), Rect::MakeLTRB(0, 0, 15, 100), translate,
                                  &local, &device));
  EXPECT_EQ(device, Rect::MakeLTRB(10, 0, 15, 20));
  EXPECT_EQ(local, Rect::MakeLTRB(0, 0, 5, 20));
  Rect untouched = Rect::MakeLTRB(1, 1, 2, 2);
  Rect deviceUntouched = untouched;
  EXPECT_FALSE(ProjectRectWithClip(Rect::MakeLTRB(0, 0, 20, 20), Rect::MakeLTRB(100, 100, 200, 200),
                                   translate, &untouched, &deviceUntouched));
  EXPECT_EQ(untouched, Rect::MakeLTRB(1, 1, 2, 2));
  EXPECT_EQ(deviceUntouched, Rect::MakeLTRB(1, 1, 2, 2));
}

}  // namespace
}  // namespace vexa
