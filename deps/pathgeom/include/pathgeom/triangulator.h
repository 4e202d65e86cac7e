#pragma once

#include <vector>

#include "pathgeom/path.h"

namespace pathgeom {

// Triangles covering the path's fill (inverse fills cover clipBounds outside the path), clipped
// to clipBounds, with curves flattened to within tolerance. Appends x, y per vertex (three per
// triangle) to vertices and returns the number of vertices written. isLinear, when given,
// receives whether the path had only straight segments.
int triangulatePath(const Path& path, const Rect& clipBounds, float tolerance, std::vector<float>* vertices,
                    bool* isLinear = nullptr);

// As triangulatePath, but every vertex carries a coverage value (x, y, coverage), for drawing
// with pixels of unit size: sampled at a pixel centre, the interpolated coverage is the share of
// that pixel the fill covers. Smooth outlines get a full-coverage interior and a narrow coverage
// ramp straddling each edge, fitted to the edge's angle; around sharp corners, and wherever the
// ramps would stray from the exact coverage (slivers, parts about two pixels thin), vertices sit
// on pixel centres and carry the exact coverage. Outlines that cross a very large number of
// pixels get the interior at coverage 1 and a half-pixel fringe outside every edge instead,
// fading from 0.5 on the edge to 0.
int triangulatePathAA(const Path& path, const Rect& clipBounds, float tolerance,
                      std::vector<float>* vertices);

}  // namespace pathgeom
