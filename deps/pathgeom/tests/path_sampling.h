#pragma once

// Test helpers: a path's contours as finely sampled polygons, and their area.

#include <vector>

#include "pathgeom/curves.h"
#include "pathgeom/path.h"

namespace pathgeom::testing {

using Polygons = std::vector<std::vector<DPoint>>;

// The path's contours (closed for filling) with every curve sampled at perCurve even parameter steps.
inline Polygons sampleContours(const Path& path, int perCurve = 64) {
  Polygons polys;
  PathIter iter(path, true);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        polys.push_back({DPoint(pts[0])});
        break;
      case Verb::Line:
        polys.back().push_back(DPoint(pts[1]));
        break;
      case Verb::Quad:
      case Verb::Conic:
      case Verb::Cubic: {
        const Conic conic(pts, iter.conicWeight());
        for (int i = 1; i <= perCurve; ++i) {
          const float t = float(i) / perCurve;
          const Point p = v == Verb::Quad    ? evalQuadAt(pts, t)
                          : v == Verb::Cubic ? evalCubicAt(pts, t)
                                             : conic.evalAt(t);
          polys.back().push_back(DPoint(p));
        }
        break;
      }
      default:
        break;
    }
  }
  return polys;
}

// Signed area (positive for contours running clockwise with y down).
inline double signedArea(const Polygons& polys) {
  double a = 0;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) a += cross(poly[i], poly[(i + 1) % poly.size()]);
  return a / 2;
}

}  // namespace pathgeom::testing
