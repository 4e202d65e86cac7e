#pragma once

#include <array>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// Operations of the 4x4 matrix. Value index c * 4 + r is row r, column c; points are column
// vectors (x, y, z, 1). Every product reads its operands completely before storing, so the
// result may be written over either operand.
namespace matrix3d {

struct Point3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

std::array<float, 16> values(const Matrix3D& m);
Matrix3D fromValues(const std::array<float, 16>& v);
std::array<float, 4> getRow(const Matrix3D& m, int row);
void setRow(Matrix3D* m, int row, const std::array<float, 4>& values);
inline float getTranslateX(const Matrix3D& m) { return m.getRowColumn(0, 3); }
inline float getTranslateY(const Matrix3D& m) { return m.getRowColumn(1, 3); }

// out = a * b.
void setConcat(Matrix3D* out, const Matrix3D& a, const Matrix3D& b);
// m = other * m.
void postConcat(Matrix3D* m, const Matrix3D& other);
// m = S(sx, sy, sz) * m; nothing when all three are 1.
void postScale(Matrix3D* m, float sx, float sy, float sz);
// m = m * T(tx, ty, tz).
void preTranslate(Matrix3D* m, float tx, float ty, float tz);
// m = T(tx, ty, tz) * m.
void postTranslate(Matrix3D* m, float tx, float ty, float tz);
// m = m * R, R the rotation by `degrees` about the axis; nothing for a zero or non-finite axis.
void preRotate(Matrix3D* m, float x, float y, float z, float degrees);

// False (out untouched) when |determinant| <= 2^-36 or the inverse is not finite.
bool invert(const Matrix3D& m, Matrix3D* out);
// M * (x, y, z, 1) divided by its w.
Point3 mapPoint(const Matrix3D& m, float x, float y, float z);
std::array<float, 4> mapHomogeneous(const Matrix3D& m, float x, float y, float z, float w);
// Bounds of the rectangle (at z = 0) after mapping, clipped at w = 2^-14 in front of the viewer.
// All four corners behind: (+inf, +inf, -inf, -inf).
Rect mapRect(const Matrix3D& m, const Rect& rect);

// The projective 2D matrix the plane z = 0 undergoes (rows and columns 0, 1, 3).
Matrix asMatrix(const Matrix3D& m);
Matrix asAffineMatrix(const Matrix3D& m);
bool isAffine2D(const Matrix3D& m);

}  // namespace matrix3d

// True when a corner of the rectangle maps to w <= 0.
bool HasCornerBehindViewer(const Rect& rect, const Matrix3D& matrix);
// The part of the rectangle that projects inside `clip`: its local and device bounds. False (and
// nothing written) when nothing of it is visible or the projection cannot be inverted.
bool ProjectRectWithClip(const Rect& rect, const Rect& clip, const Matrix3D& matrix, Rect* localBounds,
                         Rect* deviceBounds);

}  // namespace vexa
