#pragma once

#include <cstdint>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// A 3x3 float transform (affine or perspective) with a cached classification (the type mask)
// that selects the cheapest path of every operation. Reading operations may store a freshly
// computed mask, so a matrix whose mask is unknown must not be read from two threads at once.
class Matrix {
 public:
  enum TypeMask : uint32_t {
    IdentityMask = 0,
    TranslateMask = 0x01,
    ScaleMask = 0x02,
    AffineMask = 0x04,
    PerspectiveMask = 0x08,
    RectStaysRectMask = 0x10,
    UnknownMask = 0x80,
  };

  // Indices of the nine values, row-major.
  static constexpr int kMScaleX = 0;
  static constexpr int kMSkewX = 1;
  static constexpr int kMTransX = 2;
  static constexpr int kMSkewY = 3;
  static constexpr int kMScaleY = 4;
  static constexpr int kMTransY = 5;
  static constexpr int kMPersp0 = 6;
  static constexpr int kMPersp1 = 7;
  static constexpr int kMPersp2 = 8;

  constexpr Matrix() = default;

  static const Matrix& I();
  static Matrix MakeTrans(float dx, float dy);
  static Matrix MakeScale(float sx, float sy);
  static Matrix MakeScale(float scale) { return MakeScale(scale, scale); }
  static Matrix MakeAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY,
                        float persp0, float persp1, float persp2);
  // Scales and translates src onto dst; the identity when either is empty.
  static Matrix MakeRectToRect(const Rect& src, const Rect& dst);
  static Matrix Concat(const Matrix& a, const Matrix& b);

  float get(int index) const { return values_[index]; }
  void set(int index, float value) {
    values_[index] = value;
    typeMask_ = UnknownMask;
  }
  float operator[](int index) const { return values_[index]; }
  float getScaleX() const { return values_[kMScaleX]; }
  float getSkewX() const { return values_[kMSkewX]; }
  float getTranslateX() const { return values_[kMTransX]; }
  float getSkewY() const { return values_[kMSkewY]; }
  float getScaleY() const { return values_[kMScaleY]; }
  float getTranslateY() const { return values_[kMTransY]; }
  float getPersp0() const { return values_[kMPersp0]; }
  float getPersp1() const { return values_[kMPersp1]; }
  float getPersp2() const { return values_[kMPersp2]; }
  void setScaleX(float v) { set(kMScaleX, v); }
  void setSkewX(float v) { set(kMSkewX, v); }
  void setTranslateX(float v) { set(kMTransX, v); }
  void setSkewY(float v) { set(kMSkewY, v); }
  void setScaleY(float v) { set(kMScaleY, v); }
  void setTranslateY(float v) { set(kMTransY, v); }
  const float* values() const { return values_; }

  // The mask, computed and stored when unknown.
  uint32_t getType() const;
  // The stored mask without computing it (tests and fast paths).
  uint32_t storedTypeMask() const { return typeMask_; }
  bool isIdentity() const { return (getType() & 0x0F) == 0; }
  bool isTranslate() const {
    return (getType() & ~static_cast<uint32_t>(TranslateMask | RectStaysRectMask)) == 0;
  }
  bool isScaleTranslate() const { return (getType() & (AffineMask | PerspectiveMask)) == 0; }
  bool hasPerspective() const { return (getType() & PerspectiveMask) != 0; }
  bool rectStaysRect() const { return (getType() & RectStaysRectMask) != 0; }

  void reset();
  void setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY);
  void setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY, float persp0,
              float persp1, float persp2);
  void setTranslate(float dx, float dy);
  void setScale(float sx, float sy);
  void setScale(float sx, float sy, float px, float py);
  void setSkew(float kx, float ky);
  void setSinCos(float sinValue, float cosValue);
  void setSinCos(float sinValue, float cosValue, float px, float py);
  void setRotate(float degrees);
  void setRotate(float degrees, float px, float py);
  void setConcat(const Matrix& a, const Matrix& b);

  void preConcat(const Matrix& m) { setConcat(*this, m); }
  void postConcat(const Matrix& m) { setConcat(m, *this); }
  void preTranslate(float dx, float dy);
  void postTranslate(float dx, float dy);
  void preScale(float sx, float sy);
  void preScale(float sx, float sy, float px, float py);
  void postScale(float sx, float sy);
  void postScale(float sx, float sy, float px, float py);
  void preRotate(float degrees);
  void preRotate(float degrees, float px, float py);
  void postRotate(float degrees);
  void postRotate(float degrees, float px, float py);
  void preSkew(float kx, float ky);
  void postSkew(float kx, float ky);

  // Whether the matrix is invertible; writes the inverse when `inverse` is not null (it may be
  // this matrix). A determinant that is NaN or infinite counts as not invertible.
  bool invert(Matrix* inverse) const;
  bool invertible() const;

  // dst may equal src.
  void mapPoints(Point dst[], const Point src[], int count) const;
  void mapPoints(Point points[], int count) const { mapPoints(points, points, count); }
  void mapXY(float x, float y, Point* result) const;
  Point mapXY(float x, float y) const {
    Point p;
    mapXY(x, y, &p);
    return p;
  }
  // (X, Y, Z) of the homogeneous point (x, y, z).
  void mapHomogeneous(float x, float y, float z, float result[3]) const;
  // Bounding box of the mapped rectangle; dst may be src.
  void mapRect(Rect* dst, const Rect& src) const;
  void mapRect(Rect* rect) const { mapRect(rect, *rect); }
  Rect mapRect(const Rect& src) const {
    Rect r;
    mapRect(&r, src);
    return r;
  }

  float getMinScale() const;
  float getMaxScale() const;
  Point getAxisScales() const;
  bool hasNonIdentityScale() const;
  bool isFinite() const;

  friend bool operator==(const Matrix& a, const Matrix& b);
  friend bool operator!=(const Matrix& a, const Matrix& b) { return !(a == b); }

 private:
  friend class MatrixTestAccess;

  constexpr Matrix(float sx, float kx, float tx, float ky, float sy, float ty, float p0, float p1, float p2,
                   uint32_t mask)
      : values_{sx, kx, tx, ky, sy, ty, p0, p1, p2}, typeMask_(mask) {}

  uint32_t computeTypeMask() const;
  void updateTranslateMask();

  float values_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mutable uint32_t typeMask_ = RectStaysRectMask;
};

}  // namespace vexa
