#pragma once

#include "pathgeom/point.h"

namespace pathgeom {

// Results of intersecting two curves: up to kMax crossings, each with its parameter on both
// curves and the point (on the first curve).
struct Intersections {
  static constexpr int kMax = 9;
  int count = 0;
  double t[2][kMax] = {};
  DPoint pt[kMax];
  // Both curves overlap along a stretch (collinear lines); its ends are reported.
  bool coincident = false;

  void insert(double t0, double t1, DPoint p);
};

// Intersection of the segments a[0]-a[1] and b[0]-b[1]; collinear overlaps give their two ends.
int intersectLines(const DPoint a[2], const DPoint b[2], Intersections* out);
// Intersection of two cubic Bezier segments (four points each).
int intersectCubics(const DPoint a[4], const DPoint b[4], Intersections* out);
// Intersection of a cubic with a line segment.
int intersectCubicLine(const DPoint cubic[4], const DPoint line[2], Intersections* out);

}  // namespace pathgeom
