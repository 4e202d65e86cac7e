#pragma once

#include <cmath>
#include <cstddef>

namespace pathgeom {

// A point or vector in path units (single precision, y pointing down).
struct Point {
  float x = 0;
  float y = 0;

  constexpr Point() = default;
  constexpr Point(float px, float py) : x(px), y(py) {}

  bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
  float length() const { return std::sqrt(x * x + y * y); }
  float lengthSquared() const { return x * x + y * y; }
  // Scales to the given length; false (and unchanged) when the vector is zero or not finite.
  bool setLength(float len);
  bool normalize() { return setLength(1); }
  bool isZero() const { return x == 0 && y == 0; }

  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator-() const { return {-x, -y}; }
  Point operator*(float s) const { return {x * s, y * s}; }
  Point& operator+=(Point o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Point& operator-=(Point o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Point& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  bool operator==(Point o) const { return x == o.x && y == o.y; }
  bool operator!=(Point o) const { return !(*this == o); }
};

inline float dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
inline float cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}
inline float distance(Point a, Point b) {
  return (a - b).length();
}
inline float distanceSquared(Point a, Point b) {
  return (a - b).lengthSquared();
}
inline Point lerp(Point a, Point b, float t) {
  return a + (b - a) * t;
}

// True when every coordinate of the n points is finite.
bool areFinite(const Point* pts, size_t n);

// Double-precision point, used by intersections and boolean operations.
struct DPoint {
  double x = 0;
  double y = 0;

  constexpr DPoint() = default;
  constexpr DPoint(double px, double py) : x(px), y(py) {}
  explicit DPoint(Point p) : x(p.x), y(p.y) {}
  Point toPoint() const { return {static_cast<float>(x), static_cast<float>(y)}; }

  DPoint operator+(DPoint o) const { return {x + o.x, y + o.y}; }
  DPoint operator-(DPoint o) const { return {x - o.x, y - o.y}; }
  DPoint operator*(double s) const { return {x * s, y * s}; }
  bool operator==(DPoint o) const { return x == o.x && y == o.y; }
  bool operator!=(DPoint o) const { return !(*this == o); }
  double length() const { return std::sqrt(x * x + y * y); }
};

inline double dot(DPoint a, DPoint b) {
  return a.x * b.x + a.y * b.y;
}
inline double cross(DPoint a, DPoint b) {
  return a.x * b.y - a.y * b.x;
}

}  // namespace pathgeom
