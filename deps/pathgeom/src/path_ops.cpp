#include "pathgeom/path_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <set>
#include <span>
#include <vector>

#include "op_contours.h"
#include "pathgeom/curves.h"

// Boolean operations on paths.
//
// Both operands are flattened into polygons (curves within a tolerance relative to the operands'
// size) whose vertices are rounded onto an integer grid spanning the operands' bounds, so every
// orientation test below is exact. Edges are split where they cross, touch or overlap: a sweep in y
// over the edges' boxes, with the active edges binned by x, finds the pairs to test. A crossing
// rounded to the grid may make new crossings, so the pieces made by one round are tested again
// until none is left. The pieces then form a planar graph; a second sweep keeps the sloped edges
// ordered by x in a balanced tree and gives every edge both operands' winding numbers on its sides
// from its left neighbour. An edge is kept when the operation's result differs across it. The kept
// edges, oriented with the result on one side, are linked into contours. Runs of edges that come
// from one source curve are turned back into that curve (chopped between the run's parameters), so
// curved inputs give curved outputs.

namespace pathgeom {
namespace {

using I128 = __int128;

// ---- source curves

struct SourceCurve {
  Verb type;
  Point pts[4];
  float weight;
};

constexpr int kMaxSegmentsPerCurve = 256;
// Bounds on the work of one operation: flattened edges before and after splitting, rounds of
// splitting, and pair tests of the splitting sweeps (a few seconds at most). Beyond them the
// operation fails instead of running on.
constexpr size_t kMaxInputEdges = 3'000'000;
constexpr size_t kMaxEdges = 4'000'000;
constexpr int kMaxSplitRounds = 16;
constexpr uint64_t kMaxPairWork = 600'000'000;
// Grid coordinates span 0..2^40 over the larger side of the operands' bounds (products of three
// coordinate differences stay within 128 bits).
constexpr double kGridSpan = 1099511627776.0;

// ---- working storage
//
// The working arrays of an operation are kept per thread between operations, so repeated
// operations reuse their memory instead of faulting fresh pages in. Each use site has its own
// array (a slot number per element type). After an operation that left them holding more than
// kKeptScratchBytes they are released, unless that operation and the one before it were both
// large: a run of large operations reuses its memory (the pages stay mapped), and the first
// operation after the run that is not large releases it.
constexpr size_t kKeptScratchBytes = size_t(8) << 20;
// An operation with more edges than this after splitting is large.
constexpr size_t kLargeOpEdges = 40'000;

struct ScratchEntry {
  void* array;
  size_t (*bytes)(const void*);
  void (*release)(void*);
};

std::vector<ScratchEntry>& scratchEntries() {
  thread_local std::vector<ScratchEntry> entries;
  return entries;
}

template <typename T>
size_t bytesOf(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
template <typename T>
size_t bytesOf(const std::vector<std::vector<T>>& v) {
  size_t sum = v.capacity() * sizeof(std::vector<T>);
  for (const auto& inner : v) sum += inner.capacity() * sizeof(T);
  return sum;
}

template <typename T, int kSlot>
std::vector<T>& scratch() {
  thread_local std::vector<T> array;
  thread_local bool listed = false;
  if (!listed) {
    listed = true;
    scratchEntries().push_back({&array,
                                [](const void* a) { return bytesOf(*static_cast<const std::vector<T>*>(a)); },
                                [](void* a) { std::vector<T>().swap(*static_cast<std::vector<T>*>(a)); }});
  }
  return array;
}

// Whether the last operation on this thread was large, and whether the current one is.
struct ScratchUse {
  bool lastLarge = false;
  bool large = false;
};
ScratchUse& scratchUse() {
  thread_local ScratchUse use;
  return use;
}

// Whether the working arrays are kept beyond the current operation however large they are.
bool keepLargeScratch() {
  const ScratchUse& use = scratchUse();
  return use.large && use.lastLarge;
}

// Releases the working arrays when they have grown large (outside a run of large operations).
void trimScratch() {
  ScratchUse& use = scratchUse();
  const bool keep = keepLargeScratch();
  use.lastLarge = use.large;
  use.large = false;
  if (keep) return;
  size_t total = 0;
  for (const ScratchEntry& e : scratchEntries()) total += e.bytes(e.array);
  if (total <= kKeptScratchBytes) return;
  for (const ScratchEntry& e : scratchEntries()) e.release(e.array);
}

// Sorts items by key(item), a value below 2^48 (grid coordinates are below 2^41), keeping the
// order of equal keys: six passes of a byte through tmp, a pass skipped where all keys share its
// byte. Below kRadixMin items a comparison sort is cheaper and is used instead.
constexpr size_t kRadixMin = 16384;
template <typename T, typename Key>
void radixSort(std::vector<T>& items, std::vector<T>& tmp, Key key) {
  constexpr int kPasses = 6;
  uint32_t counts[kPasses][256] = {};
  for (const T& item : items) {
    const uint64_t k = key(item);
    for (int pass = 0; pass < kPasses; ++pass) ++counts[pass][(k >> (8 * pass)) & 255];
  }
  tmp.resize(items.size());
  for (int pass = 0; pass < kPasses; ++pass) {
    uint32_t* start = counts[pass];
    bool oneDigit = false;
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const uint32_t c = start[b];
      oneDigit |= c == items.size();
      start[b] = sum;
      sum += c;
    }
    if (oneDigit) continue;
    for (const T& item : items) tmp[start[(key(item) >> (8 * pass)) & 255]++] = item;
    items.swap(tmp);
  }
}

int segmentsForQuad(const Point p[3], double tol) {
  double dx = p[0].x - 2.0 * p[1].x + p[2].x, dy = p[0].y - 2.0 * p[1].y + p[2].y;
  double dd = std::sqrt(dx * dx + dy * dy);
  double n = std::ceil(std::sqrt(dd / (4 * tol)));
  return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

int segmentsForQuad(const DPoint p[3], double tol) {
  const DPoint d = p[0] - p[1] * 2 + p[2];
  double n = std::ceil(std::sqrt(d.length() / (4 * tol)));
  return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

int segmentsForCubic(const Point p[4], double tol) {
  double d1x = p[0].x - 2.0 * p[1].x + p[2].x, d1y = p[0].y - 2.0 * p[1].y + p[2].y;
  double d2x = p[1].x - 2.0 * p[2].x + p[3].x, d2y = p[1].y - 2.0 * p[2].y + p[3].y;
  double dd = std::max(std::sqrt(d1x * d1x + d1y * d1y), std::sqrt(d2x * d2x + d2y * d2y));
  double n = std::ceil(std::sqrt(0.75 * dd / tol));
  return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

// A conic's point at t, in double: extreme weights overflow the float form. Inlined into the
// flattening loop, where it runs once per edge.
[[gnu::always_inline]] inline DPoint evalConic(const SourceCurve& c, double t) {
  if (t <= 0) return DPoint(c.pts[0]);
  if (t >= 1) return DPoint(c.pts[2]);
  const double u = 1 - t, w = c.weight;
  const double b0 = u * u, b1 = 2 * t * u * w, b2 = t * t, den = b0 + b1 + b2;
  const DPoint p = (DPoint(c.pts[0]) * b0 + DPoint(c.pts[1]) * b1 + DPoint(c.pts[2]) * b2) * (1 / den);
  if (std::isfinite(p.x) && std::isfinite(p.y)) return p;
  return DPoint(c.pts[0]) * u + DPoint(c.pts[2]) * t;
}

DPoint evalCurve(const SourceCurve& c, double t) {
  float tf = static_cast<float>(t);
  if (t <= 0) return DPoint(c.pts[0]);
  switch (c.type) {
    case Verb::Quad:
      if (t >= 1) return DPoint(c.pts[2]);
      return DPoint(evalQuadAt(c.pts, tf));
    case Verb::Conic:
      return evalConic(c, t);
    case Verb::Cubic:
      if (t >= 1) return DPoint(c.pts[3]);
      return DPoint(evalCubicAt(c.pts, tf));
    default:
      return DPoint(c.pts[t >= 1 ? 1 : 0]);
  }
}

// ---- grid

struct IPoint {
  int64_t x = 0, y = 0;
  bool operator==(const IPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const IPoint& o) const { return !(*this == o); }
  // Sweep order: top to bottom, left to right.
  bool operator<(const IPoint& o) const { return y != o.y ? y < o.y : x < o.x; }
};

I128 orient(IPoint a, IPoint b, IPoint c) {
  return I128(b.x - a.x) * (c.y - a.y) - I128(b.y - a.y) * (c.x - a.x);
}

// orient(a, b, c) in double. Coordinates lie within 0..2^40, so the products stay below 2^81 and
// the value errs by less than kOrientError.
constexpr double kOrientError = 0x1p31;
double orientD(IPoint a, IPoint b, IPoint c) {
  return double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
}

// Sign of orient(a, b, c): in double when the value is far from the rounding error, exactly
// otherwise. It runs in the hottest loops, so it is always inlined.
[[gnu::always_inline]] inline int orientSign(IPoint a, IPoint b, IPoint c) {
  const double o = orientD(a, b, c);
  if (o > 0x1p33) return 1;
  if (o < -0x1p33) return -1;
  const I128 e = orient(a, b, c);
  return e > 0 ? 1 : e < 0 ? -1 : 0;
}

// Maps between path coordinates and the integer grid.
struct Grid {
  double originX = 0, originY = 0, scale = 1, inv = 1;
  // Points outside the operands' bounds (a curve evaluated a little off) are pulled onto them.
  IPoint toGrid(DPoint p) const {
    auto coord = [&](double v, double origin) {
      const double g = (v - origin) * scale;
      return g > 0 ? static_cast<int64_t>(std::min(g, kGridSpan) + 0.5) : int64_t(0);
    };
    return {coord(p.x, originX), coord(p.y, originY)};
  }
  DPoint fromGrid(IPoint p) const { return {originX + double(p.x) * inv, originY + double(p.y) * inv}; }
};

struct Seg {
  IPoint a, b;  // in the source direction
  // Vertex labels of a and b. Equal labels mean equal points; equal points may still have
  // different labels (they are merged when the graph is built).
  uint32_t va, vb;
  int32_t operand;
  int32_t curve;  // index into the source curves, -1 for a straight source segment
  double t0, t1;  // curve parameters at a and b
};

// Flattens both operands into grid edges. With no output vectors it only counts the edges, so the
// size of the work is known before any of it is stored.
class Flattener {
 public:
  Flattener(double tol, const Grid& grid, std::vector<SourceCurve>* curves, std::vector<Seg>* segs,
            std::vector<IPoint>* verts)
      : tol_(tol), grid_(grid), curves_(curves), segs_(segs), verts_(verts) {}

  size_t count() const { return count_; }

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
          if (!segs_) {
            count_ += n;
            break;
          }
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
          const int pow2 = conic.computeQuadPOW2(static_cast<float>(tol_));
          int quadCount = 1 << pow2;
          // The pieces' hulls, straight from the conic at the piece ends; the float split
          // (with its guards for extreme weights) only where that fails.
          if (!pieceHulls(c, quadCount)) {
            quads_.resize(1 + 2 * quadCount);
            quadCount = conic.chopIntoQuadsPOW2(quads_.data(), pow2);
            hulls_.resize(3 * quadCount);
            for (int q = 0; q < quadCount; ++q)
              for (int k = 0; k < 3; ++k) hulls_[3 * q + k] = DPoint(quads_[2 * q + k]);
          }
          int id = static_cast<int>(curves_ ? curves_->size() : 0);
          if (segs_) curves_->push_back(c);
          DPoint prev = DPoint(pts[0]);
          double prevT = 0;
          // The whole conic gets no more segments than any other curve.
          const int perQuadLimit = std::max(1, kMaxSegmentsPerCurve / quadCount);
          for (int q = 0; q < quadCount; ++q) {
            int n = std::min(segmentsForQuad(&hulls_[3 * q], tol_), perQuadLimit);
            if (!segs_) {
              count_ += n;
              continue;
            }
            for (int i = 1; i <= n; ++i) {
              double t = (q + double(i) / n) / quadCount;
              DPoint p = evalConic(c, t);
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
    if (!segs_) {
      ++count_;
      return;
    }
    // Edges come end to start: the start was rounded as the last edge's end.
    const IPoint ia = haveLast_ && a == lastEnd_ ? lastGridEnd_ : grid_.toGrid(a);
    const IPoint ib = grid_.toGrid(b);
    haveLast_ = true;
    lastEnd_ = b;
    lastGridEnd_ = ib;
    if (ia == ib) return;
    // An edge that starts where the last one ended shares its label.
    uint32_t va;
    if (!verts_->empty() && verts_->back() == ia) {
      va = static_cast<uint32_t>(verts_->size() - 1);
    } else {
      va = static_cast<uint32_t>(verts_->size());
      verts_->push_back(ia);
    }
    const uint32_t vb = static_cast<uint32_t>(verts_->size());
    verts_->push_back(ib);
    segs_->push_back(Seg{ia, ib, va, vb, operand, curve, t0, t1});
  }

  // The hulls of the conic's pieces as the conic's power-of-two split makes them (each piece is a
  // conic whose control points, weight left out, make the quadratic that stands for it), computed
  // in homogeneous coordinates without splitting the conic. Each split halves a piece in its own
  // parameter with equal end weights, which is the conic's parameter t with t / (1 - t) =
  // sqrt(za / zb) for the homogeneous weights za, zb at the piece's ends. False when the weight
  // is not positive, a point is not finite, or the split goes to its deepest level with halves
  // that are nearly lines (an extreme weight, which that split settles in two pieces).
  bool pieceHulls(const SourceCurve& c, int count) {
    hulls_.resize(3 * count);
    const double w = c.weight;
    if (!(w > 0) || count > (1 << kMaxConicToQuadPOW2)) return false;
    const double x0 = c.pts[0].x, y0 = c.pts[0].y, x2 = c.pts[2].x, y2 = c.pts[2].y;
    const double x1 = c.pts[1].x * w, y1 = c.pts[1].y * w;
    auto weightAt = [&](double t) { return (1 - t) * (1 - t) + 2 * t * (1 - t) * w + t * t; };
    // The blossom of the homogeneous curve at (a, b): its value at (t, t) is the point at t.
    auto blossom = [&](double a, double b) {
      const double u = (1 - a) * (1 - b), m = (1 - a) * b + a * (1 - b), v = a * b;
      const double z = u + m * w + v;
      return DPoint((u * x0 + m * x1 + v * x2) / z, (u * y0 + m * y1 + v * y2) / z);
    };
    double ts[(1 << kMaxConicToQuadPOW2) + 1];
    ts[0] = 0;
    ts[count] = 1;
    for (int span = count; span > 1; span /= 2) {
      for (int from = 0; from < count; from += span) {
        const double a = ts[from], b = ts[from + span];
        const double ra = std::sqrt(weightAt(a)), rb = std::sqrt(weightAt(b));
        ts[from + span / 2] = a + (b - a) * (ra / (ra + rb));
      }
    }
    if (count == (1 << kMaxConicToQuadPOW2)) {
      const double t = ts[count / 2], near = 2.0 / 4096;
      const DPoint left = blossom(0, t), mid = blossom(t, t), right = blossom(t, 1);
      if (std::fabs(left.x - mid.x) <= near && std::fabs(left.y - mid.y) <= near &&
          std::fabs(right.x - mid.x) <= near && std::fabs(right.y - mid.y) <= near)
        return false;
    }
    DPoint start = DPoint(c.pts[0]);
    for (int q = 0; q < count; ++q) {
      const DPoint end = q + 1 == count ? DPoint(c.pts[2]) : blossom(ts[q + 1], ts[q + 1]);
      const DPoint control = blossom(ts[q], ts[q + 1]);
      if (!std::isfinite(end.x) || !std::isfinite(end.y) || !std::isfinite(control.x) ||
          !std::isfinite(control.y))
        return false;
      hulls_[3 * q] = start;
      hulls_[3 * q + 1] = control;
      hulls_[3 * q + 2] = end;
      start = end;
    }
    return true;
  }

  double tol_;
  const Grid& grid_;
  std::vector<SourceCurve>* curves_;
  std::vector<Seg>* segs_;
  std::vector<IPoint>* verts_;
  std::vector<Point> quads_;
  std::vector<DPoint> hulls_;
  size_t count_ = 0;
  bool haveLast_ = false;
  DPoint lastEnd_;
  IPoint lastGridEnd_;
};

// ---- splitting

struct SplitPoint {
  uint32_t seg;
  uint32_t v;  // label of p
  IPoint p;
  double s;  // position along the edge, 0 to 1 (orders the splits of one edge)
};

// Rounds n / d to the nearest integer (d != 0).
int64_t roundDiv(I128 n, I128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  I128 q = n / d, r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) q += r < 0 ? -1 : 1;
  return static_cast<int64_t>(q);
}

class Splitter {
 public:
  Splitter(std::vector<Seg>* segs, std::vector<IPoint>* verts) : segs_(*segs), verts_(*verts) {}

  // Splits the edges where they cross, touch or overlap, for at most maxRounds rounds or until
  // none is left (true). False when the work bounds are reached, or when the edges still cross
  // after maxRounds > 1 rounds: rather than return edges that may cross, the operation fails.
  bool run(int maxRounds) {
    dirty_.assign(segs_.size(), 1);
    for (int round = 0; round < maxRounds; ++round) {
      if (!findSplits()) return false;
      if (splits_.empty()) return true;
      applySplits();
      if (segs_.size() > kMaxEdges) return false;
    }
    return maxRounds == 1;
  }

 private:
  struct Box {
    int64_t x0, y0, x1, y1;
  };

  // Splits edge s at p (labelled v) when p lies strictly between its ends. A crossing point has no
  // label yet (v == kNoLabel) and gets one the first time it is used.
  static constexpr uint32_t kNoLabel = UINT32_MAX;
  void addSplit(uint32_t s, IPoint p, uint32_t* v) {
    const Seg& e = segs_[s];
    if (p == e.a || p == e.b) return;
    const int64_t dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    // The position along the edge, in double when it is clearly inside or outside (both values
    // err by less than kOrientError), exactly otherwise.
    const double projD = double(p.x - e.a.x) * double(dx) + double(p.y - e.a.y) * double(dy);
    const double len2D = double(dx) * double(dx) + double(dy) * double(dy);
    double along;
    if (projD > kOrientError && projD < len2D - 2 * kOrientError) {
      along = projD / len2D;
    } else {
      if (projD < -kOrientError || projD > len2D + 2 * kOrientError) return;
      const I128 proj = I128(p.x - e.a.x) * dx + I128(p.y - e.a.y) * dy;
      const I128 len2 = I128(dx) * dx + I128(dy) * dy;
      if (proj <= 0 || proj >= len2) return;
      along = double(proj) / double(len2);
    }
    if (*v == kNoLabel) {
      *v = static_cast<uint32_t>(verts_.size());
      verts_.push_back(p);
    }
    splits_.push_back(SplitPoint{s, *v, p, along});
  }
  void addSplit(uint32_t s, IPoint p, uint32_t v) { addSplit(s, p, &v); }

  // Splits edge s at q when q lies within a grid step of its inside: the edge is bent through the
  // vertex instead of passing it closer than the grid can tell.
  bool snapThrough(uint32_t s, IPoint q, uint32_t v) {
    const Seg& e = segs_[s];
    if (q == e.a || q == e.b) return false;
    const int64_t dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double od = double(dx) * double(q.y - e.a.y) - double(dy) * double(q.x - e.a.x);
    const double len2d = double(dx) * double(dx) + double(dy) * double(dy);
    if (std::fabs(od) > std::sqrt(len2d) * (1 + 1e-9) + 0x1p32) return false;
    const I128 o = orient(e.a, e.b, q), len2 = I128(dx) * dx + I128(dy) * dy;
    if (o * o > len2) return false;
    const I128 proj = I128(q.x - e.a.x) * dx + I128(q.y - e.a.y) * dy;
    if (proj <= 0 || proj >= len2) return false;
    splits_.push_back(SplitPoint{s, v, q, double(proj) / double(len2)});
    return true;
  }

  // The crossing point of two edges that cross properly, rounded to the grid: in double when the
  // rounding is certain, exactly otherwise.
  static IPoint crossing(const Seg& A, const Seg& B) {
    // At A.a + q * (A.b - A.a) with q = n3 / (n3 - n4); n3 and n4 have opposite signs.
    const double bx = double(B.b.x - B.a.x), by = double(B.b.y - B.a.y);
    const double a0x = double(A.a.x - B.a.x), a0y = double(A.a.y - B.a.y);
    const double a1x = double(A.b.x - B.a.x), a1y = double(A.b.y - B.a.y);
    const double n3 = bx * a0y - by * a0x, n4 = bx * a1y - by * a1x;
    const double den = n3 - n4;
    if (den != 0) {
      const double q = n3 / den;
      // The differences are exact, so n3 and n4 err by less than 2^-52 of their products'
      // magnitudes (bounded below with a factor 2 to spare); q errs by less than twice their
      // errors over |den| (|q| <= 1) plus its own rounding, a position by that times the edge's
      // span plus the rounding of a coordinate below 2^41.
      const double n3Error = (std::fabs(bx * a0y) + std::fabs(by * a0x)) * 0x1p-51;
      const double n4Error = (std::fabs(bx * a1y) + std::fabs(by * a1x)) * 0x1p-51;
      const double qError = 2 * (n3Error + n4Error) / std::fabs(den) + 0x1p-50;
      const double dx = double(A.b.x - A.a.x), dy = double(A.b.y - A.a.y);
      const double x = double(A.a.x) + dx * q, y = double(A.a.y) + dy * q;
      const double ex = std::fabs(dx) * qError + 0x1p-10, ey = std::fabs(dy) * qError + 0x1p-10;
      const double fx = x - std::floor(x), fy = y - std::floor(y);
      if (ex < 0.25 && ey < 0.25 && std::fabs(fx - 0.5) > ex && std::fabs(fy - 0.5) > ey)
        return {static_cast<int64_t>(std::floor(x + 0.5)), static_cast<int64_t>(std::floor(y + 0.5))};
    }
    const I128 n3e = orient(B.a, B.b, A.a), dene = n3e - orient(B.a, B.b, A.b);
    return {A.a.x + roundDiv(I128(A.b.x - A.a.x) * n3e, dene),
            A.a.y + roundDiv(I128(A.b.y - A.a.y) * n3e, dene)};
  }

  void testPair(uint32_t i, uint32_t j) {
    const Seg& A = segs_[i];
    const Seg& B = segs_[j];
    // Nearly parallel edges (within about 1e-3 radians): an end of one within a grid step of the
    // other is where they meet. Their rounded crossings would otherwise make new crossings with
    // each other round after round.
    const double ax = double(A.b.x - A.a.x), ay = double(A.b.y - A.a.y);
    const double bx = double(B.b.x - B.a.x), by = double(B.b.y - B.a.y);
    const double cr = ax * by - ay * bx;
    if (cr * cr <= 1e-6 * (ax * ax + ay * ay) * (bx * bx + by * by)) {
      bool snapped = snapThrough(i, B.a, B.va);
      snapped |= snapThrough(i, B.b, B.vb);
      snapped |= snapThrough(j, A.a, A.va);
      snapped |= snapThrough(j, A.b, A.vb);
      if (snapped) return;
    }
    // Neighbours along a contour: they meet elsewhere only when collinear.
    if (A.a == B.a || A.b == B.b) {
      if (orientSign(A.a, A.b, A.a == B.a ? B.b : B.a) != 0) return;
    } else if (A.a == B.b || A.b == B.a) {
      if (orientSign(A.a, A.b, A.a == B.b ? B.a : B.b) != 0) return;
    }
    const int o1 = orientSign(A.a, A.b, B.a), o2 = orientSign(A.a, A.b, B.b);
    if (o1 == 0 && o2 == 0) {
      // Collinear: each is split at the other's ends that lie inside it.
      addSplit(i, B.a, B.va);
      addSplit(i, B.b, B.vb);
      addSplit(j, A.a, A.va);
      addSplit(j, A.b, A.vb);
      return;
    }
    if (o1 * o2 > 0) return;
    const int o3 = orientSign(B.a, B.b, A.a), o4 = orientSign(B.a, B.b, A.b);
    if (o3 * o4 > 0) return;
    if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0) {
      // An end of one lies on the line of the other: that end is the only common point.
      if (o1 == 0) addSplit(i, B.a, B.va);
      if (o2 == 0) addSplit(i, B.b, B.vb);
      if (o3 == 0) addSplit(j, A.a, A.va);
      if (o4 == 0) addSplit(j, A.b, A.vb);
      return;
    }
    // A proper crossing, rounded to the nearest grid point.
    const IPoint p = crossing(A, B);
    uint32_t v = kNoLabel;
    addSplit(i, p, &v);
    addSplit(j, p, &v);
  }

  // Tests every pair of edges with overlapping boxes of which one changed in the last round.
  // Edges enter a sweep in order of their top; the active ones are kept in bins by x, and a pair
  // is tested only in the bin of the left side of their common box, so once.
  bool findSplits() {
    splits_.clear();
    const size_t n = segs_.size();
    if (n == 0) return true;
    boxes_.resize(n);
    int64_t minX = INT64_MAX, maxX = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
      const Seg& s = segs_[i];
      boxes_[i] = {std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                   std::max(s.a.y, s.b.y)};
      minX = std::min(minX, boxes_[i].x0);
      maxX = std::max(maxX, boxes_[i].x1);
    }
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = {boxes_[i].y0, static_cast<uint32_t>(i)};
    if (n < kRadixMin) {
      std::sort(order_.begin(), order_.end(), [](const ByTop& l, const ByTop& r) { return l.y0 < r.y0; });
    } else {
      radixSort(order_, scratch<ByTop, 1>(), [](const ByTop& t) { return uint64_t(t.y0); });
    }
    // An edge is tested against the active edges of every bin it spans, about A * (s * B + 1) *
    // (s + 1 / B) entries for A active edges of mean width s (a fraction of the whole) in B bins:
    // least near B = 1 / s. Long edges want few bins, short ones many.
    double widthSum = 0;
    for (const Box& b : boxes_) widthSum += double(b.x1 - b.x0);
    const double meanSpan = widthSum / (double(n) * (double(maxX - minX) + 1));
    const double binLimit = std::clamp(std::sqrt(double(n)) * 2, 1.0, 4096.0);
    const int binCount = static_cast<int>(std::clamp(1 / std::max(meanSpan, 1e-9), 1.0, binLimit));
    const double binScale = double(binCount) / (double(maxX - minX) + 1);
    auto binOf = [&](int64_t x) {
      return std::min(binCount - 1, static_cast<int>(double(x - minX) * binScale));
    };
    bins_.resize(binCount);
    for (auto& b : bins_) b.clear();
    for (const ByTop& top : order_) {
      const uint32_t i = top.id;
      const Box bi = boxes_[i];
      const bool dirtyI = dirty_[i];
      const int b0 = binOf(bi.x0), b1 = binOf(bi.x1);
      const Active entry{bi, i, b0, dirtyI};
      for (int b = b0; b <= b1; ++b) {
        std::vector<Active>& list = bins_[b];
        work_ += list.size() + 1;
        for (size_t k = 0; k < list.size();) {
          const Active& aj = list[k];
          if (aj.box.y1 < bi.y0) {
            // Ended above this edge: gone from the sweep.
            list[k] = list.back();
            list.pop_back();
            continue;
          }
          ++k;
          if (!dirtyI && !aj.dirty) continue;
          if (aj.box.x1 < bi.x0 || aj.box.x0 > bi.x1) continue;
          // The left side of the common box lies in the later of the two first bins.
          if (b != b0 && b != aj.firstBin) continue;
          testPair(i, aj.id);
        }
        list.push_back(entry);
      }
      if (work_ > kMaxPairWork) return false;
    }
    return true;
  }

  // Replaces every split edge by its pieces; the pieces are the edges to test in the next round.
  void applySplits() {
    // Grouped by edge (a counting sort), then along it. Points a grid step apart may come in
    // either order when their positions round alike: the pieces still join up, and the winding
    // sweep checks what they make.
    {
      std::vector<uint32_t>& start = scratch<uint32_t, 0>();
      start.assign(segs_.size() + 1, 0);
      for (const SplitPoint& sp : splits_) ++start[sp.seg + 1];
      for (size_t i = 0; i < segs_.size(); ++i) start[i + 1] += start[i];
      std::vector<SplitPoint>& sorted = scratch<SplitPoint, 1>();
      sorted.resize(splits_.size());
      for (const SplitPoint& sp : splits_) sorted[start[sp.seg]++] = sp;
      splits_.swap(sorted);
    }
    for (size_t k = 0; k < splits_.size();) {
      size_t end = k + 1;
      while (end < splits_.size() && splits_[end].seg == splits_[k].seg) ++end;
      if (end - k > 1)
        std::sort(&splits_[k], &splits_[0] + end, [](const SplitPoint& l, const SplitPoint& r) {
          return l.s != r.s ? l.s < r.s : l.p < r.p;
        });
      k = end;
    }
    std::vector<Seg>& out = scratch<Seg, 1>();
    out.clear();
    out.reserve(segs_.size() + splits_.size());
    std::vector<uint8_t>& dirty = scratch<uint8_t, 1>();
    dirty.clear();
    dirty.reserve(out.capacity());
    size_t k = 0;
    for (size_t i = 0; i < segs_.size(); ++i) {
      const Seg& e = segs_[i];
      if (k == splits_.size() || splits_[k].seg != i) {
        out.push_back(e);
        dirty.push_back(0);
        continue;
      }
      IPoint prev = e.a;
      uint32_t prevV = e.va;
      double prevT = e.t0;
      for (; k < splits_.size() && splits_[k].seg == i; ++k) {
        const IPoint p = splits_[k].p;
        if (p == prev) continue;
        const double t = e.t0 + (e.t1 - e.t0) * splits_[k].s;
        out.push_back(Seg{prev, p, prevV, splits_[k].v, e.operand, e.curve, prevT, t});
        dirty.push_back(1);
        prev = p;
        prevV = splits_[k].v;
        prevT = t;
      }
      out.push_back(Seg{prev, e.b, prevV, e.vb, e.operand, e.curve, prevT, e.t1});
      dirty.push_back(1);
    }
    segs_.swap(out);
    dirty_.swap(dirty);
  }

  std::vector<Seg>& segs_;
  std::vector<IPoint>& verts_;
  std::vector<uint8_t>& dirty_ = scratch<uint8_t, 0>();
  std::vector<SplitPoint>& splits_ = scratch<SplitPoint, 0>();
  std::vector<Box>& boxes_ = scratch<Box, 0>();
  // An edge's top beside it, to sort by.
  struct ByTop {
    int64_t y0;
    uint32_t id;
  };
  std::vector<ByTop>& order_ = scratch<ByTop, 0>();
  // An active edge in a bin, with what the sweep tests kept beside it.
  struct Active {
    Box box;
    uint32_t id;
    int32_t firstBin;
    bool dirty;
  };
  std::vector<std::vector<Active>>& bins_ = scratch<std::vector<Active>, 0>();
  uint64_t work_ = 0;
};

// ---- the planar graph and its windings

struct UEdge {
  uint32_t u, v;    // vertex ids, u before v in sweep order (top to bottom, left to right)
  int32_t wind[2];  // summed direction of the operands' edges (u -> v counts +1)
  int32_t curve;
  double tu, tv;               // curve parameters at u and v
  int32_t before[2] = {0, 0};  // windings left of a sloped edge, above a horizontal one
  bool sloped = false;         // its ends differ in y
  bool keep = false;
  bool reversed = false;  // output direction is v -> u
  bool used = false;
};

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

// Edges with equal end points become one edge carrying both operands' windings; where two
// operands share an outline the first operand's curve is the one kept. Vertex ids follow the sweep
// order of the points and every edge runs from its smaller id; the edges come sorted by it.
void buildGraph(std::vector<Seg>& segs, const std::vector<IPoint>& verts, std::vector<IPoint>* pts,
                std::vector<UEdge>* edges) {
  const size_t n = segs.size();
  for (Seg& s : segs) {
    if (s.b < s.a) {
      std::swap(s.a, s.b);
      std::swap(s.va, s.vb);
      std::swap(s.t0, s.t1);
      s.operand ^= 2;  // runs against the sweep
    }
  }
  // The labels in sweep order of their points; equal points become one vertex.
  struct Ranked {
    IPoint p;
    uint32_t label;
  };
  std::vector<Ranked>& order = scratch<Ranked, 0>();
  order.resize(verts.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = {verts[k], static_cast<uint32_t>(k)};
  if (order.size() < kRadixMin) {
    std::sort(order.begin(), order.end(), [](const Ranked& l, const Ranked& r) { return l.p < r.p; });
  } else {
    // By y, then by x within each run of equal y (short but for points along a horizontal).
    radixSort(order, scratch<Ranked, 1>(), [](const Ranked& r) { return uint64_t(r.p.y); });
    for (size_t from = 0; from < order.size();) {
      size_t to = from + 1;
      while (to < order.size() && order[to].p.y == order[from].p.y) ++to;
      if (to - from > 1)
        std::sort(order.begin() + from, order.begin() + to,
                  [](const Ranked& l, const Ranked& r) { return l.p.x < r.p.x; });
      from = to;
    }
  }
  std::vector<uint32_t>& rank = scratch<uint32_t, 2>();
  rank.resize(verts.size());
  pts->clear();
  for (const Ranked& r : order) {
    if (pts->empty() || pts->back() != r.p) pts->push_back(r.p);
    rank[r.label] = static_cast<uint32_t>(pts->size() - 1);
  }
  std::vector<uint32_t>& ids = scratch<uint32_t, 3>();
  ids.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    ids[2 * i] = rank[segs[i].va];
    ids[2 * i + 1] = rank[segs[i].vb];
  }
  // Segments by their first vertex (a counting sort), then by their second within it.
  struct Key {
    uint64_t uv;
    uint32_t seg;
  };
  std::vector<uint32_t>& start = scratch<uint32_t, 4>();
  start.assign(pts->size() + 1, 0);
  for (size_t i = 0; i < n; ++i) ++start[ids[2 * i] + 1];
  for (size_t i = 0; i < pts->size(); ++i) start[i + 1] += start[i];
  std::vector<Key>& keys = scratch<Key, 0>();
  keys.resize(n);
  for (size_t i = 0; i < n; ++i)
    keys[start[ids[2 * i]]++] = {(uint64_t(ids[2 * i]) << 32) | ids[2 * i + 1], static_cast<uint32_t>(i)};
  // start[u] is now where u's group ends.
  for (size_t u = 0, from = 0; u < pts->size(); from = start[u++]) {
    if (start[u] - from < 2) continue;
    std::sort(&keys[from], &keys[0] + start[u],
              [](const Key& l, const Key& r) { return l.uv != r.uv ? l.uv < r.uv : l.seg < r.seg; });
  }
  edges->clear();
  edges->reserve(n);
  int lastOperand = 0;
  for (size_t k = 0; k < n; ++k) {
    // The segments are read in a scattered order: ask for them a little ahead.
    if (k + 8 < n) __builtin_prefetch(&segs[keys[k + 8].seg]);
    const Seg& s = segs[keys[k].seg];
    const int operand = s.operand & 1;
    const int sign = (s.operand & 2) ? -1 : 1;
    if (k > 0 && keys[k].uv == keys[k - 1].uv) {
      UEdge& e = edges->back();
      e.wind[operand] += sign;
      if (operand == 0 && lastOperand == 1) {
        e.curve = s.curve;
        e.tu = s.t0;
        e.tv = s.t1;
        lastOperand = 0;
      }
      continue;
    }
    UEdge& e = edges->emplace_back();
    e.u = static_cast<uint32_t>(keys[k].uv >> 32);
    e.v = static_cast<uint32_t>(keys[k].uv);
    e.wind[operand] = sign;
    e.wind[operand ^ 1] = 0;
    e.curve = s.curve;
    e.tu = s.t0;
    e.tv = s.t1;
    e.sloped = s.a.y != s.b.y;
    lastOperand = operand;
  }
}

// Windings of both operands left of every sloped edge and above every horizontal one. The sweep
// keeps the sloped edges that cross the current level ordered by x in a balanced tree: when no two
// cross and no vertex lies inside an edge, their order stays fixed while they are active, and the
// winding left of an edge follows from its left neighbour's. That condition is checked on the way:
// the first place where it fails in sweep order shows between two edges when they become
// neighbours in the tree (or at a horizontal edge), so testing each new pair of neighbours finds
// it. run() is false when it fails; the windings are then meaningless.
class WindingSweep {
 public:
  WindingSweep(const std::vector<IPoint>& pts, std::vector<UEdge>& edges)
      : pts_(pts), edges_(edges), active_(Less{this}, &pool_) {}

  bool run() {
    const size_t n = edges_.size();
    geom_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const IPoint t = pts_[edges_[i].u], b = pts_[edges_[i].v];
      geom_[i] = {t, b, t.y != b.y ? double(b.x - t.x) / double(b.y - t.y) : 0};
    }
    // Edges are sorted by u; list the sloped ones ending at each vertex.
    std::vector<uint32_t>& endStart = scratch<uint32_t, 5>();
    std::vector<uint32_t>& ends = scratch<uint32_t, 6>();
    endStart.assign(pts_.size() + 1, 0);
    for (const UEdge& e : edges_)
      if (sloped(e)) ++endStart[e.v + 1];
    for (size_t i = 0; i < pts_.size(); ++i) endStart[i + 1] += endStart[i];
    ends.resize(endStart.back());
    {
      std::vector<uint32_t>& fill = scratch<uint32_t, 7>();
      fill.assign(endStart.begin(), endStart.end() - 1);
      for (size_t i = 0; i < n; ++i)
        if (sloped(edges_[i])) ends[fill[edges_[i].v]++] = static_cast<uint32_t>(i);
    }
    where_.resize(n);
    std::vector<uint32_t>& starting = scratch<uint32_t, 8>();
    starting.clear();
    std::vector<uint8_t>& horizontalEnd = scratch<uint8_t, 2>();
    horizontalEnd.assign(pts_.size(), 0);
    size_t nextEdge = 0;
    for (size_t level = 0; level < pts_.size();) {
      const int64_t y = pts_[level].y;
      size_t levelEnd = level;
      while (levelEnd < pts_.size() && pts_[levelEnd].y == y) ++levelEnd;
      const size_t firstEdge = nextEdge;
      while (nextEdge < n && edges_[nextEdge].u < levelEnd) ++nextEdge;
      // Horizontal edges see the edges of the band above, all of which reach this level.
      for (size_t i = firstEdge; i < nextEdge; ++i) {
        UEdge& e = edges_[i];
        if (sloped(e)) continue;
        // No vertex between its ends.
        if (e.v != e.u + 1) return false;
        horizontalEnd[e.v] = 1;
        const IPoint a = pts_[e.u], b = pts_[e.v];
        auto it = active_.lower_bound(Key{a.x + b.x, y});
        // The neighbours on either side pass outside its ends, or through them as an end.
        if (it != active_.end()) {
          const int c = compareAt(it->id, Key{2 * b.x, y});
          if (c < 0 || (c == 0 && edges_[it->id].v != e.v)) return false;
        }
        if (it != active_.begin()) {
          const uint32_t left = std::prev(it)->id;
          const int c = compareAt(left, Key{2 * a.x, y});
          if (c > 0 || (c == 0 && edges_[left].v != e.u)) return false;
          setRightOf(&e, edges_[left]);
        }
      }
      // A vertex where as many sloped edges begin as end, and no horizontal one meets, hands the
      // ending edges' tree slots (side by side in the tree) to the beginning ones in their order:
      // the leftmost keeps the region on its left, and each next one is right of the one before.
      starting.clear();
      size_t i = firstEdge;
      for (size_t vtx = level; vtx < levelEnd; ++vtx) {
        const size_t from = i;
        while (i < nextEdge && edges_[i].u == vtx) ++i;
        const size_t endCount = endStart[vtx + 1] - endStart[vtx];
        if (endCount == 1 && i - from == 1 && !horizontalEnd[vtx] && sloped(edges_[from])) {
          // The common case: one edge ends and one begins (a vertex inside a contour).
          const auto it = where_[ends[endStart[vtx]]];
          const uint32_t now = static_cast<uint32_t>(from);
          UEdge& e = edges_[now];
          const UEdge& old = edges_[it->id];
          e.before[0] = old.before[0];
          e.before[1] = old.before[1];
          it->id = now;
          where_[now] = it;
          if (it != active_.begin() && meet(std::prev(it)->id, now)) return false;
          if (std::next(it) != active_.end() && meet(now, std::next(it)->id)) return false;
          continue;
        }
        if (endCount == 2 && i - from == 2 && !horizontalEnd[vtx] && sloped(edges_[from]) &&
            sloped(edges_[from + 1])) {
          // Two edges end and two begin (a crossing): the ending ones must be neighbours.
          auto left = where_[ends[endStart[vtx]]], right = where_[ends[endStart[vtx] + 1]];
          if (std::next(left) != right) {
            if (std::next(right) != left) return false;
            std::swap(left, right);
          }
          uint32_t first = static_cast<uint32_t>(from), second = first + 1;
          if (less(second, first)) std::swap(first, second);
          UEdge& e0 = edges_[first];
          UEdge& e1 = edges_[second];
          const UEdge& old = edges_[left->id];
          e0.before[0] = old.before[0];
          e0.before[1] = old.before[1];
          e1.before[0] = e0.before[0] + e0.wind[0];
          e1.before[1] = e0.before[1] + e0.wind[1];
          left->id = first;
          right->id = second;
          where_[first] = left;
          where_[second] = right;
          if (left != active_.begin() && meet(std::prev(left)->id, first)) return false;
          if (std::next(right) != active_.end() && meet(second, std::next(right)->id)) return false;
          if (meet(first, second)) return false;
          continue;
        }
        if (endCount > 0 && endCount == i - from && !horizontalEnd[vtx] &&
            std::all_of(edges_.begin() + from, edges_.begin() + i,
                        [&](const UEdge& e) { return sloped(e); })) {
          replaced_.clear();
          for (size_t k = from; k < i; ++k) replaced_.push_back(static_cast<uint32_t>(k));
          sortByPlace(&replaced_);
          auto it = where_[ends[endStart[vtx]]];
          // Several ending edges: the slots start at the leftmost of them.
          if (endCount > 1)
            while (it != active_.begin() && edges_[std::prev(it)->id].v == vtx) --it;
          const auto first = it;
          int32_t before0 = edges_[it->id].before[0], before1 = edges_[it->id].before[1];
          for (uint32_t now : replaced_) {
            if (it == active_.end() || edges_[it->id].v != vtx) return false;
            it->id = now;
            where_[now] = it;
            UEdge& e = edges_[now];
            e.before[0] = before0;
            e.before[1] = before1;
            before0 += e.wind[0];
            before1 += e.wind[1];
            ++it;
          }
          if (first != active_.begin() && meet(std::prev(first)->id, replaced_.front())) return false;
          if (it != active_.end() && meet(replaced_.back(), it->id)) return false;
          for (size_t k = 1; k < replaced_.size(); ++k)
            if (meet(replaced_[k - 1], replaced_[k])) return false;
          continue;
        }
        for (uint32_t k = endStart[vtx]; k < endStart[vtx + 1]; ++k) {
          auto next = active_.erase(where_[ends[k]]);
          if (next != active_.end() && next != active_.begin() && meet(std::prev(next)->id, next->id))
            return false;
        }
        for (size_t k = from; k < i; ++k)
          if (sloped(edges_[k])) starting.push_back(static_cast<uint32_t>(k));
      }
      sortByPlace(&starting);
      for (size_t n = 0; n < starting.size(); ++n) {
        const uint32_t k = starting[n];
        // Edges from one vertex go side by side, the first where the vertex lies among the active
        // edges (found by position, which is cheaper than by edge order).
        const IPoint top = geom_[k].t;
        const auto hint = n > 0 && geom_[starting[n - 1]].t == top
                              ? std::next(where_[starting[n - 1]])
                              : active_.lower_bound(Key{2 * top.x, top.y});
        const auto it = active_.emplace_hint(hint, Slot{k});
        where_[k] = it;
        if (std::next(it) != active_.end() && meet(k, std::next(it)->id)) return false;
        if (it != active_.begin()) {
          if (meet(std::prev(it)->id, k)) return false;
          setRightOf(&edges_[k], edges_[std::prev(it)->id]);
        }
      }
      level = levelEnd;
    }
    return true;
  }

 private:
  // A horizontal position at a level: x doubled, so a midpoint stays an integer.
  struct Key {
    int64_t x2, y;
  };

  // A tree entry. The edge in it may be replaced by one that keeps its place in the order.
  struct Slot {
    mutable uint32_t id;
  };

  struct Less {
    using is_transparent = void;
    const WindingSweep* s;
    bool operator()(const Slot& l, const Slot& r) const { return s->less(l.id, r.id); }
    bool operator()(const Slot& l, const Key& k) const { return s->compareAt(l.id, k) < 0; }
    bool operator()(const Key& k, const Slot& r) const { return s->compareAt(r.id, k) > 0; }
  };

  static bool sloped(const UEdge& e) { return e.sloped; }

  // Whether two sloped edges have a common point other than a shared end.
  [[gnu::always_inline]] bool meet(uint32_t l, uint32_t r) const {
    const IPoint a = geom_[l].t, b = geom_[l].b;
    const IPoint c = geom_[r].t, d = geom_[r].b;
    // Apart in x (usually so for neighbours on different contours).
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x)) return false;
    // A shared end: they meet elsewhere only by overlapping, when both leave it the same way.
    if (a == c) return orientSign(a, b, d) == 0;
    if (b == d) return orientSign(a, b, c) == 0;
    if (a == d || b == c) return false;
    const int o1 = orientSign(a, b, c), o2 = orientSign(a, b, d);
    // Collinear: they overlap when their spans in y do.
    if (o1 == 0 && o2 == 0) return std::max(a.y, c.y) < std::min(b.y, d.y);
    if (o1 * o2 > 0) return false;
    const int o3 = orientSign(c, d, a), o4 = orientSign(c, d, b);
    if (o3 * o4 > 0) return false;
    return true;
  }

  // Puts edges in their order in the tree (two, the usual count, by one comparison).
  void sortByPlace(std::vector<uint32_t>* ids) const {
    if (ids->size() < 2) return;
    if (ids->size() == 2) {
      if (less((*ids)[1], (*ids)[0])) std::swap((*ids)[0], (*ids)[1]);
      return;
    }
    std::sort(ids->begin(), ids->end(), [this](uint32_t l, uint32_t r) { return less(l, r); });
  }

  static void setRightOf(UEdge* e, const UEdge& left) {
    e->before[0] = left.before[0] + left.wind[0];
    e->before[1] = left.before[1] + left.wind[1];
  }

  // An edge's ends and dx/dy, kept together for the tree's comparisons. x at a level in double
  // is within 2^-10 of a grid step of the exact value (coordinates stay below 2^41), so the exact
  // comparison is needed only when two positions are within a step of each other.
  struct Geom {
    IPoint t, b;
    double slope;
    double xAt(int64_t y) const { return double(t.x) + double(y - t.y) * slope; }
  };

  // Sign of the edge's x at the key's level minus the key's x.
  int compareAt(uint32_t id, const Key& k) const {
    const Geom& g = geom_[id];
    const double d = 2 * g.xAt(k.y) - double(k.x2);
    if (d < -2) return -1;
    if (d > 2) return 1;
    const int64_t dy = g.b.y - g.t.y;
    const I128 lhs = 2 * (I128(g.t.x) * dy + I128(k.y - g.t.y) * (g.b.x - g.t.x));
    const I128 rhs = I128(k.x2) * dy;
    return lhs < rhs ? -1 : lhs > rhs ? 1 : 0;
  }

  // Order of two sloped edges active over a common band: by x where both begin, then by slope.
  bool less(uint32_t l, uint32_t r) const {
    if (l == r) return false;
    const Geom& gl = geom_[l];
    const Geom& gr = geom_[r];
    const int64_t ldy = gl.b.y - gl.t.y, rdy = gr.b.y - gr.t.y;
    if (gl.t == gr.t) {
      // From one point (the usual case at a vertex): by slope, in double when the products'
      // rounding cannot change the answer.
      const double sl = double(gl.b.x - gl.t.x) * double(rdy), sr = double(gr.b.x - gr.t.x) * double(ldy);
      const double err = (std::fabs(sl) + std::fabs(sr)) * 0x1p-50;
      if (sl < sr - err) return true;
      if (sl > sr + err) return false;
    } else {
      const int64_t y = std::max(gl.t.y, gr.t.y);
      const double d = gl.xAt(y) - gr.xAt(y);
      if (d < -1) return true;
      if (d > 1) return false;
    }
    const int64_t y = std::max(gl.t.y, gr.t.y);
    const I128 lx = I128(gl.t.x) * ldy + I128(y - gl.t.y) * (gl.b.x - gl.t.x);
    const I128 rx = I128(gr.t.x) * rdy + I128(y - gr.t.y) * (gr.b.x - gr.t.x);
    const I128 a = lx * rdy, b = rx * ldy;
    if (a != b) return a < b;
    const I128 sl = I128(gl.b.x - gl.t.x) * rdy, sr = I128(gr.b.x - gr.t.x) * ldy;
    if (sl != sr) return sl < sr;
    return l < r;
  }

  const std::vector<IPoint>& pts_;
  std::vector<UEdge>& edges_;
  std::vector<Geom>& geom_ = scratch<Geom, 0>();
  // Tree nodes come from a pool: an edge's node is reused by a later edge.
  std::pmr::unsynchronized_pool_resource pool_;
  std::pmr::set<Slot, Less> active_;
  std::vector<std::pmr::set<Slot, Less>::iterator> where_;
  std::vector<uint32_t> replaced_;
};

// ---- the kept edges as loops

struct LoopEdge {
  DPoint a, b;
  int curve;
  double ta, tb;
};

struct OpLoops {
  std::vector<SourceCurve> curves;
  // The loops' edges one after another; loop k ends before ends[k].
  std::vector<LoopEdge> edges;
  std::vector<size_t> ends;
  size_t count() const { return ends.size(); }
  std::span<LoopEdge> loop(size_t k) {
    const size_t from = k ? ends[k - 1] : 0;
    return {edges.data() + from, ends[k] - from};
  }
  bool inverse = false;
};

// A value that grows with atan2(y, x) over (-pi, pi] (from -2 to 2), without the arc tangent.
double pseudoAngle(double y, double x) {
  const double p = y / (std::fabs(x) + std::fabs(y));
  if (x >= 0) return p;
  return y >= 0 ? 2 - p : -2 - p;
}

bool gOutInverse(PathOp op, bool oneInverse, bool twoInverse) {
  return combine(oneInverse, twoInverse, op);
}

// The result of one op two as closed loops of edges, covered side on the right (y down).
// tolerance > 0 sets the flattening; otherwise it follows the operands' size. False when an
// operand is not finite, too large for the grid, or the work bounds are reached.
bool computeLoops(const Path& one, const Path& two, PathOp op, double tolerance, OpLoops* out) {
  struct TrimAtEnd {
    ~TrimAtEnd() { trimScratch(); }
  } trimAtEnd;
  if (!one.isFinite() || !two.isFinite()) return false;
  out->inverse = gOutInverse(op, one.isInverseFillType(), two.isInverseFillType());
  const Rect b1 = one.getBounds(), b2 = two.getBounds();
  double maxAbs = 0;
  for (float v : {b1.left, b1.top, b1.right, b1.bottom, b2.left, b2.top, b2.right, b2.bottom})
    maxAbs = std::max(maxAbs, double(std::fabs(v)));
  if (maxAbs > 1e15) return false;
  // Bounds of the operands that have points (an empty path's bounds are no place). Each operand
  // is flattened within a tolerance that follows its own size, unless one is given.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  double tols[2] = {tolerance, tolerance};
  for (int operand = 0; operand < 2; ++operand) {
    const Path* p = operand ? &two : &one;
    if (p->countPoints() == 0) continue;
    const Rect b = p->getBounds();
    const double size = std::max(double(b.width()), double(b.height()));
    if (!(tolerance > 0)) tols[operand] = size > 0 ? std::min(size * 2e-4, 0.05) : 1;
    left = std::min(left, double(b.left));
    top = std::min(top, double(b.top));
    right = std::max(right, double(b.right));
    bottom = std::max(bottom, double(b.bottom));
  }
  const double extent = std::max(right - left, bottom - top);
  // No extent, no area: nothing is covered but what the inverse fill covers.
  if (!(extent > 0)) return true;
  Grid grid;
  grid.originX = left;
  grid.originY = top;
  grid.scale = kGridSpan / extent;
  grid.inv = extent / kGridSpan;

  std::vector<Seg>& segs = scratch<Seg, 0>();
  std::vector<IPoint>& verts = scratch<IPoint, 0>();  // by label
  segs.clear();
  verts.clear();
  {
    // Size first, so a huge input fails before its edges are stored. No verb makes more than
    // kMaxSegmentsPerCurve edges (plus a closing line per contour), which settles most inputs.
    size_t count = 0;
    const size_t verbs = size_t(one.countVerbs()) + size_t(two.countVerbs());
    if (verbs * (kMaxSegmentsPerCurve + 1) <= kMaxInputEdges) {
      count = verbs * 4;
    } else {
      for (int operand = 0; operand < 2; ++operand) {
        Flattener counter(tols[operand], grid, nullptr, nullptr, nullptr);
        counter.add(operand ? two : one, operand);
        count += counter.count();
      }
      if (count > kMaxInputEdges) return false;
    }
    segs.reserve(count);
    verts.reserve(count + count / 2);
    for (int operand = 0; operand < 2; ++operand) {
      Flattener flat(tols[operand], grid, &out->curves, &segs, &verts);
      flat.add(operand ? two : one, operand);
    }
  }
  // One round of splitting finds every crossing of the flattened operands. Rounding the crossings
  // onto the grid can make new ones, rarely; the winding sweep finds them, and then splitting
  // goes on until none is left.
  std::vector<IPoint>& pts = scratch<IPoint, 1>();
  std::vector<UEdge>& edges = scratch<UEdge, 0>();
  for (int attempt = 0;; ++attempt) {
    if (attempt == 2) return false;
    if (!Splitter(&segs, &verts).run(attempt == 0 ? 1 : kMaxSplitRounds)) return false;
    buildGraph(segs, verts, &pts, &edges);
    if (WindingSweep(pts, edges).run()) break;
  }
  scratchUse().large = edges.size() > kLargeOpEdges;
  // A large operation outside a run of them gives its edges' memory back before linking.
  if (!keepLargeScratch()) {
    if (bytesOf(segs) > kKeptScratchBytes) std::vector<Seg>().swap(segs);
    if (bytesOf(verts) > kKeptScratchBytes) std::vector<IPoint>().swap(verts);
  }

  const FillType f1 = one.getFillType(), f2 = two.getFillType();
  // Whether the result (as written, even-odd) covers a place, by whether each operand's winding
  // there has a bit in its fill's mask (the lowest for even-odd, any for non-zero); the operands'
  // inverse fills are folded into the table.
  const int32_t mask1 = isEvenOdd(f1) ? 1 : -1, mask2 = isEvenOdd(f2) ? 1 : -1;
  bool covered[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      covered[a][b] = combine(a != isInverse(f1), b != isInverse(f2), op) != out->inverse;
  size_t kept = 0;
  for (UEdge& e : edges) {
    if (e.wind[0] == 0 && e.wind[1] == 0) continue;
    const bool sloped = e.sloped;
    // Crossing a sloped edge left to right, or a horizontal one top to bottom.
    const int s = sloped ? 1 : -1;
    const int after[2] = {e.before[0] + s * e.wind[0], e.before[1] + s * e.wind[1]};
    const bool in0 = covered[(e.before[0] & mask1) != 0][(e.before[1] & mask2) != 0];
    const bool in1 = covered[(after[0] & mask1) != 0][(after[1] & mask2) != 0];
    if (in0 == in1) continue;
    e.keep = true;
    ++kept;
    // Covered side on the right (y down): a sloped edge runs down when its left side is covered,
    // a horizontal one runs toward -x when the side above is covered.
    e.reversed = sloped ? !in0 : in0;
  }

  // Link into loops. Every vertex has as many kept edges leaving as arriving.
  auto from = [&](const UEdge& e) { return e.reversed ? e.v : e.u; };
  auto to = [&](const UEdge& e) { return e.reversed ? e.u : e.v; };
  std::vector<uint32_t>& outStart = scratch<uint32_t, 9>();
  std::vector<uint32_t>& outgoing = scratch<uint32_t, 10>();
  outStart.assign(pts.size() + 1, 0);
  outgoing.resize(kept);
  for (const UEdge& e : edges)
    if (e.keep) ++outStart[from(e) + 1];
  for (size_t i = 0; i < pts.size(); ++i) outStart[i + 1] += outStart[i];
  {
    std::vector<uint32_t>& fill = scratch<uint32_t, 11>();
    fill.assign(outStart.begin(), outStart.end() - 1);
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i].keep) outgoing[fill[from(edges[i])]++] = static_cast<uint32_t>(i);
  }
  std::vector<uint32_t>& nextOut = scratch<uint32_t, 12>();
  nextOut.assign(outStart.begin(), outStart.end() - 1);
  out->edges.reserve(kept);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (!edges[i].keep || edges[i].used) continue;
    size_t cur = i;
    const uint32_t startV = from(edges[i]);
    for (;;) {
      UEdge& e = edges[cur];
      e.used = true;
      const uint32_t f = from(e), t = to(e);
      out->edges.push_back({grid.fromGrid(pts[f]), grid.fromGrid(pts[t]), e.curve, e.reversed ? e.tv : e.tu,
                            e.reversed ? e.tu : e.tv});
      if (t == startV) break;
      // Next: the unused edge leaving t that turns most to the right from the incoming direction.
      while (nextOut[t] < outStart[t + 1] && edges[outgoing[nextOut[t]]].used) ++nextOut[t];
      const uint32_t lo = nextOut[t], hi = outStart[t + 1];
      size_t best = SIZE_MAX;
      if (hi - lo == 1) {
        best = outgoing[lo];
      } else if (hi > lo) {
        const double inX = double(pts[t].x - pts[f].x), inY = double(pts[t].y - pts[f].y);
        double bestTurn = -INFINITY;
        for (uint32_t k = lo; k < hi; ++k) {
          const uint32_t cand = outgoing[k];
          if (edges[cand].used) continue;
          const IPoint& d = pts[to(edges[cand])];
          const double dx = double(d.x - pts[t].x), dy = double(d.y - pts[t].y);
          // The turn from the incoming direction, in (-pi, pi] (y down: a right turn is
          // positive), as a value that grows with it.
          const double turn = pseudoAngle(inX * dy - inY * dx, inX * dx + inY * dy);
          if (turn > bestTurn) {
            bestTurn = turn;
            best = cand;
          }
        }
      }
      // A loop that cannot be continued means the graph is inconsistent: no partial outline is
      // passed off as a result.
      if (best == SIZE_MAX) return false;
      cur = best;
    }
    out->ends.push_back(out->edges.size());
  }
  return true;
}

// ---- rebuilding output

class OutputBuilder {
 public:
  OutputBuilder(const std::vector<SourceCurve>& curves, Path* out) : curves_(curves), out_(out) {}

  void addLoop(std::span<LoopEdge> loop) {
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

bool runOp(const Path& one, const Path& two, PathOp op, Path* result) {
  if (!one.isFinite() || !two.isFinite()) return false;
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
  OpLoops loops;
  if (!computeLoops(one, two, op, 0, &loops)) return false;
  Path out;
  out.setFillType(loops.inverse ? FillType::InverseEvenOdd : FillType::EvenOdd);
  OutputBuilder builder(loops.curves, &out);
  for (size_t k = 0; k < loops.count(); ++k) builder.addLoop(loops.loop(k));
  *result = std::move(out);
  return true;
}

}  // namespace

bool opContours(const Path& one, const Path& two, PathOp op, double tolerance,
                std::vector<std::vector<DPoint>>* contours) {
  OpLoops loops;
  if (!computeLoops(one, two, op, tolerance, &loops)) return false;
  contours->clear();
  contours->reserve(loops.count());
  for (size_t k = 0; k < loops.count(); ++k) {
    const std::span<const LoopEdge> loop = loops.loop(k);
    std::vector<DPoint> pts;
    pts.reserve(loop.size());
    for (const LoopEdge& e : loop) pts.push_back(e.a);
    contours->push_back(std::move(pts));
  }
  return true;
}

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
