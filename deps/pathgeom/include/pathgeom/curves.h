#pragma once

#include <vector>

#include "pathgeom/matrix.h"
#include "pathgeom/point.h"

namespace pathgeom {

// ---- Polynomial roots

// Roots of A t^2 + B t + C strictly inside (0, 1), ascending, a double root once. Returns the count.
int findUnitQuadRoots(float A, float B, float C, float roots[2]);

// ---- Quadratics (three points)

Point evalQuadAt(const Point src[3], float t);
// Point and tangent (derivative) at t; either output may be null.
void evalQuadAt(const Point src[3], float t, Point* pt, Point* tangent);
// Splits at t into dst[0..4] (the halves share dst[2]).
void chopQuadAt(const Point src[3], Point dst[5], float t);
// Parameter of the extremum of a, b, c (one coordinate) inside (0, 1): count 0 or 1.
int findQuadExtrema(float a, float b, float c, float tValue[1]);
// Parameter of maximum curvature, 0 when it is not strictly inside (0, 1).
float findQuadMaxCurvature(const Point src[3]);

// ---- Cubics (four points)

Point evalCubicAt(const Point src[4], float t);
// Point, tangent and second derivative at t; any output may be null. When the tangent is zero at
// an end whose control point coincides with it, the tangent toward the other control is used.
void evalCubicAt(const Point src[4], float t, Point* pt, Point* tangent, Point* curvature);
// Splits at t into dst[0..6] (the halves share dst[3]).
void chopCubicAt(const Point src[4], Point dst[7], float t);
// Splits at the ascending parameters tValues into dst[0 .. 3 * (count + 1)].
void chopCubicAt(const Point src[4], Point dst[], const float tValues[], int count);
// Parameters where the derivative of the cubic a, b, c, d (one coordinate) vanishes inside (0, 1).
int findCubicExtrema(float a, float b, float c, float d, float tValues[2]);
// Inflection parameters inside (0, 1).
int findCubicInflections(const Point src[4], float tValues[2]);
// Parameters of maximum curvature inside (0, 1) (up to three), ascending.
int findCubicMaxCurvature(const Point src[4], float tValues[3]);
// Parameter of a cusp (zero derivative where the curve turns back), or -1.
float findCubicCusp(const Point src[4]);

// ---- Conics: rational quadratics with weight w

struct Conic {
  Point pts[3];
  float w = 1;

  Conic() = default;
  Conic(Point p0, Point p1, Point p2, float weight) : pts{p0, p1, p2}, w(weight) {}
  Conic(const Point p[3], float weight) : pts{p[0], p[1], p[2]}, w(weight) {}

  Point evalAt(float t) const;
  Point evalTangentAt(float t) const;
  void evalAt(float t, Point* pt, Point* tangent) const;
  // Splits at t = 0.5 into two conics of equal weight.
  void chop(Conic dst[2]) const;
  bool chopAt(float t, Conic dst[2]) const;
  // Sub-conic between parameters t1 < t2.
  void chopAt(float t1, float t2, Conic* dst) const;
  // Power of two of the quadratics needed to stay within tol of the conic (0 to 5).
  int computeQuadPOW2(float tol) const;
  // Writes 1 + 2 * 2^pow2 points of 2^pow2 quadratics laid end to end; returns their count.
  int chopIntoQuadsPOW2(Point pts[], int pow2) const;
  // Extremum parameter of one coordinate (0 = x, 1 = y) inside (0, 1), or count 0.
  int findXExtrema(float* t) const;
  int findYExtrema(float* t) const;
  // Tight bounds of the curve.
  void computeTightBounds(Rect* bounds) const;
  // Weight of the conic after mapping its points by a perspective matrix.
  static float TransformW(const Point pts[3], float w, const Matrix& m);
  // Conics for the unit-circle arc from uStart to uStop in the given direction (false =
  // clockwise, y down), mapped by userMatrix; returns the count written to dst (at most 5).
  static int BuildUnitArc(Point uStart, Point uStop, bool ccw, const Matrix* userMatrix, Conic dst[5]);
};

// Maximum pow2 for conic chopping.
constexpr int kMaxConicToQuadPOW2 = 5;

// Quadratics approximating a conic within tol; the point list (1 + 2 * count points) stays owned.
class ConicToQuads {
 public:
  const Point* compute(const Point pts[3], float weight, float tol);
  int countQuads() const { return quadCount_; }
  const Point* points() const { return storage_.data(); }

 private:
  std::vector<Point> storage_;
  int quadCount_ = 0;
};

// ---- Lines and rays

// Parameters along quad where it crosses the infinite line through line[0] and line[1].
int intersectQuadRay(const Point line[2], const Point quad[3], float roots[2]);

}  // namespace pathgeom
