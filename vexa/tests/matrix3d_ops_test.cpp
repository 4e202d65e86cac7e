#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>

#include "vexa/src/core/matrix3d_ops.h"

namespace vexa {
namespace {

using namespace matrix3d;

Matrix3D Random(std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-3, 3);
  std::array<float, 16> v;
  for (float& x : v) x = value(rng);
  return fromValues(v);
}

Eigen::Matrix4d ToEigen(const Matrix3D& m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m.getRowColumn(r, c);
  return e;
}

TEST(Matrix3DOpsTest, ProductsMayOverwriteEitherOperand) {
  std::mt19937 rng(7);
  Matrix3D m = Random(rng);
  Matrix3D n = Random(rng);
  Matrix3D third;
  setConcat(&third, m, n);
  Matrix3D intoM = m;
  setConcat(&intoM, intoM, n);
  Matrix3D intoN = n;
  setConcat(&intoN, m, intoN);
  EXPECT_EQ(third, intoM);
  EXPECT_EQ(third, intoN);
  Eigen::Matrix4d expected = ToEigen(m) * ToEigen(n);
  EXPECT_TRUE(ToEigen(third).isApprox(expected, 1e-5));
  Matrix3D post = n;
  postConcat(&post, m);
  EXPECT_EQ(post, third);
}

TEST(Matrix3DOpsTest, ScaleTranslateAndRotate) {
  std::mt19937 rng(3);
  Matrix3D m = Random(rng);
  Matrix3D same = m;
  postScale(&same, 1, 1, 1);
  EXPECT_EQ(values(same), values(m));
  preRotate(&same, 0, 0, 0, 45);
  EXPECT_EQ(values(same), values(m));

  Matrix3D rotate;
  preRotate(&rotate, 0, 0, 1, 90);
  Point3 p = mapPoint(rotate, 1, 0, 0);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  EXPECT_NEAR(p.z, 0, 1e-6);

  Matrix3D translate;
  preTranslate(&translate, 5, 6, 7);
  EXPECT_EQ(getTranslateX(translate), 5);
  EXPECT_EQ(getTranslateY(translate), 6);
  EXPECT_EQ(mapRect(translate, Rect::MakeLTRB(1, 2, 3, 4)), Rect::MakeLTRB(6, 8, 8, 10));
  Matrix3D post;
  postTranslate(&post, 5, 6, 7);
  EXPECT_EQ(post, translate);
  Matrix3D scaled = translate;
  postScale(&scaled, 2, 3, 4);
  EXPECT_TRUE(ToEigen(scaled).isApprox(Eigen::Vector4d(2, 3, 4, 1).asDiagonal() * ToEigen(translate)));
  EXPECT_EQ(getRow(scaled, 0), (std::array<float, 4>{2, 0, 0, 10}));
  setRow(&scaled, 3, {0, 0, 0.5f, 1});
  EXPECT_EQ(getRow(scaled, 3), (std::array<float, 4>{0, 0, 0.5f, 1}));
}

TEST(Matrix3DOpsTest, InvertAgainstEigen) {
  std::mt19937 rng(11);
  for (int i = 0; i < 50; ++i) {
    Matrix3D m = Random(rng);
    Matrix3D inverse;
    ASSERT_TRUE(invert(m, &inverse));
    EXPECT_TRUE(ToEigen(inverse).isApprox(ToEigen(m).inverse(), 1e-3)) << i;
  }
  Matrix3D tiny;
  std::array<float, 16> v = values(tiny);
  v[0] = 1e-12f;  // determinant 1e-12
  Matrix3D degenerate = fromValues(v);
  Matrix3D untouched;
  preTranslate(&untouched, 1, 2, 3);
  Matrix3D copy = untouched;
  EXPECT_FALSE(invert(degenerate, &untouched));
  EXPECT_EQ(untouched, copy);
  EXPECT_TRUE(invert(Matrix3D::I(), nullptr));
}

TEST(Matrix3DOpsTest, MapRectClipsAtTheNearPlane) {
  Rect rect = Rect::MakeLTRB(1, 2, 3, 4);
  EXPECT_EQ(mapRect(Matrix3D::I(), rect), rect);
  // w = -x - 10: every corner lies behind the viewer.
  Matrix3D behind;
  setRow(&behind, 3, {-1, 0, 0, -10});
  Rect none = mapRect(behind, rect);
  EXPECT_TRUE(std::isinf(none.left) && none.left > 0);
  EXPECT_TRUE(std::isinf(none.right) && none.right < 0);
  EXPECT_TRUE(none.isEmpty());
  // w = 1 - x / 2: corners at x = 3 are behind; the edges are cut where w = 2^-14.
  Matrix3D partly;
  setRow(&partly, 3, {-0.5f, 0, 0, 1});
  Rect cut = mapRect(partly, Rect::MakeLTRB(0, 0, 4, 1));
  EXPECT_EQ(cut.left, 0);
  EXPECT_NEAR(cut.right, (2 - 2.0f / 16384) * 16384, 1);
  EXPECT_TRUE(HasCornerBehindViewer(Rect::MakeLTRB(0, 0, 4, 1), partly));
  EXPECT_FALSE(HasCornerBehindViewer(Rect::MakeLTRB(0, 0, 1, 1), partly));
}

TEST(Matrix3DOpsTest, ConversionsAndAffineTest) {
  Matrix3D m;
  preTranslate(&m, 5, 6, 0);
  setRow(&m, 3, {0.001f, 0, 0, 1});
  Matrix projective = asMatrix(m);
  EXPECT_EQ(projective.getTranslateX(), 5);
  EXPECT_FLOAT_EQ(projective.getPersp0(), 0.001f);
  EXPECT_EQ(asAffineMatrix(m).getPersp0(), 0);
  EXPECT_FALSE(isAffine2D(m));
  Matrix3D nearly;
  nearly.setRowColumn(0, 2, 0.0001f);
  EXPECT_TRUE(isAffine2D(nearly));
  nearly.setRowColumn(0, 2, 0.001f);
  EXPECT_FALSE(isAffine2D(nearly));
}

TEST(Matrix3DOpsTest, ProjectRectWithClip) {
  Matrix3D translate;
  preTranslate(&translate, 10, 0, 0);
  Rect local = Rect::MakeLTRB(-1, -1, -1, -1);
  Rect device = local;
  ASSERT_TRUE(ProjectRectWithClip(Rect::MakeLTRB(0, 0, 20, 20), Rect::MakeLTRB(0, 0, 15, 100), translate, &local,
                                  &device));
  EXPECT_EQ(device, Rect::MakeLTRB(10, 0, 15, 20));
  EXPECT_EQ(local, Rect::MakeLTRB(0, 0, 5, 20));
  Rect untouched = Rect::MakeLTRB(1, 1, 2, 2);
  Rect deviceUntouched = untouched;
  EXPECT_FALSE(ProjectRectWithClip(Rect::MakeLTRB(0, 0, 20, 20), Rect::MakeLTRB(100, 100, 200, 200), translate,
                                   &untouched, &deviceUntouched));
  EXPECT_EQ(untouched, Rect::MakeLTRB(1, 1, 2, 2));
  EXPECT_EQ(deviceUntouched, Rect::MakeLTRB(1, 1, 2, 2));
}

}  // namespace
}  // namespace vexa
