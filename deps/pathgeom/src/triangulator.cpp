#include "pathgeom/triangulator.h"

#include <algorithm>
#include <cmath>

#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"

namespace pathgeom {
namespace {

struct Poly {
  std::vector<DPoint> pts;
};

// Closed polygons of the path with curves flattened to within tol.
std::vector<Poly> flattenPolys(const Path& path, float tol) {
  std::vector<Poly> polys;
  PathIter iter(path, true);
  Point pts[4];
  auto addQuad = [&](const Point q[3]) {
    double dx = q[0].x - 2.0 * q[1].x + q[2].x, dy = q[0].y - 2.0 * q[1].y + q[2].y;
    int n = static_cast<int>(
        std::clamp(std::ceil(std::sqrt(std::sqrt(dx * dx + dy * dy) / (4 * tol))), 1.0, 256.0));
    for (int i = 1; i <= n; ++i) polys.back().pts.push_back(DPoint(evalQuadAt(q, float(i) / n)));
  };
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        polys.push_back({{DPoint(pts[0])}});
        break;
      case Verb::Line:
        polys.back().pts.push_back(DPoint(pts[1]));
        break;
      case Verb::Quad:
        addQuad(pts);
        break;
      case Verb::Conic: {
        ConicToQuads c2q;
        const Point* q = c2q.compute(pts, iter.conicWeight(), tol / 2);
        for (int i = 0; i < c2q.countQuads(); ++i, q += 2) addQuad(q);
        break;
      }
      case Verb::Cubic: {
        double d1x = pts[0].x - 2.0 * pts[1].x + pts[2].x, d1y = pts[0].y - 2.0 * pts[1].y + pts[2].y;
        double d2x = pts[1].x - 2.0 * pts[2].x + pts[3].x, d2y = pts[1].y - 2.0 * pts[2].y + pts[3].y;
        double dd = std::max(std::sqrt(d1x * d1x + d1y * d1y), std::sqrt(d2x * d2x + d2y * d2y));
        int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * dd / tol)), 1.0, 256.0));
        for (int i = 1; i <= n; ++i) polys.back().pts.push_back(DPoint(evalCubicAt(pts, float(i) / n)));
        break;
      }
      default:
        break;
    }
  }
  for (auto& p : polys) {
    // Drop repeated points and the closing duplicate.
    auto& v = p.pts;
    v.erase(std::unique(v.begin(), v.end()), v.end());
    while (v.size() > 1 && v.front() == v.back()) v.pop_back();
  }
  polys.erase(std::remove_if(polys.begin(), polys.end(), [](const Poly& p) { return p.pts.size() < 3; }),
              polys.end());
  return polys;
}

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

// Polygons of the fill clipped to the bounds, without overlaps (even-odd).
bool clippedPolys(const Path& path, const Rect& clipBounds, float tolerance, std::vector<Poly>* polys) {
  if (clipBounds.isEmpty() || !clipBounds.isFinite()) return false;
  if (!(tolerance > 0)) tolerance = 0.25f;
  Path clip;
  clip.addRect(clipBounds);
  Path clipped;
  if (!Op(path, clip, PathOp::Intersect, &clipped)) return false;
  // The result is bounded by the clip, never inverse.
  *polys = flattenPolys(clipped, tolerance);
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
