#pragma once

#include <vector>

#include "vexa/src/core/point.h"

namespace vexa {

// The affine map from device space to the (u, v) space of one quadratic curve: its three control
// points go to (0, 0), (0.5, 0) and (1, 1), so u * u - v is zero on the curve. Degenerate curves
// get a map whose v is the signed distance to their longest edge, or one that puts every point far
// outside the curve when all three points coincide.
class QuadUVMatrix {
 public:
  explicit QuadUVMatrix(const Point quad[3]);

  // Writes (u, v) as two floats uvOffset bytes into each vertex, whose first two floats are its
  // position; vertices are stride bytes apart.
  void apply(void* vertices, int vertexCount, size_t stride, size_t uvOffset) const;

  const float* values() const { return m_; }

 private:
  float m_[6] = {};
};

// Appends to quads (three points each) quadratics that stay within tolerance of the cubic. Nothing
// when quads is null or the tolerance is not finite.
void ConvertCubicToQuads(const Point cubic[4], float tolerance, std::vector<Point>* quads);

// 2 when the quad was split at its point of maximum curvature (out holds two quads sharing
// out[2]); 1 when it was copied unchanged into out[0..2].
int ChopQuadAtMaxCurvature(const Point quad[3], Point out[5]);

// De Casteljau split of a quad at t into out[0..4] (the halves share out[2]).
void ChopQuadAt(const Point quad[3], Point out[5], float t);

// De Casteljau split of a cubic at t into out[0..6] (the halves share out[3]).
void ChopCubicAt(const Point cubic[4], Point out[7], float t);

// Squared distance from p to the infinite line through a and b (the squared distance to a when
// the line is degenerate); side, when given, receives the sign of (b - a) x (p - a).
float DistanceToLineBetweenSqd(const Point& p, const Point& a, const Point& b, int* side = nullptr);

}  // namespace vexa
