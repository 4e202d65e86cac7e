#pragma once

#include <algorithm>
#include <cmath>

#include "vexa/src/core/point.h"

namespace vexa {

// Axis-aligned rectangle; empty when left >= right or top >= bottom (NaN edges count as empty).
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static constexpr Rect MakeEmpty() { return {0, 0, 0, 0}; }
  static constexpr Rect MakeLTRB(float l, float t, float r, float b) { return {l, t, r, b}; }
  static constexpr Rect MakeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  static constexpr Rect MakeWH(float w, float h) { return {0, 0, w, h}; }
  // Smallest rectangle holding the points (sorted).
  static Rect MakeBounds(const Point& a, const Point& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }

  bool isEmpty() const { return !(left < right && top < bottom); }
  bool isSorted() const { return left <= right && top <= bottom; }
  bool isFinite() const {
    float accumulator = 0;
    accumulator *= left;
    accumulator *= top;
    accumulator *= right;
    accumulator *= bottom;
    return accumulator == 0;
  }
  float x() const { return left; }
  float y() const { return top; }
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  float centerX() const { return 0.5f * left + 0.5f * right; }
  float centerY() const { return 0.5f * top + 0.5f * bottom; }
  Point center() const { return {centerX(), centerY()}; }

  void setEmpty() { *this = MakeEmpty(); }
  void setLTRB(float l, float t, float r, float b) { *this = {l, t, r, b}; }
  void setXYWH(float x, float y, float w, float h) { *this = MakeXYWH(x, y, w, h); }
  void setWH(float w, float h) { *this = MakeWH(w, h); }

  // Smallest rectangle holding the points; (0, 0, 0, 0) and false when count <= 0 or any
  // coordinate is not finite.
  bool setBounds(const Point points[], int count);
  void setBoundsOrEmpty(const Point points[], int count) { setBounds(points, count); }

  void offset(float dx, float dy) {
    left += dx;
    top += dy;
    right += dx;
    bottom += dy;
  }
  Rect makeOffset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  void inset(float dx, float dy) {
    left += dx;
    top += dy;
    right -= dx;
    bottom -= dy;
  }
  void outset(float dx, float dy) { inset(-dx, -dy); }
  Rect makeOutset(float dx, float dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  // Left and right times sx, top and bottom times sy; not re-sorted.
  void scale(float sx, float sy) {
    left *= sx;
    right *= sx;
    top *= sy;
    bottom *= sy;
  }
  void sort() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  Rect makeSorted() const {
    Rect r = *this;
    r.sort();
    return r;
  }
  void roundOut() {
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
  }
  void round() {
    left = std::floor(left + 0.5f);
    top = std::floor(top + 0.5f);
    right = std::floor(right + 0.5f);
    bottom = std::floor(bottom + 0.5f);
  }

  // Intersects in place; when the rectangles do not overlap this is left unchanged and false
  // is returned.
  bool intersect(float l, float t, float r, float b) {
    float nl = std::max(left, l);
    float nt = std::max(top, t);
    float nr = std::min(right, r);
    float nb = std::min(bottom, b);
    if (!(nl < nr && nt < nb)) {
      return false;
    }
    setLTRB(nl, nt, nr, nb);
    return true;
  }
  bool intersect(const Rect& r) { return intersect(r.left, r.top, r.right, r.bottom); }
  bool intersects(const Rect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) &&
           std::max(top, r.top) < std::min(bottom, r.bottom);
  }

  // Union; an empty argument is ignored and an empty receiver takes the argument. A NaN edge
  // does not make either side empty; where a pair of edges is unordered the argument's is kept.
  void join(float l, float t, float r, float b) {
    if (l >= r || t >= b) {
      return;
    }
    if (left >= right || top >= bottom) {
      setLTRB(l, t, r, b);
      return;
    }
    left = left < l ? left : l;
    top = top < t ? top : t;
    right = right > r ? right : r;
    bottom = bottom > b ? bottom : b;
  }
  void join(const Rect& r) { join(r.left, r.top, r.right, r.bottom); }

  bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  // True when r is non-empty and lies within this non-empty rectangle.
  bool contains(const Rect& r) const {
    return !r.isEmpty() && !isEmpty() && left <= r.left && top <= r.top && right >= r.right &&
           bottom >= r.bottom;
  }

  friend bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

}  // namespace vexa
