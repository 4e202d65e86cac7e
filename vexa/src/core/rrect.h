#pragma once

#include <cstdint>
#include <optional>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class Matrix;

// A rectangle with one elliptical radius per corner (top-left, top-right, bottom-right,
// bottom-left). Every setter sorts the rectangle and normalises the radii so that they fit.
struct RRect {
  enum class Type : int32_t {
    Rect = 0,  // also an empty rectangle, or all radii zero
    Oval = 1,
    Simple = 2,   // four equal corners, not an oval
    Complex = 3,  // corners differ
  };

  vexa::Rect rect = {};
  Point radii[4] = {};
  Type type = Type::Rect;

  bool isRect() const { return type == Type::Rect; }
  bool isOval() const { return type == Type::Oval; }
  bool isEmpty() const { return rect.isEmpty(); }

  void setRect(const vexa::Rect& r);
  void setRectXY(const vexa::Rect& r, float radiusX, float radiusY);
  void setOval(const vexa::Rect& r);
  void setRectRadii(const vexa::Rect& r, const Point newRadii[4]);
  // Scales rect and radii; the type stays and the rect is not re-sorted.
  void scale(float sx, float sy);
  void offset(float dx, float dy) { rect.offset(dx, dy); }

  // For a point already inside `rect`: whether it is also inside the corner ellipses.
  bool checkCornerContainment(float x, float y) const;
  bool containsPoint(float x, float y) const { return rect.contains(x, y) && checkCornerContainment(x, y); }
  bool containsRect(const vexa::Rect& r) const;
  // A rectangle that lies inside the rounded rectangle (the largest of three candidates).
  vexa::Rect innerRect() const;
  // The rounded rectangle mapped by a matrix that keeps rectangles; none otherwise.
  std::optional<RRect> transform(const Matrix& matrix) const;
  // A rounded rectangle inside both; empty (a valid result) when they do not overlap; none when
  // no such rounded rectangle can be formed.
  static std::optional<RRect> intersect(const RRect& a, const RRect& b);

  friend bool operator==(const RRect& a, const RRect& b) {
    for (int i = 0; i < 4; ++i) {
      if (a.radii[i] != b.radii[i]) return false;
    }
    return a.rect == b.rect && a.type == b.type;
  }
};

}  // namespace vexa
