// Boolean operations and triangulation checked at every scale and on large inputs: against Clipper
// on the same flattened points, against a winding raster computed here from the operands, and by
// algebraic properties (A op A, A op empty, associativity of union).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "path_sampling.h"
#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"
#include "pathgeom/triangulator.h"

namespace pathgeom {
namespace {

using Polys = testing::Polygons;

Polys sample(const Path& path, int perCurve = 64) {
  return testing::sampleContours(path, perCurve);
}

double area(const Polys& polys) {
  return testing::signedArea(polys);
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

// Coverage of a kRaster x kRaster grid of pixel centres over a box, one scanline at a time: the
// polygons' crossings of the row, in x order, give the winding at every centre.
constexpr int kRaster = 96;
struct Box {
  double x0, y0, size;
};
using Mask = std::vector<uint8_t>;

Mask raster(const Box& box, const Polys& polys, FillType ft) {
  Mask m(kRaster * kRaster);
  std::vector<std::pair<double, int>> xs;
  const double step = box.size / kRaster;
  for (int y = 0; y < kRaster; ++y) {
    const double py = box.y0 + (y + 0.5) * step;
    xs.clear();
    for (const auto& poly : polys) {
      for (size_t i = 0; i < poly.size(); ++i) {
        DPoint a = poly[i], b = poly[(i + 1) % poly.size()];
        if ((a.y <= py) == (b.y <= py)) continue;
        xs.push_back({a.x + (py - a.y) / (b.y - a.y) * (b.x - a.x), b.y > a.y ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end());
    size_t k = 0;
    int w = 0;
    for (int x = 0; x < kRaster; ++x) {
      const double px = box.x0 + (x + 0.5) * step;
      for (; k < xs.size() && xs[k].first < px; ++k) w += xs[k].second;
      bool in = isEvenOdd(ft) ? (w & 1) : w != 0;
      m[y * kRaster + x] = in != isInverse(ft);
    }
  }
  return m;
}
Mask raster(const Box& box, const Path& path) {
  return raster(box, sample(path), path.getFillType());
}
// What the operation should cover, from the operands' own windings.
Mask exactRaster(const Box& box, const Path& a, const Path& b, PathOp op) {
  Mask ma = raster(box, a), mb = raster(box, b);
  for (size_t i = 0; i < ma.size(); ++i) ma[i] = combine(ma[i], mb[i], op);
  return ma;
}
int diff(const Mask& a, const Mask& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

Box boxOf(const Path& a, const Path& b) {
  Rect r = a.getBounds();
  r.join(b.getBounds());
  double size = std::max(r.width(), r.height());
  // Unequal margins keep pixel centres off diagonals through the operands' corners.
  return {r.left - size * 0.05, r.top - size * 0.0613, size * 1.1};
}

// Random closed contours of lines, quadratics, conics and cubics in a square of the given size at
// the given offset, under a random fill type.
Path randomPath(std::mt19937& rng, double size, double offset) {
  std::uniform_real_distribution<double> coord(0, 1);
  auto pt = [&] { return Point{float(offset + coord(rng) * size), float(offset + coord(rng) * size)}; };
  Path p;
  int contours = 1 + rng() % 2;
  for (int c = 0; c < contours; ++c) {
    p.moveTo(pt());
    int segs = 2 + rng() % 5;
    for (int s = 0; s < segs; ++s) {
      switch (rng() % 4) {
        case 0:
          p.lineTo(pt());
          break;
        case 1:
          p.quadTo(pt(), pt());
          break;
        case 2:
          p.conicTo(pt(), pt(), 0.3f + (rng() % 20) * 0.1f);
          break;
        default:
          p.cubicTo(pt(), pt(), pt());
          break;
      }
    }
    p.close();
  }
  if (rng() & 1) p.setFillType(FillType::EvenOdd);
  return p;
}

ClipperLib::Paths toClipper(const Polys& polys, const Box& box) {
  const double s = 1e9 / box.size;
  ClipperLib::Paths out;
  for (const auto& poly : polys) {
    ClipperLib::Path cp;
    for (const auto& p : poly)
      cp.push_back({std::llround((p.x - box.x0) * s), std::llround((p.y - box.y0) * s)});
    out.push_back(cp);
  }
  return out;
}

Polys fromClipper(const ClipperLib::Paths& paths, const Box& box) {
  const double s = box.size / 1e9;
  Polys out;
  for (const auto& cp : paths) {
    out.emplace_back();
    for (const auto& p : cp) out.back().push_back({box.x0 + p.X * s, box.y0 + p.Y * s});
  }
  return out;
}

ClipperLib::PolyFillType clipperFill(FillType f) {
  return isEvenOdd(f) ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

// Clipper's answer on the same sampled points (non-inverse operands).
Polys clipperOp(const Path& a, const Path& b, PathOp op, const Box& box) {
  const bool rev = op == PathOp::ReverseDifference;
  ClipperLib::Clipper clip;
  clip.AddPaths(toClipper(sample(rev ? b : a), box), ClipperLib::ptSubject, true);
  clip.AddPaths(toClipper(sample(rev ? a : b), box), ClipperLib::ptClip, true);
  ClipperLib::ClipType ct = op == PathOp::Intersect ? ClipperLib::ctIntersection
                            : op == PathOp::Union   ? ClipperLib::ctUnion
                            : op == PathOp::XOR     ? ClipperLib::ctXor
                                                    : ClipperLib::ctDifference;
  ClipperLib::Paths solution;
  clip.Execute(ct, solution, clipperFill((rev ? b : a).getFillType()),
               clipperFill((rev ? a : b).getFillType()));
  return fromClipper(solution, box);
}

const PathOp kOps[] = {PathOp::Difference, PathOp::Intersect, PathOp::Union, PathOp::XOR,
                       PathOp::ReverseDifference};

// Pixels allowed to differ: those the flattening moves across a pixel centre along the outlines.
constexpr int kRasterSlack = kRaster * kRaster / 200;

TEST(BooleanPropertyTest, MatchesClipperAndWindingRasterAtEveryScale) {
  struct Scale {
    double size, offset;
  } scales[] = {{1e-6, 0},  {1e-6, 3e-6}, {1e-4, 0}, {1e-2, 1},  {1, 0},
                {100, -50}, {1e3, 1e6},   {1e6, 0},  {1e6, -1e6}};
  for (const Scale& sc : scales) {
    std::mt19937 rng(77);
    for (int iter = 0; iter < 12; ++iter) {
      Path a = randomPath(rng, sc.size, sc.offset), b = randomPath(rng, sc.size, sc.offset);
      const Box box = boxOf(a, b);
      for (PathOp op : kOps) {
        Path r;
        ASSERT_TRUE(Op(a, b, op, &r)) << sc.size << " " << iter << " op " << int(op);
        const Polys pr = sample(r);
        // Area against Clipper, relative to the operands' size.
        const Polys clipped = clipperOp(a, b, op, box);
        EXPECT_NEAR(area(pr), area(clipped), 2e-3 * box.size * box.size)
            << "scale " << sc.size << " iter " << iter << " op " << int(op);
        // Coverage against Clipper's and against the operands' own windings.
        const Mask ours = raster(box, pr, r.getFillType());
        const Mask theirs = raster(box, clipped, FillType::EvenOdd);
        const Mask exact = exactRaster(box, a, b, op);
        EXPECT_LE(diff(ours, theirs), kRasterSlack)
            << "scale " << sc.size << " iter " << iter << " op " << int(op);
        EXPECT_LE(diff(ours, exact), kRasterSlack)
            << "scale " << sc.size << " iter " << iter << " op " << int(op);
      }
    }
  }
}

TEST(BooleanPropertyTest, SelfEmptyAndAssociativity) {
  for (double size : {1e-6, 1.0, 1e6}) {
    std::mt19937 rng(5);
    for (int iter = 0; iter < 10; ++iter) {
      Path a = randomPath(rng, size, 0), b = randomPath(rng, size, 0), c = randomPath(rng, size, 0);
      const Box box = boxOf(a, b);
      const auto ra = raster(box, a);
      Path r;
      // A op A.
      for (PathOp op : kOps) {
        ASSERT_TRUE(Op(a, a, op, &r)) << size << " " << iter;
        const bool keepsA = op == PathOp::Intersect || op == PathOp::Union;
        if (keepsA)
          EXPECT_LE(diff(raster(box, r), ra), kRasterSlack) << size << " " << iter << " op " << int(op);
        else
          EXPECT_NEAR(area(sample(r)), 0, 1e-9 * size * size) << size << " " << iter << " op " << int(op);
      }
      // A op empty.
      Path empty;
      ASSERT_TRUE(Op(a, empty, PathOp::Union, &r));
      EXPECT_LE(diff(raster(box, r), ra), kRasterSlack) << size << " " << iter;
      ASSERT_TRUE(Op(a, empty, PathOp::Intersect, &r));
      EXPECT_TRUE(r.isEmpty());
      // (A + B) + C against A + (B + C).
      Path ab, abc, bc, abc2;
      ASSERT_TRUE(Op(a, b, PathOp::Union, &ab));
      ASSERT_TRUE(Op(ab, c, PathOp::Union, &abc));
      ASSERT_TRUE(Op(b, c, PathOp::Union, &bc));
      ASSERT_TRUE(Op(a, bc, PathOp::Union, &abc2));
      Rect all = a.getBounds();
      all.join(b.getBounds());
      all.join(c.getBounds());
      Path frame;
      frame.addRect(all);
      const Box big = boxOf(frame, frame);
      EXPECT_LE(diff(raster(big, abc), raster(big, abc2)), kRasterSlack) << size << " " << iter;
    }
  }
}

// Fills where a scanline rasteriser has been seen to go wrong; judged by the raster here.
TEST(BooleanPropertyTest, NestedWindingRectanglesAndThinSpikes) {
  Path nested;  // same direction twice: winding 2 inside the inner one
  nested.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  nested.addRect(Rect::MakeLTRB(20, 20, 80, 80));
  nested.addRect(Rect::MakeLTRB(40, 40, 60, 60), Direction::CCW);
  Path spikes;
  spikes.moveTo(10, 50).lineTo(95, 50.02f).lineTo(10, 50.05f).close();
  spikes.moveTo(50, 5).lineTo(50.01f, 95).lineTo(50.03f, 5).close();
  Path blob;
  blob.addCircle(50, 50, 30);
  for (const Path* a : {&nested, &spikes}) {
    const Box box = boxOf(*a, blob);
    for (PathOp op : kOps) {
      Path r;
      ASSERT_TRUE(Op(*a, blob, op, &r));
      const Polys pr = sample(r);
      EXPECT_LE(diff(raster(box, pr, r.getFillType()), exactRaster(box, *a, blob, op)), kRasterSlack)
          << int(op);
      EXPECT_NEAR(area(pr), area(clipperOp(*a, blob, op, box)), 0.05) << int(op);
    }
  }
}

// Area of the lens of two circles of radius r whose centres are d apart.
double lensArea(double r, double d) {
  return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

TEST(BooleanPropertyTest, TinyAndHugeCirclesIntersectWithTheirLensArea) {
  for (double r : {1e-6, 1e-4, 1.0, 1e5}) {
    for (double offset : {0.0, 10 * r}) {
      Path a, b;
      a.addCircle(float(offset), float(offset), float(r));
      b.addCircle(float(offset + r), float(offset), float(r));
      Path n;
      ASSERT_TRUE(Op(a, b, PathOp::Intersect, &n));
      const double expected = lensArea(r, r);
      EXPECT_NEAR(area(sample(n, 256)), expected, expected * 2e-3) << r << " at " << offset;
      Path u;
      ASSERT_TRUE(Op(a, b, PathOp::Union, &u));
      EXPECT_NEAR(area(sample(u, 256)), 2 * std::numbers::pi * r * r - expected, expected * 2e-3) << r;
    }
  }
}

double triangleArea(const std::vector<float>& v) {
  double a = 0;
  for (size_t i = 0; i + 6 <= v.size(); i += 6)
    a += std::fabs(double(v[i + 2] - v[i]) * (v[i + 5] - v[i + 1]) -
                   double(v[i + 4] - v[i]) * (v[i + 3] - v[i + 1])) /
         2;
  return a;
}

TEST(BooleanPropertyTest, TriangulationAtEveryScale) {
  for (double s : {1e-6, 1e-3, 1.0, 1e4}) {
    // A ring (even-odd) in a clip that cuts its right side off.
    Path p;
    p.addCircle(float(64 * s), float(64 * s), float(40 * s));
    p.addCircle(float(64 * s), float(64 * s), float(20 * s));
    p.setFillType(FillType::EvenOdd);
    std::vector<float> v;
    const float tol = float(0.05 * s);
    triangulatePath(p, Rect::MakeLTRB(0, 0, float(64 * s), float(128 * s)), tol, &v);
    const double expected = std::numbers::pi * (1600 - 400) * s * s / 2;
    EXPECT_NEAR(triangleArea(v), expected, expected * 5e-3) << s;
    // Triangles cover the ring's inside and nothing of the hole.
    for (auto [x, y, in] :
         {std::tuple{34.0, 64.0, true}, {50.0, 34.0, true}, {60.0, 64.0, false}, {10.0, 10.0, false}}) {
      bool covered = false;
      for (size_t i = 0; i + 6 <= v.size() && !covered; i += 6) {
        DPoint q{x * s, y * s};
        DPoint t0(Point{v[i], v[i + 1]}), t1(Point{v[i + 2], v[i + 3]}), t2(Point{v[i + 4], v[i + 5]});
        double c0 = cross(t1 - t0, q - t0), c1 = cross(t2 - t1, q - t1), c2 = cross(t0 - t2, q - t2);
        covered = (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
      }
      EXPECT_EQ(covered, in) << s << " at " << x << "," << y;
    }
  }
}

// Runs body in a child process under a CPU time and (without sanitizers) an address space limit;
// true when it finished in time, within memory, and returned true.
bool runBounded(int cpuSeconds, size_t memoryBytes, const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit mem{memoryBytes, memoryBytes};
    setrlimit(RLIMIT_AS, &mem);
#else
    (void)memoryBytes;
#endif
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr size_t kGiB = size_t(1) << 30;

Path polygonCircle(int n, double r, double cx, double cy) {
  std::vector<Point> pts(n);
  for (int i = 0; i < n; ++i)
    pts[i] = {float(cx + r * std::cos(2 * std::numbers::pi * i / n)),
              float(cy + r * std::sin(2 * std::numbers::pi * i / n))};
  Path p;
  p.addPoly(pts.data(), n, true);
  return p;
}

TEST(BooleanPropertyTest, LargeInputsWorkOrFailWithinBounds) {
  // A million-segment circle: boolean with a rectangle and triangulation.
  EXPECT_TRUE(runBounded(60, 3 * kGiB, [] {
    Path circle = polygonCircle(1'000'000, 1000, 0, 0);
    Path half;
    half.addRect(Rect::MakeLTRB(-2000, -2000, 0, 2000));
    Path r;
    if (!Op(circle, half, PathOp::Intersect, &r)) return false;
    const double halfArea = std::numbers::pi * 1e6 / 2;
    if (std::fabs(area(sample(r, 1)) - halfArea) > halfArea * 1e-4) return false;
    std::vector<float> v;
    triangulatePath(circle, Rect::MakeLTRB(-1500, -1500, 1500, 1500), 0.25f, &v);
    return std::fabs(triangleArea(v) - 2 * halfArea) < 2 * halfArea * 1e-3;
  }));
  // The same circle against itself.
  EXPECT_TRUE(runBounded(60, 3 * kGiB, [] {
    Path circle = polygonCircle(1'000'000, 1000, 0, 0);
    Path r;
    return Op(circle, circle, PathOp::Union, &r) &&
           std::fabs(area(sample(r, 1)) - std::numbers::pi * 1e6) < 1e3;
  }));
  // A million wide cubics would flatten into hundreds of millions of edges: refused up front.
  EXPECT_TRUE(runBounded(20, 2 * kGiB, [] {
    Path wild;
    wild.moveTo(0, 0);
    for (int i = 0; i < 1'000'000; ++i) wild.cubicTo(1000, float(i % 7) * 100, -1000, 500, float(i % 13), 0);
    wild.close();
    Path r;
    return !Op(wild, wild, PathOp::Union, &r);
  }));
  // Two random 1000-vertex polygons: hundreds of thousands of crossings, Clipper's area.
  EXPECT_TRUE(runBounded(60, 3 * kGiB, [] {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> c(0, 1000);
    Path a, b;
    for (Path* p : {&a, &b}) {
      p->moveTo(c(rng), c(rng));
      for (int i = 1; i < 1000; ++i) p->lineTo(c(rng), c(rng));
      p->close();
    }
    const Box box{0, 0, 1000};
    for (PathOp op : {PathOp::Union, PathOp::Intersect}) {
      Path r;
      if (!Op(a, b, op, &r)) return false;
      if (std::fabs(area(sample(r)) - area(clipperOp(a, b, op, box))) > 1) return false;
    }
    return true;
  }));
}

// Many long slivers through points a grid step or so around the origin: rounding their crossings
// onto the grid makes new crossings, and splitting must go on until none is left.
TEST(BooleanPropertyTest, CrossingsNearOnePointAreAllResolved) {
  for (double spread : {1e-9, 1e-10}) {
    Path fan, other;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> near(-spread, spread);
    for (int i = 0; i < 60; ++i) {
      const double t = std::numbers::pi * i / 60;
      auto at = [](double ang) { return Point{float(40 * std::cos(ang)), float(40 * std::sin(ang))}; };
      const Point c{float(near(rng)), float(near(rng))};
      (i % 2 ? fan : other)
          .moveTo(at(t + std::numbers::pi))
          .lineTo(c)
          .lineTo(at(t))
          .lineTo(at(t + 0.01))
          .close();
    }
    const Box box = boxOf(fan, other);
    for (PathOp op : kOps) {
      Path r;
      ASSERT_TRUE(Op(fan, other, op, &r)) << int(op);
      const Polys pr = sample(r);
      EXPECT_LE(diff(raster(box, pr, r.getFillType()), exactRaster(box, fan, other, op)), kRasterSlack)
          << int(op);
      EXPECT_NEAR(area(pr), area(clipperOp(fan, other, op, box)), 0.05) << int(op);
    }
  }
}

// Curves folded onto one line and edges nearly along it: their rounded crossings would make new
// crossings round after round; edges that nearly overlap are bent through each other's ends.
TEST(BooleanPropertyTest, NearlyCollinearOverlapsSettle) {
  Path p;
  for (int k = 0; k < 12; ++k) {
    p.moveTo(0, 0).conicTo(39, 39, 39 - 0.01f * k, 39 - 0.01f * k, 0.3f + 0.15f * k).close();
    p.moveTo(39, 39).cubicTo(20 + 0.5f * k, 20 + 0.5f * k, 3, 3, 0, 0).lineTo(-1574.15f + k, 98).close();
    p.moveTo(0.5f * k, 0.5f * k).quadTo(30, 30, 39, 39).lineTo(39, 40 + k).close();
  }
  Path s;
  ASSERT_TRUE(Simplify(p, &s));
  const Box box = boxOf(p, p);
  EXPECT_LE(diff(raster(box, s), raster(box, p)), kRasterSlack);
}

}  // namespace
}  // namespace pathgeom
