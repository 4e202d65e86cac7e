#include "pathgeom/triangulator.h"

#include <algorithm>
#include <climits>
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

// Flattening tolerance of the anti-aliased triangles: chords stray from curves by at most a
// twentieth of a pixel, a few levels of coverage.
constexpr float kCoverageTolerance = 0.05f;

// Above this many pixels crossed by the outline the coverage mesh would run to tens of
// megabytes; such outlines get the half-pixel fringe instead.
constexpr size_t kMaxCoverageCells = 1 << 18;

// A coverage change within a row: from pixel x on, the signed coverage grows by delta.
struct CoverageEvent {
  int x;
  double delta;
};

// From pixel x on (up to the next step) a row's coverage is value.
struct CoverageStep {
  int x;
  float value;
};

// Adds the exact signed area that the segment a->b covers in each pixel of the rows it crosses
// (the area to the segment's right within the pixel, and full rows of pixels further right).
void accumulateSegment(DPoint a, DPoint b, int rowMin, std::vector<std::vector<CoverageEvent>>* rows) {
  if (a.y == b.y) return;
  double dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  const double slope = (b.x - a.x) / (b.y - a.y);
  const int rowCount = static_cast<int>(rows->size());
  const int first = std::max(0, static_cast<int>(std::floor(a.y)) - rowMin);
  const int last = std::min(rowCount - 1, static_cast<int>(std::ceil(b.y)) - 1 - rowMin);
  for (int r = first; r <= last; ++r) {
    const double rowTop = r + rowMin;
    const double ya = std::max(a.y, rowTop);
    const double yb = std::min(b.y, rowTop + 1);
    if (!(yb > ya)) continue;
    const double dy = (yb - ya) * dir;
    double xa = a.x + (ya - a.y) * slope;
    double xb = a.x + (yb - a.y) * slope;
    auto& events = (*rows)[r];
    auto add = [&](double x0, double x1, double part) {
      const double cell = std::floor(std::min(x0, x1));
      const double inside = part * (1 - ((x0 + x1) / 2 - cell));
      const int ix = static_cast<int>(cell);
      events.push_back({ix, inside});
      events.push_back({ix + 1, part - inside});
    };
    if (xa > xb) std::swap(xa, xb);
    const double firstCell = std::floor(xa);
    if (xb <= firstCell + 1) {
      add(xa, xb, dy);
      continue;
    }
    // Split the row's piece at every pixel column; each part's height is its share of the width.
    const double width = xb - xa;
    double x = xa;
    for (double column = firstCell + 1; x < xb; column += 1) {
      const double next = std::min(column, xb);
      add(x, next, dy * ((next - x) / width));
      x = next;
    }
  }
}

// Coverage rounded to a fine grid so that equal coverages merge, and snapped to exactly zero or
// one within half of one 8-bit level.
float quantizedCoverage(double signedArea) {
  double v = std::min(1.0, std::fabs(signedArea));
  if (v < 0.5 / 255) return 0;
  if (v > 1 - 0.5 / 255) return 1;
  return static_cast<float>(std::round(v * 4096) / 4096);
}

// Triangles whose vertices sit on pixel centres and carry the exact share of the pixel the fill
// covers, so that sampling at a pixel centre yields the pixel's area coverage. Between centres
// the coverage is interpolated; runs of pixels of equal coverage in two neighbouring rows merge
// into one quad. False when the outline crosses too many pixels.
bool coverageMesh(const std::vector<Poly>& polys, std::vector<float>* out) {
  double top = INFINITY, bottom = -INFINITY, left = INFINITY, right = -INFINITY;
  // The pixels crossed by the outline, at most: one per whole pixel each segment moves across
  // or down, and the two it starts and ends in.
  double crossed = 0;
  for (const auto& p : polys) {
    const size_t n = p.pts.size();
    for (size_t i = 0; i < n; ++i) {
      const DPoint a = p.pts[i], b = p.pts[(i + 1) % n];
      top = std::min(top, a.y);
      bottom = std::max(bottom, a.y);
      left = std::min(left, a.x);
      right = std::max(right, a.x);
      crossed += std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + 2;
    }
  }
  if (!(bottom > top)) return true;
  // Pixel indices must stay well within int.
  constexpr double kLimit = 1 << 30;
  if (!(top > -kLimit && bottom < kLimit && left > -kLimit && right < kLimit)) return false;
  if (!(crossed <= kMaxCoverageCells)) return false;
  const int rowMin = static_cast<int>(std::floor(top));
  const int rowCount = static_cast<int>(std::ceil(bottom)) - rowMin;
  if (rowCount <= 0) return true;
  std::vector<std::vector<CoverageEvent>> events(static_cast<size_t>(rowCount));
  for (const auto& p : polys) {
    const size_t n = p.pts.size();
    for (size_t i = 0; i < n; ++i) accumulateSegment(p.pts[i], p.pts[(i + 1) % n], rowMin, &events);
  }
  // Each row as steps of constant coverage, starting and ending at zero.
  std::vector<std::vector<CoverageStep>> steps(static_cast<size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    auto& row = events[r];
    std::sort(row.begin(), row.end(), [](const auto& l, const auto& r) { return l.x < r.x; });
    double sum = 0;
    float current = 0;
    for (size_t i = 0; i < row.size();) {
      const int x = row[i].x;
      for (; i < row.size() && row[i].x == x; ++i) sum += row[i].delta;
      const float value = quantizedCoverage(sum);
      if (value != current) {
        steps[r].push_back({x, value});
        current = value;
      }
    }
    row = {};
  }
  // Quads between pixel centres: columns x0..x1, rows y0..y1, coverage at the four corners.
  struct Quad {
    int x0, x1, y0, y1;
    float t0, t1, b0, b1;
  };
  // Coverage that runs linearly through three samples, within a quarter of an 8-bit level.
  auto linear = [](float a, float b, float c, double at) {
    // b lies at `at` (between 0 and 1) of the way from a to c.
    return std::fabs(a + (c - a) * at - b) <= 1.0 / 1024;
  };
  std::vector<Quad> quads;
  std::vector<Quad> row;
  // Quads that ended on the previous row of centres, by their first column, that a quad below
  // may extend.
  std::vector<size_t> open, nextOpen;
  static const std::vector<CoverageStep> kEmpty;
  for (int r = -1; r < rowCount; ++r) {
    const auto& upper = r >= 0 ? steps[r] : kEmpty;
    const auto& lower = r + 1 < rowCount ? steps[r + 1] : kEmpty;
    nextOpen.clear();
    if (upper.empty() && lower.empty()) {
      open.clear();
      continue;
    }
    const int y = r + rowMin;
    row.clear();
    // Adds the quad from centre x0 to x1 of this row pair, joined to the one before it when
    // coverage runs on linearly in both rows, so that the centres between stay exact.
    auto add = [&](int x0, int x1, float t0, float t1, float b0, float b1) {
      if (!row.empty()) {
        Quad& last = row.back();
        const double at = double(last.x1 - last.x0) / (x1 - last.x0);
        if (last.x1 == x0 && linear(last.t0, t0, t1, at) && linear(last.b0, b0, b1, at)) {
          last.x1 = x1, last.t1 = t1, last.b1 = b1;
          return;
        }
      }
      row.push_back({x0, x1, y, y + 1, t0, t1, b0, b1});
    };
    // Walk the steps of both rows together: between two changes both rows are constant.
    size_t i = 0, j = 0;
    float t = 0, b = 0;
    int x = std::min(upper.empty() ? INT32_MAX : upper[0].x, lower.empty() ? INT32_MAX : lower[0].x);
    while (i < upper.size() || j < lower.size()) {
      const float t0 = t, b0 = b;
      while (i < upper.size() && upper[i].x == x) t = upper[i++].value;
      while (j < lower.size() && lower[j].x == x) b = lower[j++].value;
      // The cell from the last pixel of the previous run to the first of this one.
      if (t0 != 0 || b0 != 0 || t != 0 || b != 0) add(x - 1, x, t0, t, b0, b);
      const int next =
          std::min(i < upper.size() ? upper[i].x : INT32_MAX, j < lower.size() ? lower[j].x : INT32_MAX);
      if (next == INT32_MAX) break;
      if (next - 1 > x && (t != 0 || b != 0)) add(x, next - 1, t, t, b, b);
      x = next;
    }
    // A quad continues the one above it with the same columns when coverage runs on linearly
    // down both its sides; only quads without centres inside them (one column wide, or the same
    // coverage across) qualify, so that every centre stays on a side.
    size_t k = 0;
    for (const Quad& q : row) {
      while (k < open.size() && quads[open[k]].x0 < q.x0) ++k;
      if (k < open.size()) {
        Quad& above = quads[open[k]];
        const bool flat = q.t0 == q.t1 && q.b0 == q.b1 && above.t0 == above.t1 && above.b0 == above.b1;
        const double at = double(above.y1 - above.y0) / (q.y1 - above.y0);
        if (above.x0 == q.x0 && above.x1 == q.x1 && (q.x1 - q.x0 == 1 || flat) && above.b0 == q.t0 &&
            above.b1 == q.t1 && linear(above.t0, q.t0, q.b0, at) && linear(above.t1, q.t1, q.b1, at)) {
          above.y1 = q.y1, above.b0 = q.b0, above.b1 = q.b1;
          nextOpen.push_back(open[k]);
          continue;
        }
      }
      nextOpen.push_back(quads.size());
      quads.push_back(q);
    }
    open.swap(nextOpen);
  }
  auto emit = [&](int x, int y, float coverage) {
    out->push_back(static_cast<float>(x + 0.5));
    out->push_back(static_cast<float>(y + 0.5));
    out->push_back(coverage);
  };
  // Two triangles a quad, split along the diagonal whose ends differ least.
  for (const Quad& q : quads) {
    if (std::fabs(q.t0 - q.b1) <= std::fabs(q.t1 - q.b0)) {
      emit(q.x0, q.y0, q.t0), emit(q.x1, q.y0, q.t1), emit(q.x1, q.y1, q.b1);
      emit(q.x0, q.y0, q.t0), emit(q.x1, q.y1, q.b1), emit(q.x0, q.y1, q.b0);
    } else {
      emit(q.x0, q.y0, q.t0), emit(q.x1, q.y0, q.t1), emit(q.x0, q.y1, q.b0);
      emit(q.x1, q.y0, q.t1), emit(q.x1, q.y1, q.b1), emit(q.x0, q.y1, q.b0);
    }
  }
  return true;
}

// Half-pixel fringes outside every edge, fading from one half on the edge to zero, for outlines
// too long for the coverage mesh; the interior triangles give full coverage inside.
void fringes(const std::vector<Poly>& polys, std::vector<float>* vertices) {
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
  // Pixel coverage is exact only as far as the flattened outline follows the curves: flatten
  // finer than the plain triangles need.
  std::vector<Poly> polys;
  if (!clippedPolys(path, clipBounds, std::min(tolerance, kCoverageTolerance), &polys)) return 0;
  const size_t before = vertices->size();
  if (!coverageMesh(polys, vertices)) {
    vertices->resize(before);
    trapezoids(polys, vertices, true);
    fringes(polys, vertices);
  }
  return static_cast<int>((vertices->size() - before) / 3);
}

}  // namespace pathgeom
