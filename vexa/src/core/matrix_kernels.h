#pragma once

#include <cstdint>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

// The SIMD loops of Matrix and Rect. Each kernel is compiled for every highway x86 target this
// highway version can build; the best one the processor supports is chosen on the first call and
// kept. `m` is the nine matrix values, row-major. dst may be src; count <= 0 does nothing.
namespace vexa::kernels {

void TransPoints(const float m[9], Point dst[], const Point src[], int count);
void ScalePoints(const float m[9], Point dst[], const Point src[], int count);
void AffinePoints(const float m[9], Point dst[], const Point src[], int count);
// A point whose denominator is exactly zero maps to (0, 0) (when X and Y are finite).
void PerspPoints(const float m[9], Point dst[], const Point src[], int count);
// result = a * b (b applied first); result may alias a or b.
void ConcatMatrix(const float a[9], const float b[9], float result[9]);
void MapHomogeneousPoint(const float m[9], float x, float y, float z, float result[3]);
// Bounds of the points; (0, 0, 0, 0) and false when count <= 0 or a coordinate is not finite.
bool PointBounds(const Point points[], int count, Rect* bounds);
// Bounding box of src mapped by a matrix whose computed type mask is `mask`; dst may be src.
// Perspective clips against W = 2^-14; no corner in front gives (+inf, +inf, -inf, -inf).
void MapRect(const float m[9], uint32_t mask, const Rect& src, Rect* dst);

// The portable reference every compiled target must match.
namespace scalar {
void TransPoints(const float m[9], Point dst[], const Point src[], int count);
void ScalePoints(const float m[9], Point dst[], const Point src[], int count);
void AffinePoints(const float m[9], Point dst[], const Point src[], int count);
void PerspPoints(const float m[9], Point dst[], const Point src[], int count);
void ConcatMatrix(const float a[9], const float b[9], float result[9]);
bool PointBounds(const Point points[], int count, Rect* bounds);
void MapRect(const float m[9], uint32_t mask, Rect src, Rect* dst);
}  // namespace scalar

// Tests and benchmarks: the compiled targets this processor supports (highway target bits), the
// name of the target the kernels currently run, and forcing one target (0 restores the normal
// choice).
std::vector<int64_t> AvailableTargets();
const char* CurrentTargetName();
void ForceTarget(int64_t target);

}  // namespace vexa::kernels
