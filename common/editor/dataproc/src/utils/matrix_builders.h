#pragma once

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"

namespace dataproc {

// Small stateless builders of 2D and 3D matrices. Products read left to right: in a·m a point is
// mapped by m first.

// T3(tx, ty, tz) · m.
vexa::Matrix3D translated3D(float tx, float ty, float tz, const vexa::Matrix3D& m);
// An affine matrix from its six values; the type is computed when first needed.
vexa::Matrix matrixFromAffine(float scaleX, float skewX, float transX, float skewY, float scaleY,
                              float transY);
// m with one or both translations replaced; the result is always affine.
vexa::Matrix withTranslateX(float x, const vexa::Matrix& m);
vexa::Matrix withTranslateY(float y, const vexa::Matrix& m);
vexa::Matrix withTranslate(float x, float y, const vexa::Matrix& m);
vexa::Matrix scaleMatrix(float sx, float sy);
// T(pivot) · S(sx, sy) · T(-pivot).
vexa::Matrix scaleAboutMatrix(vexa::Point pivot, float sx, float sy);
// S(sx, sy) · m.
vexa::Matrix scaledAfter(float sx, float sy, const vexa::Matrix& m);
vexa::Matrix rotateAboutMatrix(vexa::Point pivot, float degrees);
// R(degrees, pivot) · m.
vexa::Matrix rotatedAfter(vexa::Point pivot, float degrees, const vexa::Matrix& m);
// T(pivot) · F · T(-pivot) · m with F mirroring y (vertically) or x (horizontally).
vexa::Matrix flippedVerticallyAfter(vexa::Point pivot, const vexa::Matrix& m);
vexa::Matrix flippedHorizontallyAfter(vexa::Point pivot, const vexa::Matrix& m);
float degreesToRadians(float degrees);

}  // namespace dataproc
