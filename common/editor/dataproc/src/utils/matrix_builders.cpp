#include "dataproc/src/utils/matrix_builders.h"

#include <numbers>

namespace dataproc {

namespace {

vexa::Matrix identity() {
  vexa::Matrix m;
  m.reset();
  return m;
}

// The affine part of m with the perspective row reset to (0, 0, 1).
vexa::Matrix affinePart(const vexa::Matrix& m) {
  return matrixFromAffine(m.getScaleX(), m.getSkewX(), m.getTranslateX(), m.getSkewY(), m.getScaleY(),
                          m.getTranslateY());
}

vexa::Matrix flippedAfter(vexa::Point pivot, float fx, float fy, const vexa::Matrix& m) {
  vexa::Matrix flip = identity();
  flip.setScaleX(fx);
  flip.setScaleY(fy);
  vexa::Matrix out = vexa::Matrix::Concat(vexa::Matrix::MakeTrans(pivot.x, pivot.y), flip);
  out = vexa::Matrix::Concat(out, vexa::Matrix::MakeTrans(-pivot.x, -pivot.y));
  return vexa::Matrix::Concat(out, m);
}

}  // namespace

vexa::Matrix3D translated3D(float tx, float ty, float tz, const vexa::Matrix3D& m) {
  vexa::Matrix3D t;
  t.setRowColumn(0, 3, tx);
  t.setRowColumn(1, 3, ty);
  t.setRowColumn(2, 3, tz);
  vexa::Matrix3D out;
  out.setConcat(t, m);
  return out;
}

vexa::Matrix matrixFromAffine(float scaleX, float skewX, float transX, float skewY, float scaleY,
                              float transY) {
  vexa::Matrix m = identity();
  m.set(vexa::Matrix::kMScaleX, scaleX);
  m.set(vexa::Matrix::kMSkewX, skewX);
  m.set(vexa::Matrix::kMTransX, transX);
  m.set(vexa::Matrix::kMSkewY, skewY);
  m.set(vexa::Matrix::kMScaleY, scaleY);
  m.set(vexa::Matrix::kMTransY, transY);
  return m;
}

vexa::Matrix withTranslateX(float x, const vexa::Matrix& m) {
  vexa::Matrix out = affinePart(m);
  out.setTranslateX(x);
  return out;
}

vexa::Matrix withTranslateY(float y, const vexa::Matrix& m) {
  vexa::Matrix out = affinePart(m);
  out.setTranslateY(y);
  return out;
}

vexa::Matrix withTranslate(float x, float y, const vexa::Matrix& m) {
  vexa::Matrix out = affinePart(m);
  out.setTranslateX(x);
  out.setTranslateY(y);
  return out;
}

vexa::Matrix scaleMatrix(float sx, float sy) {
  return vexa::Matrix::MakeScale(sx, sy);
}

vexa::Matrix scaleAboutMatrix(vexa::Point pivot, float sx, float sy) {
  vexa::Matrix out =
      vexa::Matrix::Concat(vexa::Matrix::MakeTrans(pivot.x, pivot.y), vexa::Matrix::MakeScale(sx, sy));
  return vexa::Matrix::Concat(out, vexa::Matrix::MakeTrans(-pivot.x, -pivot.y));
}

vexa::Matrix scaledAfter(float sx, float sy, const vexa::Matrix& m) {
  return vexa::Matrix::Concat(vexa::Matrix::MakeScale(sx, sy), m);
}

vexa::Matrix rotateAboutMatrix(vexa::Point pivot, float degrees) {
  vexa::Matrix out = identity();
  out.setRotate(degrees, pivot.x, pivot.y);
  return out;
}

vexa::Matrix rotatedAfter(vexa::Point pivot, float degrees, const vexa::Matrix& m) {
  return vexa::Matrix::Concat(rotateAboutMatrix(pivot, degrees), m);
}

vexa::Matrix flippedVerticallyAfter(vexa::Point pivot, const vexa::Matrix& m) {
  return flippedAfter(pivot, 1, -1, m);
}

vexa::Matrix flippedHorizontallyAfter(vexa::Point pivot, const vexa::Matrix& m) {
  return flippedAfter(pivot, -1, 1, m);
}

float degreesToRadians(float degrees) {
  return float(double(degrees) * std::numbers::pi / 180.0);
}

}  // namespace dataproc
