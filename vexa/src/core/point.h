#pragma once

#include <cmath>

namespace vexa {

struct Point {
  float x = 0;
  float y = 0;

  static constexpr Point Make(float x, float y) { return {x, y}; }
  static constexpr Point Zero() { return {0, 0}; }

  void set(float newX, float newY) {
    x = newX;
    y = newY;
  }
  bool isZero() const { return x == 0 && y == 0; }
  float length() const { return std::sqrt(x * x + y * y); }
  // Scales the vector to the given length; false, and the point unchanged, for a zero vector.
  bool setLength(float newLength) {
    const float lengthSqd = x * x + y * y;
    if (lengthSqd == 0) return false;
    const float scale = std::sqrt(newLength * newLength / lengthSqd);
    x *= scale;
    y *= scale;
    return true;
  }
  bool normalize() { return setLength(1.0f); }
  static float Distance(const Point& a, const Point& b) { return (a - b).length(); }

  friend constexpr bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
  friend constexpr bool operator!=(const Point& a, const Point& b) { return !(a == b); }
  friend constexpr Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Point operator*(const Point& a, float s) { return {a.x * s, a.y * s}; }
  constexpr Point operator-() const { return {-x, -y}; }
  Point& operator+=(const Point& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Point& operator-=(const Point& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
};

}  // namespace vexa
