#pragma once

#include <cstdint>

#include "pathgeom/point.h"
#include "pathgeom/rect.h"

namespace pathgeom {

class Matrix;

// Rounded rectangle: a sorted rectangle and one elliptical radius per corner, classified by the
// shape the radii give.
class RRect {
 public:
  enum class Type : uint8_t {
    Empty,      // zero width or height
    Rect,       // all radii zero
    Oval,       // radii fill the rectangle
    Simple,     // four equal corners, not an oval
    NinePatch,  // axis-aligned radii: left radii equal, right equal, top equal, bottom equal
    Complex,    // anything else
  };
  enum Corner { kUpperLeft = 0, kUpperRight = 1, kLowerRight = 2, kLowerLeft = 3 };

  RRect() = default;

  Type getType() const { return type_; }
  bool isEmpty() const { return type_ == Type::Empty; }
  bool isRect() const { return type_ == Type::Rect; }
  bool isOval() const { return type_ == Type::Oval; }
  bool isSimple() const { return type_ == Type::Simple; }
  bool isNinePatch() const { return type_ == Type::NinePatch; }
  bool isComplex() const { return type_ == Type::Complex; }

  const Rect& rect() const { return rect_; }
  const Rect& getBounds() const { return rect_; }
  Point radii(Corner c) const { return radii_[c]; }
  const Point* radii() const { return radii_; }
  float width() const { return rect_.width(); }
  float height() const { return rect_.height(); }

  void setEmpty() { *this = RRect(); }
  // Sorted rect, zero radii; a non-finite rect gives the empty record.
  void setRect(const Rect& r);
  void setOval(const Rect& oval);
  // Same radii at every corner; a negative or non-finite radius gives zero radii.
  void setRectXY(const Rect& r, float xRad, float yRad);
  void setNinePatch(const Rect& r, float leftRad, float topRad, float rightRad, float bottomRad);
  // Corner radii in corner order; clamped so opposite corners never overlap, then classified.
  void setRectRadii(const Rect& r, const Point radii[4]);

  static RRect MakeRect(const Rect& r) {
    RRect rr;
    rr.setRect(r);
    return rr;
  }
  static RRect MakeOval(const Rect& r) {
    RRect rr;
    rr.setOval(r);
    return rr;
  }
  static RRect MakeRectXY(const Rect& r, float xRad, float yRad) {
    RRect rr;
    rr.setRectXY(r, xRad, yRad);
    return rr;
  }

  void offset(float dx, float dy) { rect_.offset(dx, dy); }
  // Point test with the corner ellipses (the rectangle's right and bottom edges excluded).
  bool contains(const Rect& r) const;
  // Maps through a scale/translate or 90-degree matrix; false when the matrix does not keep
  // rectangles (the output is then unchanged).
  bool transform(const Matrix& m, RRect* dst) const;
  bool isValid() const;

  bool operator==(const RRect& o) const;
  bool operator!=(const RRect& o) const { return !(*this == o); }

 private:
  bool initializeRect(const Rect& r);
  void computeType();
  bool scaleRadii();
  bool checkCornerContainment(float x, float y) const;

  Rect rect_;
  Point radii_[4];
  Type type_ = Type::Empty;
};

}  // namespace pathgeom
