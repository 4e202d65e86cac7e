#pragma once

#include <algorithm>

#include "pathgeom/point.h"

namespace pathgeom {

// Axis-aligned rectangle; a rectangle is empty unless left < right and top < bottom.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static constexpr Rect MakeLTRB(float l, float t, float r, float b) { return {l, t, r, b}; }
  static constexpr Rect MakeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  static constexpr Rect MakeWH(float w, float h) { return {0, 0, w, h}; }

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  float centerX() const { return left * 0.5f + right * 0.5f; }
  float centerY() const { return top * 0.5f + bottom * 0.5f; }
  bool isEmpty() const { return !(left < right && top < bottom); }
  bool isFinite() const;
  bool isSorted() const { return left <= right && top <= bottom; }
  Rect makeSorted() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  void sort() { *this = makeSorted(); }
  void offset(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void outset(float dx, float dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
  }
  void inset(float dx, float dy) { outset(-dx, -dy); }
  bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  // True when r lies inside this rectangle (edges may touch); empty rectangles contain nothing.
  bool contains(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && left <= r.left && top <= r.top && right >= r.right &&
           bottom >= r.bottom;
  }
  bool intersects(const Rect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) &&
           std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  // Replaces this by the intersection; false (unchanged) when they do not overlap.
  bool intersect(const Rect& r);
  // Grows to include r; an empty r changes nothing, an empty this takes r.
  void join(const Rect& r);

  // Bounds of the points: false with (0, 0, 0, 0) when count is 0 or any point is not finite.
  bool setBoundsCheck(const Point pts[], int count);
  void setBounds(const Point pts[], int count) { setBoundsCheck(pts, count); }

  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

}  // namespace pathgeom
