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
  const size_t before = vertices->size();
  // Each edge gets a band one pixel wide centred on it, coverage falling from one on its inner
  // side to zero on its outer side: a pixel centred at distance d inside a straight edge is
  // covered 1/2 + d, as cairo's area coverage has it. The interior, less the bands, is full.
  // Edges on the clip's sides are where the fill leaves the target, not outlines: they get no band.
  constexpr double kHalfWidth = 0.5;
  // Joins whose miter would reach further than this fall back to the edges' own normals.
  constexpr double kMaxMiter = 2.0;
  constexpr double kOnClip = 1e-3;
  auto onClipSide = [&](DPoint a, DPoint b) {
    auto near = [](double v, double side) { return std::fabs(v - side) <= kOnClip; };
    return (near(a.x, clipBounds.left) && near(b.x, clipBounds.left)) ||
           (near(a.x, clipBounds.right) && near(b.x, clipBounds.right)) ||
           (near(a.y, clipBounds.top) && near(b.y, clipBounds.top)) ||
           (near(a.y, clipBounds.bottom) && near(b.y, clipBounds.bottom));
  };
  Path bands;
  bands.setFillType(FillType::Winding);
  std::vector<float> fringe;
  auto addBandTriangle = [&](DPoint p0, float c0, DPoint p1, float c1, DPoint p2, float c2) {
    if (cross(p1 - p0, p2 - p0) < 0) {
      std::swap(p1, p2);
      std::swap(c1, c2);
    }
    bands.moveTo(static_cast<float>(p0.x), static_cast<float>(p0.y));
    bands.lineTo(static_cast<float>(p1.x), static_cast<float>(p1.y));
    bands.lineTo(static_cast<float>(p2.x), static_cast<float>(p2.y));
    bands.close();
    for (auto [p, c] : {std::pair{p0, c0}, std::pair{p1, c1}, std::pair{p2, c2}}) {
      fringe.push_back(static_cast<float>(p.x));
      fringe.push_back(static_cast<float>(p.y));
      fringe.push_back(c);
    }
  };
  Path interior;
  interior.setFillType(FillType::EvenOdd);
  for (const auto& poly : polys) {
    const auto& v = poly.pts;
    const size_t n = v.size();
    interior.moveTo(static_cast<float>(v[0].x), static_cast<float>(v[0].y));
    for (size_t i = 1; i < n; ++i) interior.lineTo(static_cast<float>(v[i].x), static_cast<float>(v[i].y));
    interior.close();
    // The polygons run with their interior on the right-hand side (y down), so the outward
    // normal of an edge a->b is (dy, -dx).
    std::vector<DPoint> normals(n);
    std::vector<bool> banded(n);
    for (size_t i = 0; i < n; ++i) {
      const DPoint a = v[i], b = v[(i + 1) % n];
      const DPoint d = b - a;
      const double len = d.length();
      banded[i] = len > 0 && !onClipSide(a, b);
      normals[i] = len > 0 ? DPoint(d.y / len, -d.x / len) : DPoint();
    }
    // The offset at the start of edge i: the miter shared with the previous band, or the edge's
    // own normal where the previous edge has no band or the corner is too sharp.
    auto startOffset = [&](size_t i, bool* mitered) {
      const size_t prev = (i + n - 1) % n;
      const DPoint own = normals[i] * kHalfWidth;
      *mitered = false;
      if (!banded[prev]) return own;
      const DPoint sum = normals[prev] + normals[i];
      const double cosine = dot(sum, normals[i]);
      if (cosine <= 0 || sum.length() * kHalfWidth > kMaxMiter * cosine) return own;
      *mitered = true;
      return sum * (kHalfWidth / cosine);
    };
    std::vector<DPoint> offsets(n);
    std::vector<bool> mitered(n);
    for (size_t i = 0; i < n; ++i) {
      bool m = false;
      offsets[i] = startOffset(i, &m);
      mitered[i] = m;
    }
    for (size_t i = 0; i < n; ++i) {
      if (!banded[i]) continue;
      const size_t next = (i + 1) % n;
      const DPoint a = v[i], b = v[next];
      const DPoint oa = offsets[i];
      const DPoint ob = mitered[next] ? offsets[next] : normals[i] * kHalfWidth;
      addBandTriangle(a - oa, 1, b - ob, 1, b + ob, 0);
      addBandTriangle(a - oa, 1, b + ob, 0, a + oa, 0);
      // At an unmitered convex corner the bands leave a wedge outside it open.
      const size_t prev = (i + n - 1) % n;
      if (!mitered[i] && banded[prev] && cross(normals[prev], normals[i]) > 0) {
        addBandTriangle(a, 0.5f, a + normals[prev] * kHalfWidth, 0, a + oa, 0);
      }
    }
  }
  std::vector<std::vector<DPoint>> inner;
  if (!fringe.empty() && opContours(interior, bands, PathOp::Difference, 0.01, &inner)) {
    polys.clear();
    for (auto& c : inner)
      if (c.size() >= 3) polys.push_back({std::move(c)});
  }
  trapezoids(polys, vertices, true);
  vertices->insert(vertices->end(), fringe.begin(), fringe.end());
  return static_cast<int>((vertices->size() - before) / 3);
}

}  // namespace pathgeom
