#include "dataproc/src/utils/matrix_builders.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace dataproc {
namespace {

using Mat3 = Eigen::Matrix3d;

Mat3 eigen(const vexa::Matrix& m) {
  Mat3 out;
  for (int i = 0; i < 9; ++i) out(i / 3, i % 3) = m.get(i);
  return out;
}
Mat3 translate(double x, double y) {
  Mat3 t = Mat3::Identity();
  t(0, 2) = x;
  t(1, 2) = y;
  return t;
}
Mat3 scale(double x, double y) {
  return Eigen::Vector3d(x, y, 1).asDiagonal();
}
Mat3 rotate(double degrees) {
  double r = degrees * std::numbers::pi / 180;
  Mat3 m = Mat3::Identity();
  m << std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1;
  return m;
}

void expectNear(const vexa::Matrix& actual, const Mat3& expected, const std::string& what) {
  Mat3 got = eigen(actual);
  double tolerance = 1e-4 * std::max(1.0, expected.cwiseAbs().maxCoeff());
  EXPECT_TRUE(got.isApprox(expected, 1e-5) || (got - expected).cwiseAbs().maxCoeff() < tolerance)
      << what << "\n got\n"
      << got << "\n expected\n"
      << expected;
}

// Each builder against the same product taken in double precision.
TEST(MatrixBuildersTest, ProductsMatchDoublePrecision) {
  const vexa::Matrix base = matrixFromAffine(1.5f, 0.25f, 12, -0.5f, 0.75f, -7);
  const Mat3 b = eigen(base);
  const vexa::Point pivot{10, -4};
  const Mat3 toPivot = translate(10, -4), fromPivot = translate(-10, 4);
  struct Row {
    std::string name;
    vexa::Matrix actual;
    Mat3 expected;
  };
  std::vector<Row> rows{
      {"scaleMatrix", scaleMatrix(2, -3), scale(2, -3)},
      {"scaleAboutMatrix", scaleAboutMatrix(pivot, 2, 0.5f), toPivot * scale(2, 0.5) * fromPivot},
      {"scaledAfter", scaledAfter(3, 4, base), scale(3, 4) * b},
      {"rotateAboutMatrix", rotateAboutMatrix(pivot, 33), toPivot * rotate(33) * fromPivot},
      {"rotatedAfter", rotatedAfter(pivot, -120, base), toPivot * rotate(-120) * fromPivot * b},
      {"flippedVerticallyAfter", flippedVerticallyAfter(pivot, base), toPivot * scale(1, -1) * fromPivot * b},
      {"flippedHorizontallyAfter", flippedHorizontallyAfter(pivot, base),
       toPivot * scale(-1, 1) * fromPivot * b},
      {"withTranslate", withTranslate(5, 6, base), translate(5, 6) * translate(-12, 7) * b},
  };
  for (const Row& row : rows) expectNear(row.actual, row.expected, row.name);
}

TEST(MatrixBuildersTest, PointsAndExactValues) {
  EXPECT_EQ(scaleAboutMatrix({10, 10}, 2, 2).mapXY(10, 10), (vexa::Point{10, 10}));
  EXPECT_EQ(scaleAboutMatrix({10, 10}, 2, 2).mapXY(11, 10), (vexa::Point{12, 10}));
  EXPECT_EQ(flippedVerticallyAfter({0, 5}, vexa::Matrix::I()).mapXY(3, 0), (vexa::Point{3, 10}));
  // The sine and cosine of a right angle carry no rounding residue.
  vexa::Matrix quarter = rotatedAfter({0, 0}, 90, vexa::Matrix::I());
  EXPECT_EQ(quarter.mapXY(1, 0), (vexa::Point{0, 1}));
  EXPECT_EQ(quarter.getScaleX(), 0.0f);
  EXPECT_EQ(degreesToRadians(180), float(std::numbers::pi));
  EXPECT_EQ(degreesToRadians(-90), float(-std::numbers::pi / 2));
}

TEST(MatrixBuildersTest, TranslationReplacementDropsPerspective) {
  vexa::Matrix perspective = vexa::Matrix::MakeAll(2, 0, 3, 0, 2, 4, 0.01f, 0.02f, 1.5f);
  for (const vexa::Matrix& m :
       {withTranslateX(9, perspective), withTranslateY(9, perspective), withTranslate(9, 9, perspective)}) {
    EXPECT_EQ(m.getPersp0(), 0.0f);
    EXPECT_EQ(m.get(vexa::Matrix::kMPersp1), 0.0f);
    EXPECT_EQ(m.get(vexa::Matrix::kMPersp2), 1.0f);
    EXPECT_EQ(m.getScaleX(), 2.0f);
    EXPECT_EQ(m.storedTypeMask(), uint32_t(vexa::Matrix::UnknownMask));
  }
  EXPECT_EQ(withTranslateX(9, perspective).getTranslateY(), 4.0f);
  EXPECT_EQ(withTranslateY(9, perspective).getTranslateX(), 3.0f);
  vexa::Matrix affine = matrixFromAffine(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(affine.storedTypeMask(), uint32_t(vexa::Matrix::UnknownMask));
  EXPECT_EQ(affine.mapXY(1, 1), (vexa::Point{6, 15}));
}

TEST(MatrixBuildersTest, Translated3DPrependsTheTranslation) {
  vexa::Matrix3D m;
  m.setRowColumn(0, 0, 2);
  m.setRowColumn(1, 2, 3);
  m.setRowColumn(2, 3, 5);
  vexa::Matrix3D out = translated3D(1, 2, 3, m);
  Eigen::Matrix4d em, t = Eigen::Matrix4d::Identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) em(r, c) = m.getRowColumn(r, c);
  t(0, 3) = 1;
  t(1, 3) = 2;
  t(2, 3) = 3;
  Eigen::Matrix4d expected = t * em;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(out.getRowColumn(r, c), expected(r, c)) << r << "," << c;
}

}  // namespace
}  // namespace dataproc
