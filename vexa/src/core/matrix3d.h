#pragma once

#include <array>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// A point in 3D, as mapped by Matrix3D.
struct Point3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

// A 4x4 float transform stored by columns (values_[col * 4 + row]); points are column vectors
// (x, y, z, 1). A plain value without cached state. Every product reads its operands completely
// before storing, so the result may be written over either operand.
class Matrix3D {
 public:
  constexpr Matrix3D() = default;

  // One constant object; mapRect recognises it by address.
  static const Matrix3D& I() {
    static constexpr Matrix3D identity;
    return identity;
  }

  float getRowColumn(int row, int column) const { return values_[column * 4 + row]; }
  void setRowColumn(int row, int column, float value) { values_[column * 4 + row] = value; }
  std::array<float, 4> getRow(int row) const {
    return {values_[row], values_[4 + row], values_[8 + row], values_[12 + row]};
  }
  void setRow(int row, const std::array<float, 4>& values);
  float getTranslateX() const { return values_[12]; }
  float getTranslateY() const { return values_[13]; }

  // this = a * b.
  void setConcat(const Matrix3D& a, const Matrix3D& b);
  // this = m * this.
  void postConcat(const Matrix3D& m) { setConcat(m, *this); }
  // this = S(sx, sy, sz) * this; nothing when all three are 1.
  void postScale(float sx, float sy, float sz);
  // this = this * T(tx, ty, tz).
  void preTranslate(float tx, float ty, float tz);
  // this = T(tx, ty, tz) * this.
  void postTranslate(float tx, float ty, float tz);
  // this = this * R, R the rotation by `degrees` about the axis (x, y, z); nothing for a zero or
  // non-finite axis.
  void preRotate(float x, float y, float z, float degrees);

  // False (out untouched) when |determinant| <= 2^-36 or the inverse is not finite; with a null
  // out it only reports invertibility.
  bool invert(Matrix3D* out = nullptr) const;
  // M * (x, y, z, 1) divided by its w (no test on w).
  Point3 mapPoint(float x, float y, float z) const;
  // M * (x, y, z, w), undivided.
  std::array<float, 4> mapHomogeneous(float x, float y, float z, float w) const;
  // Bounds of the rectangle (at z = 0) after mapping, clipped at w = 2^-14 in front of the
  // viewer. All four corners behind: (+inf, +inf, -inf, -inf).
  Rect mapRect(const Rect& rect) const;

  // The projective 2D matrix the plane z = 0 undergoes (rows and columns 0, 1, 3).
  Matrix asMatrix() const;
  Matrix asAffineMatrix() const;
  bool isAffine2D() const;

  // The same object, or all sixteen values equal (so NaN never equals).
  friend bool operator==(const Matrix3D& a, const Matrix3D& b) {
    if (&a == &b) {
      return true;
    }
    for (int i = 0; i < 16; ++i) {
      if (!(a.values_[i] == b.values_[i])) return false;
    }
    return true;
  }
  friend bool operator!=(const Matrix3D& a, const Matrix3D& b) { return !(a == b); }

 private:
  float values_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// True when a corner of the rectangle maps to w <= 0 (a NaN w does not count).
bool HasCornerBehindViewer(const Rect& rect, const Matrix3D& matrix);
// The part of the rectangle that projects inside `clip`: its local and device bounds. False (and
// nothing written) when nothing of it is visible or the projection cannot be inverted.
bool ProjectRectWithClip(const Rect& rect, const Rect& clip, const Matrix3D& matrix, Rect* localBounds,
                         Rect* deviceBounds);

}  // namespace vexa
