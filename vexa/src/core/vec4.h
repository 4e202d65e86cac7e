#pragma once

#include <cstdint>
#include <vector>

#include "vexa/src/core/point.h"

namespace vexa {

// Four floats computed lane by lane. Every operation below runs the best SIMD form the processor
// supports, chosen once per process on the first call. A lane counts as "set" when it compares
// unequal to 0; NaN lanes count as set everywhere except on the AVX-512 targets, whose ordered
// comparison counts them as unset.
struct alignas(16) Vec4 {
  float values[4] = {0, 0, 0, 0};

  Vec4() = default;
  Vec4(float x, float y, float z, float w) : values{x, y, z, w} {}
  explicit Vec4(float all) : values{all, all, all, all} {}

  float operator[](int index) const { return values[index]; }
  float& operator[](int index) { return values[index]; }
};

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

Vec4 operator+(const Vec4& a, const Vec4& b);
Vec4 operator-(const Vec4& a, const Vec4& b);
Vec4 operator*(const Vec4& a, const Vec4& b);
Vec4 operator/(const Vec4& a, const Vec4& b);
Vec4 operator-(const Vec4& a);
Vec4 operator*(const Vec4& a, float s);
Vec4 operator*(float s, const Vec4& a);
Vec4 operator/(const Vec4& a, float s);
Vec4 operator/(float s, const Vec4& a);
// a where a < b, else b (so b wherever either is NaN).
Vec4 Min(const Vec4& a, const Vec4& b);
// a where a > b, else b.
Vec4 Max(const Vec4& a, const Vec4& b);
// a where cond is set, else b.
Vec4 Select(const Vec4& cond, const Vec4& a, const Vec4& b);
bool Any(const Vec4& a);
bool All(const Vec4& a);
Vec4 Abs(const Vec4& a);
Vec4 Sqrt(const Vec4& a);
// 1.0 where a or b is set, else 0.0.
Vec4 Or(const Vec4& a, const Vec4& b);
// 1.0 where a and b are both set, else 0.0.
Vec4 And(const Vec4& a, const Vec4& b);
// 1.0 where a >= s (false for NaN), else 0.0.
Vec4 GreaterEqual(const Vec4& a, float s);
// 1.0 where a < s (false for NaN), else 0.0.
Vec4 Less(const Vec4& a, float s);

// Every component within 1/4096 of the other's.
bool NearlyEqual(const Vec3& a, const Vec3& b);
bool NearlyEqual(const Vec4& a, const Vec4& b);

inline Point operator/(const Point& p, float s) {
  return {p.x / s, p.y / s};
}

// Tests: the highway target the operations currently run.
int64_t Vec4Target();

}  // namespace vexa
