#pragma once

#include "pathgeom/point.h"
#include "pathgeom/rect.h"

namespace pathgeom {

// 3x3 projective matrix in row order: (scaleX skewX transX; skewY scaleY transY; persp0 persp1 persp2).
// Points map as column vectors: x' = scaleX*x + skewX*y + transX, divided by the third row when it
// is not (0, 0, 1).
class Matrix {
 public:
  enum Index { kScaleX, kSkewX, kTransX, kSkewY, kScaleY, kTransY, kPersp0, kPersp1, kPersp2 };

  constexpr Matrix() : m_{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
  static Matrix MakeAll(float sx, float kx, float tx, float ky, float sy, float ty, float p0, float p1,
                        float p2);
  static Matrix Translate(float dx, float dy) { return MakeAll(1, 0, dx, 0, 1, dy, 0, 0, 1); }
  static Matrix Scale(float sx, float sy) { return MakeAll(sx, 0, 0, 0, sy, 0, 0, 0, 1); }
  // Rotation by degrees about the origin (positive turns +x towards +y).
  static Matrix RotateDeg(float degrees);
  // Rotation given its sine and cosine.
  static Matrix SinCos(float sinV, float cosV) { return MakeAll(cosV, -sinV, 0, sinV, cosV, 0, 0, 0, 1); }
  // a * b: b is applied first.
  static Matrix Concat(const Matrix& a, const Matrix& b);

  float operator[](int i) const { return m_[i]; }
  float& operator[](int i) { return m_[i]; }
  float get(int i) const { return m_[i]; }
  void set(int i, float v) { m_[i] = v; }

  bool isIdentity() const;
  bool hasPerspective() const { return m_[kPersp0] != 0 || m_[kPersp1] != 0 || m_[kPersp2] != 1; }
  bool isScaleTranslate() const { return !hasPerspective() && m_[kSkewX] == 0 && m_[kSkewY] == 0; }
  // Axis-aligned rectangles stay axis-aligned rectangles (scales, 90-degree turns, mirrors).
  bool rectStaysRect() const;
  bool invert(Matrix* inverse) const;

  Point mapPoint(Point p) const;
  void mapPoints(Point dst[], const Point src[], int count) const;
  void mapPoints(Point pts[], int count) const { mapPoints(pts, pts, count); }
  // Bounds of the four mapped corners.
  Rect mapRect(const Rect& r) const;
  // Largest factor by which the matrix stretches a vector (no perspective); -1 with perspective.
  float getMaxScale() const;

  bool operator==(const Matrix& o) const;
  bool operator!=(const Matrix& o) const { return !(*this == o); }

 private:
  float m_[9];
};

}  // namespace pathgeom
