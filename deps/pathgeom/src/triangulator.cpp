#include "pathgeom/triangulator.h"

#include <algorithm>
#include <array>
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
  size_t id;           // the edge's place among all the polygons' edges, in order
  double xAt(double y) const { return top.x + (bottom.x - top.x) * ((y - top.y) / (bottom.y - top.y)); }
};

// Fills the even-odd interior of non-overlapping polygons with trapezoids, each as two triangles.
// corners, when given, receives per edge (all the polygons' edges in order) the trapezoid corners
// placed on it.
void trapezoids(const std::vector<Poly>& polys, std::vector<float>* out, bool withCoverage,
                std::vector<std::vector<DPoint>>* corners = nullptr) {
  std::vector<SweepEdge> edges;
  std::vector<double> ys;
  size_t id = 0;
  for (const auto& p : polys) {
    for (size_t i = 0; i < p.pts.size(); ++i, ++id) {
      DPoint a = p.pts[i], b = p.pts[(i + 1) % p.pts.size()];
      ys.push_back(a.y);
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      edges.push_back({a, b, id});
    }
  }
  if (corners) corners->assign(id, {});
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
      if (corners) {
        (*corners)[l->id].push_back({lx0, y0}), (*corners)[l->id].push_back({lx1, y1});
        (*corners)[r->id].push_back({rx0, y0}), (*corners)[r->id].push_back({rx1, y1});
      }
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

// The exact coverage of every pixel the outline touches, row by row, as steps of constant
// coverage; rowMin receives the first row. False when the outline crosses too many pixels.
bool coverageSteps(const std::vector<Poly>& polys, int* rowMin,
                   std::vector<std::vector<CoverageStep>>* steps) {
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
  steps->clear();
  *rowMin = 0;
  if (!(bottom > top)) return true;
  // Pixel indices must stay well within int.
  constexpr double kLimit = 1 << 30;
  if (!(top > -kLimit && bottom < kLimit && left > -kLimit && right < kLimit)) return false;
  if (!(crossed <= kMaxCoverageCells)) return false;
  *rowMin = static_cast<int>(std::floor(top));
  const int rowCount = static_cast<int>(std::ceil(bottom)) - *rowMin;
  if (rowCount <= 0) return true;
  std::vector<std::vector<CoverageEvent>> events(static_cast<size_t>(rowCount));
  for (const auto& p : polys) {
    const size_t n = p.pts.size();
    for (size_t i = 0; i < n; ++i) accumulateSegment(p.pts[i], p.pts[(i + 1) % n], *rowMin, &events);
  }
  // Each row as steps of constant coverage, starting and ending at zero.
  steps->resize(static_cast<size_t>(rowCount));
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
        (*steps)[r].push_back({x, value});
        current = value;
      }
    }
    row = {};
  }
  return true;
}

// Triangles whose vertices sit on pixel centres and carry the exact share of the pixel the fill
// covers, so that sampling at a pixel centre yields the pixel's area coverage. Between centres
// the coverage is interpolated; runs of pixels of equal coverage in two neighbouring rows merge
// into one quad.
void coverageMesh(int rowMin, const std::vector<std::vector<CoverageStep>>& steps, std::vector<float>* out) {
  const int rowCount = static_cast<int>(steps.size());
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
}

// The exact coverage of the pixels around an outline, from its coverage steps, with a margin of
// empty pixels on every side.
struct CoverageGrid {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<float> values;
  float at(int x, int y) const {
    x -= left, y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return values[static_cast<size_t>(y) * width + x];
  }
};

// Grids above this many pixels are not worth the memory; such outlines keep the coverage mesh.
constexpr int64_t kMaxGridPixels = int64_t{1} << 22;
constexpr int kGridMargin = 8;

bool coverageGrid(int rowMin, const std::vector<std::vector<CoverageStep>>& steps, CoverageGrid* grid) {
  int lo = INT32_MAX, hi = INT32_MIN;
  for (const auto& row : steps) {
    if (row.empty()) continue;
    lo = std::min(lo, row.front().x);
    hi = std::max(hi, row.back().x);
  }
  if (lo > hi) return false;
  grid->left = lo - kGridMargin;
  grid->top = rowMin - kGridMargin;
  grid->width = hi - lo + 2 * kGridMargin;
  grid->height = static_cast<int>(steps.size()) + 2 * kGridMargin;
  if (int64_t{grid->width} * grid->height > kMaxGridPixels) return false;
  grid->values.assign(static_cast<size_t>(grid->width) * grid->height, 0);
  for (size_t r = 0; r < steps.size(); ++r) {
    float* line = &grid->values[(r + kGridMargin) * grid->width];
    const auto& row = steps[r];
    for (size_t i = 0; i + 1 < row.size(); ++i)
      std::fill(line + (row[i].x - grid->left), line + (row[i + 1].x - grid->left), row[i].value);
  }
  return true;
}

struct CoveragePoint {
  DPoint p;
  double coverage;
};
using ConvexPiece = std::vector<CoveragePoint>;

// The part of a convex piece on one side of the line x = value (axis 0) or y = value (axis 1):
// below it when keepBelow, else above. Coverage runs linearly along the cut edges.
ConvexPiece clipPiece(const ConvexPiece& piece, int axis, double value, bool keepBelow) {
  ConvexPiece out;
  const size_t n = piece.size();
  auto side = [&](const CoveragePoint& c) {
    const double v = axis == 0 ? c.p.x : c.p.y;
    return keepBelow ? value - v : v - value;
  };
  for (size_t i = 0; i < n; ++i) {
    const CoveragePoint& a = piece[i];
    const CoveragePoint& b = piece[(i + 1) % n];
    const double sa = side(a), sb = side(b);
    if (sa >= 0) out.push_back(a);
    if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
      const double t = sa / (sa - sb);
      CoveragePoint c{a.p + (b.p - a.p) * t, a.coverage + (b.coverage - a.coverage) * t};
      if (axis == 0)
        c.p.x = value;
      else
        c.p.y = value;
      out.push_back(c);
    }
  }
  if (out.size() < 3) out.clear();
  return out;
}

// Pixel-aligned boxes (edges on lines through pixel centres) where the exact mesh takes over.
struct Box {
  double left, top, right, bottom;
};

// Emits the triangle minus the boxes, as fans of the convex pieces left.
void emitOutsideBoxes(const CoveragePoint (&tri)[3], const std::vector<Box>& boxes, std::vector<float>* out) {
  std::vector<ConvexPiece> pieces{ConvexPiece(tri, tri + 3)}, next;
  for (const Box& box : boxes) {
    next.clear();
    for (auto& piece : pieces) {
      double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
      for (const auto& c : piece) {
        l = std::min(l, c.p.x), r = std::max(r, c.p.x);
        t = std::min(t, c.p.y), b = std::max(b, c.p.y);
      }
      if (r <= box.left || l >= box.right || b <= box.top || t >= box.bottom) {
        next.push_back(std::move(piece));
        continue;
      }
      ConvexPiece part = clipPiece(piece, 0, box.left, true);
      if (!part.empty()) next.push_back(std::move(part));
      part = clipPiece(piece, 0, box.right, false);
      if (!part.empty()) next.push_back(std::move(part));
      ConvexPiece middle = clipPiece(clipPiece(piece, 0, box.left, false), 0, box.right, true);
      if (middle.empty()) continue;
      part = clipPiece(middle, 1, box.top, true);
      if (!part.empty()) next.push_back(std::move(part));
      part = clipPiece(middle, 1, box.bottom, false);
      if (!part.empty()) next.push_back(std::move(part));
    }
    pieces.swap(next);
  }
  auto emit = [&](const CoveragePoint& c) {
    out->push_back(static_cast<float>(c.p.x));
    out->push_back(static_cast<float>(c.p.y));
    out->push_back(static_cast<float>(c.coverage));
  };
  for (const auto& piece : pieces) {
    for (size_t i = 1; i + 1 < piece.size(); ++i) emit(piece[0]), emit(piece[i]), emit(piece[i + 1]);
  }
}

// Coverage the triangles give at each pixel centre, sampled as a GPU does: each centre belongs to
// one triangle (the top-left rule on shared edges), coverage interpolated. False when two
// triangles with coverage share a centre, or when a centre lies off the grid.
bool sampleTriangles(const std::vector<float>& v, size_t from, const CoverageGrid& grid,
                     std::vector<float>* sampled) {
  sampled->assign(grid.values.size(), 0);
  std::vector<uint8_t> owned(grid.values.size(), 0);
  for (size_t t = from; t + 9 <= v.size(); t += 9) {
    double xs[3] = {v[t], v[t + 3], v[t + 6]}, ys[3] = {v[t + 1], v[t + 4], v[t + 7]},
           cs[3] = {v[t + 2], v[t + 5], v[t + 8]};
    double area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(xs[1], xs[2]), std::swap(ys[1], ys[2]), std::swap(cs[1], cs[2]);
      area = -area;
    }
    const int x0 = static_cast<int>(std::floor(std::min({xs[0], xs[1], xs[2]}) - 0.5));
    const int x1 = static_cast<int>(std::ceil(std::max({xs[0], xs[1], xs[2]}) - 0.5));
    const int y0 = static_cast<int>(std::floor(std::min({ys[0], ys[1], ys[2]}) - 0.5));
    const int y1 = static_cast<int>(std::ceil(std::max({ys[0], ys[1], ys[2]}) - 0.5));
    const bool flat = cs[0] == cs[1] && cs[1] == cs[2];
    // Per corner, the opposite edge and the corner's coverage over the doubled area.
    double dxs[3], dys[3], weights[3];
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      dxs[i] = xs[k] - xs[j], dys[i] = ys[k] - ys[j];
      weights[i] = cs[i] / area;
    }
    for (int y = y0; y <= y1; ++y) {
      // Only the centres near the row's crossing of the triangle need the full test.
      const double py = y + 0.5;
      double spanLeft = INFINITY, spanRight = -INFINITY;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double top = std::min(ys[i], ys[j]), bottom = std::max(ys[i], ys[j]);
        if (py < top || py > bottom) continue;
        const double x = ys[i] == ys[j] ? xs[i] : xs[i] + (xs[j] - xs[i]) * ((py - ys[i]) / (ys[j] - ys[i]));
        spanLeft = std::min({spanLeft, x, ys[i] == ys[j] ? xs[j] : x});
        spanRight = std::max({spanRight, x, ys[i] == ys[j] ? xs[j] : x});
      }
      if (spanLeft > spanRight) continue;
      const int from = std::max(x0, static_cast<int>(std::floor(spanLeft - 0.5)) - 1);
      const int to = std::min(x1, static_cast<int>(std::ceil(spanRight - 0.5)) + 1);
      // The centre's coverage, and whether it belongs to the triangle.
      auto sample = [&](int x, double* coverage) {
        const double px = x + 0.5;
        *coverage = 0;
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3;
          const double e = dxs[i] * (py - ys[j]) - dys[i] * (px - xs[j]);
          if (!(e > 0 || (e == 0 && ((dys[i] == 0 && dxs[i] > 0) || dys[i] < 0)))) return false;
          *coverage += e * weights[i];
        }
        return true;
      };
      // The centres a convex triangle owns in a row run unbroken: find the run's ends.
      double coverage = 0;
      int first = from;
      while (first <= to && !sample(first, &coverage)) ++first;
      int last = to;
      while (last > first && !sample(last, &coverage)) --last;
      for (int x = first; x <= last; ++x) {
        if (!flat)
          sample(x, &coverage);
        else
          coverage = cs[0];
        const int gx = x - grid.left, gy = y - grid.top;
        if (gx < 0 || gy < 0 || gx >= grid.width || gy >= grid.height) {
          if (coverage > 0.5 / 255) return false;
          continue;
        }
        const size_t index = static_cast<size_t>(gy) * grid.width + gx;
        if (owned[index] && (coverage > 0.5 / 255 || (*sampled)[index] > 0.5 / 255)) return false;
        owned[index] = 1;
        (*sampled)[index] = static_cast<float>(coverage);
      }
    }
  }
  return true;
}

// The coverage ramp straddling an edge: four lines parallel to the edge, at distances outer and
// inner on either side, carry coverage 0 and level outside, 1 - level and 1 inside, and coverage
// runs linearly in between. The exact share of a pixel an edge covers is a smooth function of
// the centre's distance to the edge that depends on the edge's angle: linear across one pixel
// along the axes, curving more towards the diagonals. Fitted to it, these three linear pieces
// stay within about four 8-bit levels at every angle, and are exact along the axes.
struct Ramp {
  double outer, inner, level;
};

Ramp rampOf(DPoint direction) {
  // The smaller of the direction's components: 0 along an axis, 0.71 on a diagonal.
  const double m = std::min(std::fabs(direction.x), std::fabs(direction.y));
  return {0.5 + 0.14 * m, 0.5 - 0.32 * m, 0.25 * m};
}

// Corners turning more than this (the cosine between the edge directions) get exact coverage
// around them.
constexpr double kSmoothTurnCos = 0.985;
// Largest tolerated difference from the exact coverage at any pixel centre.
constexpr double kRampTolerance = 8.0 / 255;

// Outlines with more points than this are split into trapezoids instead of ears.
constexpr size_t kMaxEarClipPoints = 4096;
// Points looked at in the search for ears, at most.
constexpr size_t kEarClipWork = size_t{1} << 25;

// Triangles (x, y, coverage 1) covering a simple polygon, all with corners on its points, so that
// neighbours meeting its edges meet them without cracks. False for polygons that cross
// themselves, or with too many points.
bool earClip(const std::vector<DPoint>& pts, std::vector<float>* out) {
  const size_t n = pts.size();
  if (n < 3 || n > kMaxEarClipPoints) return false;
  double twiceArea = 0;
  for (size_t i = 0; i < n; ++i) twiceArea += cross(pts[i], pts[(i + 1) % n]);
  if (!(twiceArea != 0)) return false;
  const double sign = twiceArea > 0 ? 1 : -1;
  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
  auto turn = [&](size_t i) { return sign * cross(pts[i] - pts[prev[i]], pts[next[i]] - pts[i]); };
  std::vector<uint8_t> convex(n);
  for (size_t i = 0; i < n; ++i) convex[i] = turn(i) > 0;
  auto emit = [&](DPoint p) {
    out->push_back(static_cast<float>(p.x));
    out->push_back(static_cast<float>(p.y));
    out->push_back(1);
  };
  // Whether p lies in the triangle abc (of the polygon's orientation), edges included.
  auto inside = [&](DPoint p, DPoint a, DPoint b, DPoint c) {
    return sign * cross(b - a, p - a) >= 0 && sign * cross(c - b, p - b) >= 0 &&
           sign * cross(a - c, p - c) >= 0;
  };
  size_t remaining = n, i = 0, tried = 0;
  // Outlines that make the search for ears long go to trapezoids instead.
  size_t budget = kEarClipWork;
  while (remaining > 3) {
    if (tried > remaining) return false;
    const size_t a = prev[i], c = next[i];
    bool ear = convex[i] != 0;
    for (size_t k = next[c]; ear && k != a; k = next[k]) {
      if (--budget == 0) return false;
      if (convex[k] || pts[k] == pts[a] || pts[k] == pts[i] || pts[k] == pts[c]) continue;
      ear = !inside(pts[k], pts[a], pts[i], pts[c]);
    }
    // A point in line with its neighbours, running straight on, goes without a triangle.
    const bool straight = turn(i) == 0 && dot(pts[i] - pts[a], pts[c] - pts[i]) > 0;
    if (!ear && !straight) {
      i = c;
      ++tried;
      continue;
    }
    if (ear) emit(pts[a]), emit(pts[i]), emit(pts[c]);
    next[a] = c, prev[c] = a;
    --remaining;
    convex[a] = turn(a) > 0;
    convex[c] = turn(c) > 0;
    // Cut every other ear on the way round rather than fanning from one point: triangles stay
    // small along the outline and no point gathers a fan of slivers.
    i = next[c];
    tried = 0;
  }
  emit(pts[prev[i]]), emit(pts[i]), emit(pts[next[i]]);
  return true;
}

// Anti-aliased triangles for outlines running smoothly: the interior (the outline moved half a
// pixel inwards) at full coverage, a one-pixel coverage ramp straddling every edge, and the
// exact coverage mesh in pixel-aligned boxes around sharp corners. Checked against the exact
// coverage of every pixel; false (nothing written) when any pixel strays, as at slivers and parts
// thinner than about two pixels, which keep the exact mesh.
bool rampMesh(const std::vector<Poly>& polys, const CoverageGrid& grid, std::vector<float>* out) {
  const size_t before = out->size();
  std::vector<Poly> inner;
  // Per edge, the ends of the four lines of its ramp, outside in.
  std::vector<CoveragePoint> ramps;
  std::vector<Box> boxes;
  for (const auto& poly : polys) {
    // Drop repeated points: every edge needs a direction.
    std::vector<DPoint> v;
    for (const DPoint& p : poly.pts)
      if (v.empty() || p != v.back()) v.push_back(p);
    while (v.size() > 1 && v.front() == v.back()) v.pop_back();
    const size_t n = v.size();
    if (n < 3) continue;
    std::vector<DPoint> dirs(n);
    for (size_t i = 0; i < n; ++i) {
      const DPoint d = v[(i + 1) % n] - v[i];
      dirs[i] = d * (1 / d.length());
    }
    std::vector<Ramp> edgeRamps(n);
    for (size_t i = 0; i < n; ++i) edgeRamps[i] = rampOf(dirs[i]);
    // Per vertex and line of the ramps (outside in), where the lines of its two edges meet.
    std::vector<std::array<DPoint, 4>> joins(n);
    for (size_t i = 0; i < n; ++i) {
      const size_t h = (i + n - 1) % n;
      const DPoint d0 = dirs[h], d1 = dirs[i];
      // Outward normals: the interior lies to the right (y down).
      const DPoint n0(d0.y, -d0.x), n1(d1.y, -d1.x);
      const double turn = dot(d0, d1);
      if (turn < -0.98) return false;
      const Ramp& r0 = edgeRamps[h];
      const Ramp& r1 = edgeRamps[i];
      const double o0[4] = {r0.outer, r0.inner, -r0.inner, -r0.outer};
      const double o1[4] = {r1.outer, r1.inner, -r1.inner, -r1.outer};
      const double det = cross(n0, n1);
      double reach = 0;
      for (int k = 0; k < 4; ++k) {
        // The point at distance o0 from the first edge's line and o1 from the second's.
        DPoint offset = std::fabs(det) < 1e-9 ? (n0 + n1) * ((o0[k] + o1[k]) / (2 * (1 + turn)))
                                              : DPoint((o0[k] * n1.y - o1[k] * n0.y) / det,
                                                       (n0.x * o1[k] - n1.x * o0[k]) / det);
        joins[i][k] = v[i] + offset;
        reach = std::max(reach, offset.length());
      }
      if (turn < kSmoothTurnCos) {
        // Pixel centres within the joins' reach and a pixel beyond see the corner.
        reach += 1.5;
        boxes.push_back({std::floor(v[i].x - reach - 0.5) + 0.5, std::floor(v[i].y - reach - 0.5) + 0.5,
                         std::ceil(v[i].x + reach - 0.5) + 0.5, std::ceil(v[i].y + reach - 0.5) + 0.5});
      }
    }
    Poly in;
    for (size_t i = 0; i < n; ++i) in.pts.push_back(joins[i][3]);
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      const double level = edgeRamps[i].level;
      const double levels[4] = {0, level, 1 - level, 1};
      for (int k = 0; k < 4; ++k) {
        ramps.push_back({joins[i][k], levels[k]});
        ramps.push_back({joins[j][k], levels[k]});
      }
    }
    inner.push_back(std::move(in));
  }
  // Corner boxes too many to pay off: the exact mesh is as small.
  if (boxes.size() > 256) return false;
  std::vector<float> interior;
  std::vector<std::vector<DPoint>> corners;
  if (inner.size() == 1 && earClip(inner[0].pts, &interior)) {
    corners.assign(inner[0].pts.size(), {});
  } else {
    interior.clear();
    trapezoids(inner, &interior, true, &corners);
  }
  for (size_t t = 0; t + 9 <= interior.size(); t += 9) {
    const CoveragePoint tri[3] = {{{interior[t], interior[t + 1]}, 1},
                                  {{interior[t + 3], interior[t + 4]}, 1},
                                  {{interior[t + 6], interior[t + 7]}, 1}};
    emitOutsideBoxes(tri, boxes, out);
  }
  for (size_t e = 0; e < corners.size(); ++e) {
    const CoveragePoint* r = &ramps[e * 8];
    for (int k = 0; k < 2; ++k) {
      const CoveragePoint first[3] = {r[2 * k], r[2 * k + 1], r[2 * k + 3]};
      const CoveragePoint second[3] = {r[2 * k], r[2 * k + 3], r[2 * k + 2]};
      emitOutsideBoxes(first, boxes, out);
      emitOutsideBoxes(second, boxes, out);
    }
    // The innermost quad meets the interior's trapezoids at their corners along the edge: a fan
    // through the same points leaves no cracks between them.
    const CoveragePoint a = r[4], b = r[5];
    std::vector<CoveragePoint> side{r[7]};
    auto& along = corners[e];
    const DPoint from = r[7].p, to = r[6].p;
    const DPoint d = from - to;
    std::sort(along.begin(), along.end(),
              [&](const DPoint& l, const DPoint& m) { return dot(l - to, d) > dot(m - to, d); });
    for (const DPoint& p : along) {
      const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
      const CoveragePoint& last = side.back();
      if (px == static_cast<float>(last.p.x) && py == static_cast<float>(last.p.y)) continue;
      if (px == static_cast<float>(to.x) && py == static_cast<float>(to.y)) continue;
      side.push_back({p, 1});
    }
    side.push_back(r[6]);
    // side runs from the inner end at the edge's end back to its start; fan from a.
    const CoveragePoint head[3] = {a, b, side[0]};
    emitOutsideBoxes(head, boxes, out);
    for (size_t k = 0; k + 1 < side.size(); ++k) {
      const CoveragePoint tri[3] = {a, side[k], side[k + 1]};
      emitOutsideBoxes(tri, boxes, out);
    }
  }
  // The exact mesh inside the boxes, one cell between four pixel centres at a time.
  std::vector<uint8_t> done(grid.values.size(), 0);
  auto emit = [&](int x, int y) {
    out->push_back(static_cast<float>(x + 0.5));
    out->push_back(static_cast<float>(y + 0.5));
    out->push_back(grid.at(x, y));
  };
  for (const Box& box : boxes) {
    const int x0 = static_cast<int>(box.left - 0.5), x1 = static_cast<int>(box.right - 0.5);
    const int y0 = static_cast<int>(box.top - 0.5), y1 = static_cast<int>(box.bottom - 0.5);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const int gx = x - grid.left, gy = y - grid.top;
        if (gx < 0 || gy < 0 || gx + 1 >= grid.width || gy + 1 >= grid.height) {
          out->resize(before);
          return false;
        }
        uint8_t& cell = done[static_cast<size_t>(gy) * grid.width + gx];
        if (cell) continue;
        cell = 1;
        const float t0 = grid.at(x, y), t1 = grid.at(x + 1, y), b0 = grid.at(x, y + 1),
                    b1 = grid.at(x + 1, y + 1);
        if (t0 == 0 && t1 == 0 && b0 == 0 && b1 == 0) continue;
        if (std::fabs(t0 - b1) <= std::fabs(t1 - b0)) {
          emit(x, y), emit(x + 1, y), emit(x + 1, y + 1);
          emit(x, y), emit(x + 1, y + 1), emit(x, y + 1);
        } else {
          emit(x, y), emit(x + 1, y), emit(x, y + 1);
          emit(x + 1, y), emit(x + 1, y + 1), emit(x, y + 1);
        }
      }
    }
  }
  std::vector<float> sampled;
  bool ok = sampleTriangles(*out, before, grid, &sampled);
  for (size_t i = 0; ok && i < sampled.size(); ++i)
    ok = std::fabs(sampled[i] - grid.values[i]) <= kRampTolerance;
  if (!ok) out->resize(before);
  return ok;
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
  int rowMin = 0;
  std::vector<std::vector<CoverageStep>> steps;
  if (!coverageSteps(polys, &rowMin, &steps)) {
    trapezoids(polys, vertices, true);
    fringes(polys, vertices);
    return static_cast<int>((vertices->size() - before) / 3);
  }
  // The ramps where they hold, else the exact mesh.
  CoverageGrid grid;
  if (!coverageGrid(rowMin, steps, &grid) || !rampMesh(polys, grid, vertices))
    coverageMesh(rowMin, steps, vertices);
  return static_cast<int>((vertices->size() - before) / 3);
}

}  // namespace pathgeom
