#include "pathgeom/path_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "pathgeom/curves.h"

// Boolean operations on paths.
//
// Both operands are flattened into polygons (curves within a tolerance), every crossing between
// edges is found and the edges are split there, with all vertices snapped to a fine grid so that
// equal points are exactly equal. Each resulting edge learns the winding number of both operands
// on its two sides from a ray cast; an edge is kept when the operation's result differs across
// it. The kept edges, oriented with the result on one side, are linked into contours. Runs of
// edges that come from one source curve are turned back into that curve (chopped between the run's
// parameters), so curved inputs give curved outputs.

namespace pathgeom {
namespace {

// ---- source curves

struct SourceCurve {
  Verb type;
  Point pts[4];
  float weight;
};

struct Edge {
  DPoint a, b;
  int operand;        // 0 or 1
  int curve;          // index into the source curves, -1 for a straight source segment
  double t0, t1;      // curve parameters at a and b
  bool fresh = true;  // made by the last round of splitting (pairs of settled edges are not retested)
};

constexpr int kMaxSegmentsPerCurve = 256;

int segmentsForQuad(const Point p[3], double tol) {
  double dx = p[0].x - 2.0 * p[1].x + p[2].x, dy = p[0].y - 2.0 * p[1].y + p[2].y;
  double dd = std::sqrt(dx * dx + dy * dy);
  double n = std::ceil(std::sqrt(dd / (4 * tol)));
  return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

int segmentsForCubic(const Point p[4], double tol) {
  double d1x = p[0].x - 2.0 * p[1].x + p[2].x, d1y = p[0].y - 2.0 * p[1].y + p[2].y;
  double d2x = p[1].x - 2.0 * p[2].x + p[3].x, d2y = p[1].y - 2.0 * p[2].y + p[3].y;
  double dd = std::max(std::sqrt(d1x * d1x + d1y * d1y), std::sqrt(d2x * d2x + d2y * d2y));
  double n = std::ceil(std::sqrt(0.75 * dd / tol));
  return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

DPoint evalCurve(const SourceCurve& c, double t) {
  float tf = static_cast<float>(t);
  if (t <= 0) return DPoint(c.pts[0]);
  switch (c.type) {
    case Verb::Quad:
      if (t >= 1) return DPoint(c.pts[2]);
      return DPoint(evalQuadAt(c.pts, tf));
    case Verb::Conic:
      if (t >= 1) return DPoint(c.pts[2]);
      return DPoint(Conic(c.pts, c.weight).evalAt(tf));
    case Verb::Cubic:
      if (t >= 1) return DPoint(c.pts[3]);
      return DPoint(evalCubicAt(c.pts, tf));
    default:
      return DPoint(c.pts[t >= 1 ? 1 : 0]);
  }
}

class Flattener {
 public:
  Flattener(double tol, std::vector<SourceCurve>* curves, std::vector<Edge>* edges)
      : tol_(tol), curves_(curves), edges_(edges) {}

  void add(const Path& path, int operand) {
    // Every contour is closed for filling.
    PathIter iter(path, true);
    Point pts[4];
    for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
      switch (v) {
        case Verb::Line:
          addEdge(DPoint(pts[0]), DPoint(pts[1]), operand, -1, 0, 1);
          break;
        case Verb::Quad:
        case Verb::Cubic: {
          SourceCurve c{v, {pts[0], pts[1], pts[2], pts[3]}, 1};
          int n = v == Verb::Quad ? segmentsForQuad(pts, tol_) : segmentsForCubic(pts, tol_);
          int id = static_cast<int>(curves_->size());
          curves_->push_back(c);
          DPoint prev = DPoint(pts[0]);
          double prevT = 0;
          for (int i = 1; i <= n; ++i) {
            double t = double(i) / n;
            DPoint p = evalCurve(c, t);
            addEdge(prev, p, operand, id, prevT, t);
            prev = p;
            prevT = t;
          }
          break;
        }
        case Verb::Conic: {
          // The conic's own power-of-two split decides the pieces (it copes with extreme
          // weights); each piece is sampled on the conic at its exact parameters.
          SourceCurve c{v, {pts[0], pts[1], pts[2], pts[3]}, iter.conicWeight()};
          Conic conic(pts, c.weight);
          int pow2 = conic.computeQuadPOW2(static_cast<float>(tol_));
          std::vector<Point> quads(1 + 2 * (1 << pow2));
          int quadCount = conic.chopIntoQuadsPOW2(quads.data(), pow2);
          int id = static_cast<int>(curves_->size());
          curves_->push_back(c);
          DPoint prev = DPoint(pts[0]);
          double prevT = 0;
          // The whole conic gets no more segments than any other curve.
          const int perQuadLimit = std::max(1, kMaxSegmentsPerCurve / quadCount);
          for (int q = 0; q < quadCount; ++q) {
            int n = std::min(segmentsForQuad(&quads[2 * q], tol_), perQuadLimit);
            for (int i = 1; i <= n; ++i) {
              double t = (q + double(i) / n) / quadCount;
              DPoint p = evalCurve(c, t);
              addEdge(prev, p, operand, id, prevT, t);
              prev = p;
              prevT = t;
            }
          }
          break;
        }
        default:
          break;
      }
    }
  }

 private:
  void addEdge(DPoint a, DPoint b, int operand, int curve, double t0, double t1) {
    edges_->push_back({a, b, operand, curve, t0, t1, true});
  }

  double tol_;
  std::vector<SourceCurve>* curves_;
  std::vector<Edge>* edges_;
};

// ---- snapping and splitting

struct Grid {
  double step = 1;
  double inv = 1;
  double snap(double v) const { return std::nearbyint(v * inv) * step; }
  DPoint snap(DPoint p) const { return {snap(p.x), snap(p.y)}; }
};

struct SplitPoint {
  uint32_t edge;
  double s;  // position along the edge, 0 to 1
  DPoint p;
};

template <typename AddSplit>
void intersectPair(const Edge& A, const Edge& B, uint32_t i, uint32_t j, const Grid& grid,
                   AddSplit& addSplit) {
  DPoint r = A.b - A.a, s = B.b - B.a;
  DPoint qp = B.a - A.a;
  double denom = cross(r, s);
  double rr = dot(r, r), ss = dot(s, s);
  if (rr == 0 || ss == 0) return;
  // Collinearity measured against the lengths, so the test scales with the input.
  double scale = std::sqrt(rr * ss);
  if (std::fabs(denom) <= 1e-12 * scale) {
    // Parallel: only collinear overlaps matter. Split each at the other's ends.
    double dist = std::fabs(cross(qp, r)) / std::sqrt(rr);
    if (dist > grid.step) return;
    addSplit(i, B.a);
    addSplit(i, B.b);
    addSplit(j, A.a);
    addSplit(j, A.b);
    return;
  }
  double t = cross(qp, s) / denom;
  double u = cross(qp, r) / denom;
  const double eps = 1e-12;
  if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) return;
  DPoint p = grid.snap(A.a + r * std::clamp(t, 0.0, 1.0));
  // Ends that touch the other edge split it at the end point itself.
  if (t <= eps)
    p = A.a;
  else if (t >= 1 - eps)
    p = A.b;
  else if (u <= eps)
    p = B.a;
  else if (u >= 1 - eps)
    p = B.b;
  addSplit(i, p);
  addSplit(j, p);
}

// Intersects every pair of edges whose boxes overlap; collects the points where each must be split.
// Returns 1 when a split inside an edge was found, 0 when none, -1 when the work budget ran out
// (pathological input: thousands of edges piled on one another).
int findSplits(const std::vector<Edge>& edges, const Grid& grid, std::vector<SplitPoint>* splits) {
  const size_t n = edges.size();
  splits->clear();
  if (n == 0) return 0;
  // Uniform grid over the edges' bounds; a pair is tested in the cell holding the top-left corner
  // of the overlap of their boxes, so it is tested once.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Edge& e : edges) {
    minX = std::min({minX, e.a.x, e.b.x});
    minY = std::min({minY, e.a.y, e.b.y});
    maxX = std::max({maxX, e.a.x, e.b.x});
    maxY = std::max({maxY, e.a.y, e.b.y});
  }
  const int cells = static_cast<int>(std::clamp(std::sqrt(double(n)) * 0.5, 1.0, 512.0));
  const double cw = std::max((maxX - minX) / cells, 1e-300), ch = std::max((maxY - minY) / cells, 1e-300);
  auto cellX = [&](double x) { return std::clamp(static_cast<int>((x - minX) / cw), 0, cells - 1); };
  auto cellY = [&](double y) { return std::clamp(static_cast<int>((y - minY) / ch), 0, cells - 1); };
  // Bins as one flat array: count, then fill (edges in index order within a bin).
  const size_t binCount = size_t(cells) * cells;
  std::vector<uint32_t> binStart(binCount + 1, 0);
  auto forCells = [&](const Edge& e, auto&& fn) {
    int x0 = cellX(std::min(e.a.x, e.b.x)), x1 = cellX(std::max(e.a.x, e.b.x));
    int y0 = cellY(std::min(e.a.y, e.b.y)), y1 = cellY(std::max(e.a.y, e.b.y));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) fn(size_t(y) * cells + x);
  };
  for (size_t i = 0; i < n; ++i) forCells(edges[i], [&](size_t b) { ++binStart[b + 1]; });
  for (size_t b = 0; b < binCount; ++b) binStart[b + 1] += binStart[b];
  std::vector<uint32_t> binItems(binStart[binCount]);
  std::vector<uint32_t> fill(binStart.begin(), binStart.end() - 1);
  for (size_t i = 0; i < n; ++i)
    forCells(edges[i], [&](size_t b) { binItems[fill[b]++] = static_cast<uint32_t>(i); });
  bool any = false;
  auto addSplit = [&](uint32_t e, DPoint p) {
    const Edge& E = edges[e];
    if (p == E.a || p == E.b) return;
    DPoint d = E.b - E.a;
    double len2 = dot(d, d);
    double s = len2 > 0 ? dot(p - E.a, d) / len2 : 0;
    if (!(s > 0 && s < 1)) return;
    splits->push_back({e, s, p});
    any = true;
  };
  constexpr uint64_t kMaxPairTests = 20'000'000;
  uint64_t tests = 0;
  for (int cy = 0; cy < cells; ++cy) {
    for (int cx = 0; cx < cells; ++cx) {
      const size_t binIndex = size_t(cy) * cells + cx;
      const uint32_t* bin = binItems.data() + binStart[binIndex];
      const size_t binSize = binStart[binIndex + 1] - binStart[binIndex];
      // Only pairs with a newly split edge can cross anew.
      if (std::none_of(bin, bin + binSize, [&](uint32_t k) { return edges[k].fresh; })) continue;
      for (size_t bi = 0; bi < binSize; ++bi) {
        const uint32_t i = bin[bi];
        const Edge& A = edges[i];
        const double aMinX = std::min(A.a.x, A.b.x), aMaxX = std::max(A.a.x, A.b.x);
        const double aMinY = std::min(A.a.y, A.b.y), aMaxY = std::max(A.a.y, A.b.y);
        for (size_t bj = bi + 1; bj < binSize; ++bj) {
          if (++tests > kMaxPairTests) return -1;
          const uint32_t j = bin[bj];
          const Edge& B = edges[j];
          if (!A.fresh && !B.fresh) continue;
          const double bMinX = std::min(B.a.x, B.b.x), bMaxX = std::max(B.a.x, B.b.x);
          const double bMinY = std::min(B.a.y, B.b.y), bMaxY = std::max(B.a.y, B.b.y);
          if (bMaxX < aMinX || bMinX > aMaxX || bMaxY < aMinY || bMinY > aMaxY) continue;
          if (cellX(std::max(aMinX, bMinX)) != cx || cellY(std::max(aMinY, bMinY)) != cy) continue;
          intersectPair(A, B, i, j, grid, addSplit);
        }
      }
    }
  }
  return any ? 1 : 0;
}

std::vector<Edge> applySplits(const std::vector<Edge>& edges, std::vector<SplitPoint>& splits) {
  std::sort(splits.begin(), splits.end(), [](const SplitPoint& l, const SplitPoint& r) {
    return l.edge != r.edge ? l.edge < r.edge : l.s < r.s;
  });
  std::vector<Edge> out;
  out.reserve(edges.size() + splits.size());
  size_t k = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& E = edges[i];
    if (k == splits.size() || splits[k].edge != i) {
      out.push_back(E);
      out.back().fresh = false;
      continue;
    }
    DPoint prev = E.a;
    double prevT = E.t0;
    for (; k < splits.size() && splits[k].edge == i; ++k) {
      const SplitPoint& sp = splits[k];
      if (sp.p == prev) continue;
      double t = E.t0 + (E.t1 - E.t0) * sp.s;
      out.push_back({prev, sp.p, E.operand, E.curve, prevT, t, true});
      prev = sp.p;
      prevT = t;
    }
    if (prev != E.b) out.push_back({prev, E.b, E.operand, E.curve, prevT, E.t1, true});
  }
  return out;
}

// ---- unique edges with winding contributions

struct PointHash {
  size_t operator()(const DPoint& p) const {
    uint64_t a, b;
    std::memcpy(&a, &p.x, 8);
    std::memcpy(&b, &p.y, 8);
    return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

struct UEdge {
  int u, v;     // vertex ids, u < v
  int wind[2];  // summed direction of the operand edges (u->v counts +1)
  int curve;
  double tu, tv;  // curve parameters at u and v
  bool keep = false;
  bool reversed = false;  // output direction is v -> u
  bool used = false;
};

bool fillOf(int w, FillType ft) {
  bool in = isEvenOdd(ft) ? (w & 1) != 0 : w != 0;
  return in != isInverse(ft);
}

bool combine(bool a, bool b, PathOp op) {
  switch (op) {
    case PathOp::Difference:
      return a && !b;
    case PathOp::Intersect:
      return a && b;
    case PathOp::Union:
      return a || b;
    case PathOp::XOR:
      return a != b;
    case PathOp::ReverseDifference:
      return b && !a;
  }
  return false;
}

// Winding numbers of both operands on the "before" side of every edge: the smaller-x side of a
// sloped edge, the smaller-y side of a horizontal one. A sweep from top to bottom keeps the sloped
// edges ordered by x (no two cross inside a slab, and no vertex lies inside an edge once every
// crossing is split), so the winding left of an edge is the sum over the edges before it.
// A horizontal ray toward -x counts an edge running toward +y as +1.
void sideWindings(const std::vector<UEdge>& edges, const std::vector<DPoint>& pts,
                  std::vector<std::array<int, 2>>* out) {
  out->assign(edges.size(), {0, 0});
  struct SweepEdge {
    double topY, bottomY, topX, slope;  // x = topX + (y - topY) * slope
    int w[2];                           // signed contributions
    uint32_t id;
    double xAt(double y) const { return topX + (y - topY) * slope; }
  };
  std::vector<SweepEdge> sloped;
  std::vector<uint32_t> horizontals;
  std::vector<double> ys;
  for (size_t i = 0; i < edges.size(); ++i) {
    const UEdge& e = edges[i];
    if (e.wind[0] == 0 && e.wind[1] == 0) continue;
    DPoint a = pts[e.u], b = pts[e.v];
    ys.push_back(a.y);
    ys.push_back(b.y);
    if (a.y == b.y) {
      horizontals.push_back(static_cast<uint32_t>(i));
      continue;
    }
    int sign = b.y > a.y ? 1 : -1;
    DPoint top = a.y < b.y ? a : b, bottom = a.y < b.y ? b : a;
    sloped.push_back({top.y,
                      bottom.y,
                      top.x,
                      (bottom.x - top.x) / (bottom.y - top.y),
                      {sign * e.wind[0], sign * e.wind[1]},
                      static_cast<uint32_t>(i)});
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(sloped.begin(), sloped.end(),
            [](const SweepEdge& l, const SweepEdge& r) { return l.topY < r.topY; });
  std::sort(horizontals.begin(), horizontals.end(),
            [&](uint32_t l, uint32_t r) { return pts[edges[l].u].y < pts[edges[r].u].y; });

  std::vector<const SweepEdge*> active;
  size_t nextSloped = 0, nextHorizontal = 0;
  std::vector<int> prefix0, prefix1;
  for (size_t level = 0; level < ys.size(); ++level) {
    const double y = ys[level];
    // Horizontal edges at this level look at the slab above, whose edges all reach y.
    if (nextHorizontal < horizontals.size() && pts[edges[horizontals[nextHorizontal]].u].y == y) {
      prefix0.assign(active.size() + 1, 0);
      prefix1.assign(active.size() + 1, 0);
      for (size_t k = 0; k < active.size(); ++k) {
        prefix0[k + 1] = prefix0[k] + active[k]->w[0];
        prefix1[k + 1] = prefix1[k] + active[k]->w[1];
      }
      while (nextHorizontal < horizontals.size() && pts[edges[horizontals[nextHorizontal]].u].y == y) {
        const UEdge& h = edges[horizontals[nextHorizontal]];
        double xm = (pts[h.u].x + pts[h.v].x) * 0.5;
        // Edges of the slab above ordered by x at y (ties only at shared end points).
        size_t lo = 0, hi = active.size();
        while (lo < hi) {
          size_t mid = (lo + hi) / 2;
          if (active[mid]->xAt(y) < xm)
            lo = mid + 1;
          else
            hi = mid;
        }
        (*out)[horizontals[nextHorizontal]] = {prefix0[lo], prefix1[lo]};
        ++nextHorizontal;
      }
    }
    if (level + 1 == ys.size()) break;
    const double ym = (y + ys[level + 1]) * 0.5;
    active.erase(
        std::remove_if(active.begin(), active.end(), [&](const SweepEdge* e) { return e->bottomY <= y; }),
        active.end());
    size_t firstNew = SIZE_MAX;
    while (nextSloped < sloped.size() && sloped[nextSloped].topY == y) {
      const SweepEdge* e = &sloped[nextSloped++];
      double x = e->xAt(ym);
      auto pos = std::lower_bound(active.begin(), active.end(), x,
                                  [&](const SweepEdge* a, double v) { return a->xAt(ym) < v; });
      size_t idx = static_cast<size_t>(pos - active.begin());
      active.insert(pos, e);
      firstNew = std::min(firstNew, idx);
    }
    if (firstNew == SIZE_MAX) continue;
    // Winding left of each newly started edge: the sum of the edges before it.
    int w0 = 0, w1 = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const SweepEdge* e = active[k];
      if (k >= firstNew && e->topY == y) (*out)[e->id] = {w0, w1};
      w0 += e->w[0];
      w1 += e->w[1];
    }
  }
}

// ---- rebuilding output

class OutputBuilder {
 public:
  OutputBuilder(const std::vector<SourceCurve>& curves, Path* out) : curves_(curves), out_(out) {}

  // One closed loop of vertices with, per edge, its curve and parameters.
  struct LoopEdge {
    DPoint a, b;
    int curve;
    double ta, tb;
  };

  void addLoop(std::vector<LoopEdge>& loop) {
    if (loop.size() < 2) return;
    // Start at a boundary between runs so no curve run wraps around the start.
    // Prefer a real corner, not a point inside a straight run.
    size_t start = 0;
    bool found = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (size_t i = 0; i < loop.size(); ++i) {
        const LoopEdge& prev = loop[(i + loop.size() - 1) % loop.size()];
        if (continues(prev, loop[i])) continue;
        if (pass == 0 && prev.curve < 0 && loop[i].curve < 0 &&
            cross(prev.b - prev.a, loop[i].b - loop[i].a) == 0 &&
            dot(prev.b - prev.a, loop[i].b - loop[i].a) > 0) {
          continue;
        }
        start = i;
        found = true;
        break;
      }
    }
    std::rotate(loop.begin(), loop.begin() + start, loop.end());
    out_->moveTo(loop[0].a.toPoint());
    size_t i = 0;
    while (i < loop.size()) {
      size_t j = i + 1;
      if (loop[i].curve >= 0) {
        while (j < loop.size() && continues(loop[j - 1], loop[j])) ++j;
      }
      if (loop[i].curve >= 0) {
        emitCurve(loop[i].curve, loop[i].ta, loop[j - 1].tb, loop[i].a, loop[j - 1].b);
      } else {
        // A straight edge continued by a collinear straight edge needs no vertex between.
        const LoopEdge& e = loop[i];
        const LoopEdge& next = loop[(i + 1) % loop.size()];
        bool collinear = next.curve < 0 && i + 1 < loop.size() && cross(e.b - e.a, next.b - next.a) == 0 &&
                         dot(e.b - e.a, next.b - next.a) > 0;
        // The close draws the last straight edge back to the start.
        bool closing = i + 1 == loop.size() && e.b == loop[0].a;
        if (!collinear && !closing) lineTo(e.b);
      }
      i = j;
    }
    out_->close();
  }

 private:
  static bool continues(const LoopEdge& a, const LoopEdge& b) {
    if (a.curve < 0 || a.curve != b.curve || a.tb != b.ta) return false;
    // The parameter must keep running the same way.
    return (a.tb - a.ta) * (b.tb - b.ta) > 0;
  }

  void lineTo(DPoint p) { out_->lineTo(p.toPoint()); }

  // The piece of a source curve between two parameters, with its ends moved onto the loop's
  // vertices (they differ by at most the flattening tolerance).
  void emitCurve(int id, double t0, double t1, DPoint a, DPoint b) {
    const SourceCurve& c = curves_[id];
    bool rev = t1 < t0;
    float lo = static_cast<float>(std::min(t0, t1)), hi = static_cast<float>(std::max(t0, t1));
    Point pa = a.toPoint(), pb = b.toPoint();
    switch (c.type) {
      case Verb::Quad: {
        Point q[3];
        subQuad(c.pts, lo, hi, q);
        if (rev) std::swap(q[0], q[2]);
        out_->quadTo(q[1] + ((pa - q[0]) + (pb - q[2])) * 0.5f, pb);
        break;
      }
      case Verb::Conic: {
        Conic k;
        Conic(c.pts, c.weight).chopAt(lo, hi, &k);
        if (!areFinite(k.pts, 3) || !std::isfinite(k.w)) {
          out_->lineTo(pb);
          break;
        }
        if (rev) std::swap(k.pts[0], k.pts[2]);
        out_->conicTo(k.pts[1] + ((pa - k.pts[0]) + (pb - k.pts[2])) * 0.5f, pb, k.w);
        break;
      }
      case Verb::Cubic: {
        Point q[4];
        subCubic(c.pts, lo, hi, q);
        if (rev) {
          std::swap(q[0], q[3]);
          std::swap(q[1], q[2]);
        }
        out_->cubicTo(q[1] + (pa - q[0]), q[2] + (pb - q[3]), pb);
        break;
      }
      default:
        out_->lineTo(pb);
        break;
    }
  }

  static void subQuad(const Point src[3], float t0, float t1, Point dst[3]) {
    Point tmp[5], tmp2[5];
    const Point* base = src;
    if (t0 > 0) {
      chopQuadAt(src, tmp, t0);
      base = tmp + 2;
      t1 = (t1 - t0) / (1 - t0);
    }
    if (t1 < 1) {
      chopQuadAt(base, tmp2, t1);
      std::copy(tmp2, tmp2 + 3, dst);
    } else {
      std::copy(base, base + 3, dst);
    }
  }

  static void subCubic(const Point src[4], float t0, float t1, Point dst[4]) {
    Point tmp[7], tmp2[7];
    const Point* base = src;
    if (t0 > 0) {
      chopCubicAt(src, tmp, t0);
      base = tmp + 3;
      t1 = (t1 - t0) / (1 - t0);
    }
    if (t1 < 1) {
      chopCubicAt(base, tmp2, t1);
      std::copy(tmp2, tmp2 + 4, dst);
    } else {
      std::copy(base, base + 4, dst);
    }
  }

  const std::vector<SourceCurve>& curves_;
  Path* out_;
};

bool gOutInverse(PathOp op, bool oneInverse, bool twoInverse) {
  return combine(oneInverse, twoInverse, op);
}

bool runOp(const Path& one, const Path& two, PathOp op, Path* result) {
  if (!one.isFinite() || !two.isFinite()) return false;
  const bool outInverse = gOutInverse(op, one.isInverseFillType(), two.isInverseFillType());

  // Two rectangles intersect into their common rectangle (a clockwise contour from the top-left
  // corner), or into nothing when they only touch.
  Rect rect1, rect2;
  if (op == PathOp::Intersect && !one.isInverseFillType() && !two.isInverseFillType() && one.isRect(&rect1) &&
      two.isRect(&rect2)) {
    Path out;
    out.setFillType(FillType::EvenOdd);
    if (rect1.intersect(rect2)) out.addRect(rect1);
    *result = std::move(out);
    return true;
  }

  // Tolerance and grid follow the size of the input.
  Rect b1 = one.getBounds(), b2 = two.getBounds();
  double maxAbs = 1;
  for (float v : {b1.left, b1.top, b1.right, b1.bottom, b2.left, b2.top, b2.right, b2.bottom})
    maxAbs = std::max(maxAbs, double(std::fabs(v)));
  if (maxAbs > 1e15) return false;
  double extent =
      std::max({double(b1.width()), double(b1.height()), double(b2.width()), double(b2.height()), 1e-6});
  const double tol = std::clamp(extent * 2e-4, 1e-4, 0.05);
  Grid grid;
  grid.step = std::ldexp(1.0, std::ilogb(maxAbs) - 36);
  grid.inv = 1 / grid.step;

  std::vector<SourceCurve> curves;
  std::vector<Edge> edges;
  Flattener flat(tol, &curves, &edges);
  flat.add(one, 0);
  flat.add(two, 1);
  for (auto& e : edges) {
    e.a = grid.snap(e.a);
    e.b = grid.snap(e.b);
  }
  edges.erase(std::remove_if(edges.begin(), edges.end(), [](const Edge& e) { return e.a == e.b; }),
              edges.end());
  constexpr size_t kMaxEdges = 400000;
  if (edges.size() > kMaxEdges) return false;

  std::vector<SplitPoint> splits;
  for (int round = 0; round < 6; ++round) {
    int found = findSplits(edges, grid, &splits);
    if (found < 0) return false;
    if (found == 0) break;
    edges = applySplits(edges, splits);
    if (edges.size() > kMaxEdges * 4) return false;
  }

  // Vertices and unique edges.
  std::unordered_map<DPoint, int, PointHash> ids;
  std::vector<DPoint> pts;
  auto idOf = [&](DPoint p) {
    auto [it, inserted] = ids.try_emplace(p, static_cast<int>(pts.size()));
    if (inserted) pts.push_back(p);
    return it->second;
  };
  std::unordered_map<uint64_t, size_t> edgeIds;
  std::vector<UEdge> uedges;
  for (const Edge& e : edges) {
    int a = idOf(e.a), b = idOf(e.b);
    if (a == b) continue;
    int u = std::min(a, b), v = std::max(a, b);
    uint64_t key = (uint64_t(uint32_t(u)) << 32) | uint32_t(v);
    auto [it, inserted] = edgeIds.try_emplace(key, uedges.size());
    if (inserted) {
      UEdge ue{u, v, {0, 0}, e.curve, a == u ? e.t0 : e.t1, a == u ? e.t1 : e.t0};
      uedges.push_back(ue);
    }
    UEdge& ue = uedges[it->second];
    ue.wind[e.operand] += (a == u) ? 1 : -1;
    // Overlapping pieces of two sources keep the first source's curve: both follow it.
  }

  std::vector<std::array<int, 2>> before;
  sideWindings(uedges, pts, &before);
  const FillType f1 = one.getFillType(), f2 = two.getFillType();
  size_t kept = 0;
  for (size_t i = 0; i < uedges.size(); ++i) {
    UEdge& e = uedges[i];
    if (e.wind[0] == 0 && e.wind[1] == 0) continue;
    DPoint a = pts[e.u], b = pts[e.v];
    const bool sloped =
        a.y != b.y;  // a sloped edge has sides left and right, a horizontal one above and below
    int w[2] = {before[i][0], before[i][1]};
    // Side 0: toward -x (or -y for a horizontal edge); side 1: across this edge.
    int s = sloped ? (b.y > a.y ? 1 : -1) : (b.x > a.x ? -1 : 1);
    int w1[2] = {w[0] + s * e.wind[0], w[1] + s * e.wind[1]};
    bool in0 = combine(fillOf(w[0], f1), fillOf(w[1], f2), op) != outInverse;
    bool in1 = combine(fillOf(w1[0], f1), fillOf(w1[1], f2), op) != outInverse;
    if (in0 == in1) continue;
    e.keep = true;
    ++kept;
    // Orient with the bounded region on the right-hand side (y down).
    if (sloped) {
      // in0 is the smaller-x side: walk downward (dy > 0) to have it on the right.
      bool wantDown = in0;
      e.reversed = (b.y > a.y) != wantDown;
    } else {
      // in0 is the side above (smaller y): walk toward -x to have it on the right.
      bool wantRight = !in0;
      e.reversed = (b.x > a.x) != wantRight;
    }
  }

  // Link into loops.
  std::vector<std::vector<uint32_t>> outgoing(pts.size());
  for (size_t i = 0; i < uedges.size(); ++i) {
    const UEdge& e = uedges[i];
    if (!e.keep) continue;
    outgoing[e.reversed ? e.v : e.u].push_back(static_cast<uint32_t>(i));
  }
  Path out;
  out.setFillType(outInverse ? FillType::InverseEvenOdd : FillType::EvenOdd);
  OutputBuilder builder(curves, &out);
  auto from = [&](const UEdge& e) { return e.reversed ? e.v : e.u; };
  auto to = [&](const UEdge& e) { return e.reversed ? e.u : e.v; };
  std::vector<OutputBuilder::LoopEdge> loop;
  for (size_t i = 0; i < uedges.size(); ++i) {
    if (!uedges[i].keep || uedges[i].used) continue;
    loop.clear();
    size_t cur = i;
    const int startV = from(uedges[i]);
    for (size_t guard = 0; guard <= kept; ++guard) {
      UEdge& e = uedges[cur];
      e.used = true;
      int f = from(e), t = to(e);
      double tf = e.reversed ? e.tv : e.tu, tt = e.reversed ? e.tu : e.tv;
      loop.push_back({pts[f], pts[t], e.curve, tf, tt});
      if (t == startV) break;
      // Next: the unused outgoing edge turning most to the right from the incoming direction.
      DPoint din = pts[t] - pts[f];
      double inAngle = std::atan2(din.y, din.x);
      size_t best = SIZE_MAX;
      double bestTurn = INFINITY;
      for (uint32_t cand : outgoing[t]) {
        if (uedges[cand].used) continue;
        DPoint d = pts[to(uedges[cand])] - pts[t];
        double turn = std::atan2(d.y, d.x) - inAngle;
        while (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
        while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
        // y down: a right turn is a positive angle.
        double score = -turn;
        if (score < bestTurn) {
          bestTurn = score;
          best = cand;
        }
      }
      if (best == SIZE_MAX) break;
      cur = best;
    }
    builder.addLoop(loop);
  }
  *result = std::move(out);
  return true;
}

}  // namespace

bool Op(const Path& one, const Path& two, PathOp op, Path* result) {
  if (!result) return false;
  // An empty operand that covers nothing leaves the other operand or nothing, simplified alone.
  // (An empty inverse operand covers everything and goes through the general case.)
  const bool oneNothing = one.isEmpty() && !one.isInverseFillType();
  const bool twoNothing = two.isEmpty() && !two.isInverseFillType();
  if ((oneNothing || twoNothing) && one.isFinite() && two.isFinite()) {
    Path work;
    switch (op) {
      case PathOp::Intersect:
        break;
      case PathOp::Union:
      case PathOp::XOR:
        work = oneNothing ? two : one;
        break;
      case PathOp::Difference:
        if (!oneNothing) work = one;
        break;
      case PathOp::ReverseDifference:
        if (!twoNothing) work = two;
        break;
    }
    if (work.isEmpty()) {
      // Nothing is left: an empty even-odd path (inverse only when the remaining operand was).
      Path out;
      out.setFillType(work.isInverseFillType() ? FillType::InverseEvenOdd : FillType::EvenOdd);
      *result = std::move(out);
      return true;
    }
    return Simplify(work, result);
  }
  Path tmp;
  if (!runOp(one, two, op, &tmp)) return false;
  *result = std::move(tmp);
  return true;
}

bool Simplify(const Path& path, Path* result) {
  if (!result) return false;
  // A convex path has no overlaps: it stays as it is, under the even-odd fill of the results.
  if (path.isFinite() && path.isConvex()) {
    if (result != &path) *result = path;
    result->setFillType(path.isInverseFillType() ? FillType::InverseEvenOdd : FillType::EvenOdd);
    return true;
  }
  // The union with an empty path resolves the path's own overlaps under its fill type.
  Path empty;
  Path tmp;
  if (!runOp(path, empty, PathOp::Union, &tmp)) return false;
  *result = std::move(tmp);
  return true;
}

void OpBuilder::add(const Path& path, PathOp op) {
  if (failed_) return;
  // The accumulation starts from an empty path, so a first operation other than union applies
  // against nothing (a first difference or intersection leaves nothing).
  started_ = true;
  Path r;
  if (!Op(acc_, path, op, &r)) {
    failed_ = true;
    return;
  }
  acc_ = std::move(r);
}

bool OpBuilder::resolve(Path* result) {
  if (!result || failed_) return false;
  if (!started_) {
    result->reset();
    return true;
  }
  *result = std::move(acc_);
  *this = OpBuilder();
  return true;
}

}  // namespace pathgeom
