#include "pathgeom/triangulator.h"

#include <algorithm>
#include <cmath>

#include "op_contours.h"
#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"

namespace pathgeom {
namespace {

struct Poly {
  std::vector<DPoint> pts;
};

struct SweepEdge {
  DPoint top, bottom;  // top.y < bottom.y
  double xAt(double y) const { return top.x + (bottom.x - top.x) * ((y - top.y) / (bottom.y - top.y)); }
};

// Fills the even-odd interior of non-overlapping polygons with trapezoids, each as two triangles.
void trapezoids(const std::vector<Poly>& polys, std::vector<float>* out, bool withCoverage) {
  std::vector<SweepEdge> edges;
  std::vector<double> ys;
  for (const auto& p : polys) {
    for (size_t i = 0; i < p.pts.size(); ++i) {
      DPoint a = p.pts[i], b = p.pts[(i + 1) % p.pts.size()];
      ys.push_back(a.y);
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      edges.push_back({a, b});
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(edges.begin(), edges.end(),
            [](const SweepEdge& l, const SweepEdge& r) { return l.top.y < r.top.y; });
  auto emit = [&](double x, double y) {
    out->push_back(static_cast<float>(x));
    out->push_back(static_cast<float>(y));
    if (withCoverage) out->push_back(1);
  };
  std::vector<const SweepEdge*> active;
  size_t next = 0;
  std::vector<std::pair<double, const SweepEdge*>> order;
  for (size_t s = 0; s + 1 < ys.size(); ++s) {
    const double y0 = ys[s], y1 = ys[s + 1];
    while (next < edges.size() && edges[next].top.y <= y0) active.push_back(&edges[next++]);
    active.erase(
        std::remove_if(active.begin(), active.end(), [&](const SweepEdge* e) { return e->bottom.y <= y0; }),
        active.end());
    // No edge crosses inside a slab (the polygons do not overlap), so the middle orders them.
    const double ym = (y0 + y1) / 2;
    order.clear();
    for (const SweepEdge* e : active) order.push_back({e->xAt(ym), e});
    std::sort(order.begin(), order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
      const SweepEdge* l = order[i].second;
      const SweepEdge* r = order[i + 1].second;
      double lx0 = l->xAt(y0), lx1 = l->xAt(y1), rx0 = r->xAt(y0), rx1 = r->xAt(y1);
      if (rx0 > lx0) {
        emit(lx0, y0);
        emit(rx0, y0);
        emit(lx1, y1);
      }
      if (rx1 > lx1) {
        emit(rx0, y0);
        emit(rx1, y1);
        emit(lx1, y1);
      }
    }
  }
}

// Polygons of the fill clipped to the bounds, without overlaps (even-odd), with curves flattened
// within the tolerance, or finer for a path only a few tolerances across.
bool clippedPolys(const Path& path, const Rect& clipBounds, float tolerance, std::vector<Poly>* polys) {
  if (clipBounds.isEmpty() || !clipBounds.isFinite() || !path.isFinite()) return false;
  if (!(tolerance > 0)) tolerance = 0.25f;
  Rect clipRect = clipBounds;
  const Rect bounds = path.getBounds();
  // Without an inverse fill nothing outside the path's bounds is covered; the smaller clip keeps
  // the boolean's grid fine for a small path.
  if (!path.isInverseFillType() && !clipRect.intersect(bounds)) return true;
  const double size = std::max(double(bounds.width()), double(bounds.height()));
  double tol = tolerance;
  if (size > 0) tol = std::min(tol, size / 256);
  Path clip;
  clip.addRect(clipRect);
  std::vector<std::vector<DPoint>> contours;
  if (!opContours(path, clip, PathOp::Intersect, tol, &contours)) return false;
  polys->clear();
  for (auto& c : contours)
    if (c.size() >= 3) polys->push_back({std::move(c)});
  return true;
}

}  // namespace

int triangulatePath(const Path& path, const Rect& clipBounds, float tolerance, std::vector<float>* vertices,
                    bool* isLinear) {
  if (isLinear) *isLinear = (path.getSegmentMasks() & ~kLineSegmentMask) == 0;
  if (!vertices) return 0;
  std::vector<Poly> polys;
  if (!clippedPolys(path, clipBounds, tolerance, &polys)) return 0;
  size_t before = vertices->size();
  trapezoids(polys, vertices, false);
  return static_cast<int>((vertices->size() - before) / 2);
}

int triangulatePathAA(const Path& path, const Rect& clipBounds, float tolerance,
                      std::vector<float>* vertices) {
  if (!vertices) return 0;
  std::vector<Poly> polys;
  if (!clippedPolys(path, clipBounds, tolerance, &polys)) return 0;
  size_t before = vertices->size();
  trapezoids(polys, vertices, true);
  auto emit = [&](DPoint p, float coverage) {
    vertices->push_back(static_cast<float>(p.x));
    vertices->push_back(static_cast<float>(p.y));
    vertices->push_back(coverage);
  };
  // The boolean result runs with its interior on the right-hand side (y down), so the outward
  // normal of an edge a->b is (dy, -dx).
  constexpr double kFringe = 0.5;
  constexpr float kEdgeCoverage = 0.5f;
  for (const auto& poly : polys) {
    const auto& v = poly.pts;
    const size_t n = v.size();
    std::vector<DPoint> normals(n);
    for (size_t i = 0; i < n; ++i) {
      DPoint d = v[(i + 1) % n] - v[i];
      double len = d.length();
      normals[i] = len > 0 ? DPoint(d.y / len * kFringe, -d.x / len * kFringe) : DPoint();
    }
    for (size_t i = 0; i < n; ++i) {
      DPoint a = v[i], b = v[(i + 1) % n];
      DPoint o = normals[i];
      // Coverage falls from one half on the edge to zero half a pixel out, as the area of a
      // pixel centred there would; inside, the interior triangles give full coverage.
      emit(a, kEdgeCoverage);
      emit(b, kEdgeCoverage);
      emit(b + o, 0);
      emit(a, kEdgeCoverage);
      emit(b + o, 0);
      emit(a + o, 0);
      // Close the gap to the previous edge's fringe at convex corners (a right turn with the
      // interior on the right); at reflex corners the fringes overlap instead.
      DPoint prev = normals[(i + n - 1) % n];
      if (cross(prev, o) > 0) {
        emit(a, kEdgeCoverage);
        emit(a + prev, 0);
        emit(a + o, 0);
      }
    }
  }
  return static_cast<int>((vertices->size() - before) / 3);
}

}  // namespace pathgeom
