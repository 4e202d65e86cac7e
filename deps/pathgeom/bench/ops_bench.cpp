// Boolean operations beside Clipper, one workload per benchmark: each round runs the four
// operations with pathgeom on the paths and with Clipper on the same outlines flattened as
// pathgeom flattens them; the best round of each is reported with their ratio (ours / Clipper,
// below 1 when pathgeom is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clipper.hpp>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"

namespace {

using namespace pathgeom;

Path randomPolygon(std::mt19937& rng, int n, float size, float x, float y) {
  std::uniform_real_distribution<float> c(0, size);
  Path p;
  p.moveTo(x + c(rng), y + c(rng));
  for (int i = 1; i < n; ++i) p.lineTo(x + c(rng), y + c(rng));
  p.close();
  return p;
}

// Vertices in angle order around a centre at random radii.
Path starPolygon(std::mt19937& rng, int n, float cx, float cy) {
  std::uniform_real_distribution<float> r(200, 400);
  Path p;
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    float rad = r(rng);
    Point q{float(cx + rad * std::cos(a)), float(cy + rad * std::sin(a))};
    i == 0 ? p.moveTo(q) : p.lineTo(q);
  }
  p.close();
  return p;
}

std::pair<Path, Path> workload(int kind) {
  Path a, b;
  std::mt19937 rng(21 + kind);
  switch (kind) {
    case 0:  // 8 circles vs 8 rounded rectangles
      for (int i = 0; i < 8; ++i) a.addCircle(50 + i * 35, 100, 40);
      for (int i = 0; i < 8; ++i)
        b.addRoundRect(Rect::MakeXYWH(30 + i * 35, 60 + (i % 2) * 30, 50, 60), 10, 10);
      break;
    case 1:  // 3 big circles vs 3 big rounded rectangles
      for (int i = 0; i < 3; ++i) a.addCircle(400 + i * 350, 400, 300);
      for (int i = 0; i < 3; ++i)
        b.addRoundRect(Rect::MakeXYWH(150 + i * 350, 250 + (i % 2) * 150, 600, 400), 300, 300);
      break;
    case 2: {  // 300 vs 300 small polygons
      std::uniform_real_distribution<float> at(0, 970);
      for (int i = 0; i < 300; ++i) {
        Path pa = randomPolygon(rng, 6, 30, at(rng), at(rng));
        Path pb = randomPolygon(rng, 6, 30, at(rng), at(rng));
        a.addPath(pa);
        b.addPath(pb);
      }
      break;
    }
    case 3:  // two random 61-gons
      a = randomPolygon(rng, 61, 300, 0, 0);
      b = randomPolygon(rng, 61, 300, 0, 0);
      break;
    case 4:  // two 1000-vertex star-shaped polygons
      a = starPolygon(rng, 1000, 500, 500);
      b = starPolygon(rng, 1000, 560, 530);
      break;
    default:  // two random 1000-vertex polygons
      a = randomPolygon(rng, 1000, 1000, 0, 0);
      b = randomPolygon(rng, 1000, 1000, 0, 0);
      break;
  }
  return {a, b};
}

const char* const kNames[] = {"8 circles vs 8 rounded rects", "3 big circles vs 3 rounded rects",
                              "300 vs 300 small polygons",    "two random 61-gons",
                              "two 1000-vertex stars",        "two random 1000-gons"};

// The outline as pathgeom flattens it for a boolean operation (its tolerance follows the size),
// on Clipper's integer grid.
ClipperLib::Paths flattenForClipper(const Path& path) {
  const Rect bounds = path.getBounds();
  const double tol = std::min(std::max(bounds.width(), bounds.height()) * 2e-4, 0.05);
  constexpr double kScale = 1 << 20;
  ClipperLib::Paths out;
  auto add = [&](Point p) { out.back().push_back({std::llround(p.x * kScale), std::llround(p.y * kScale)}); };
  auto quadSegments = [&](const Point q[3]) {
    double dx = q[0].x - 2.0 * q[1].x + q[2].x, dy = q[0].y - 2.0 * q[1].y + q[2].y;
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(std::hypot(dx, dy) / (4 * tol)))), 1, 256);
  };
  PathIter iter(path, true);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        out.emplace_back();
        add(pts[0]);
        break;
      case Verb::Line:
        add(pts[1]);
        break;
      case Verb::Quad: {
        int n = quadSegments(pts);
        for (int i = 1; i <= n; ++i) add(evalQuadAt(pts, float(i) / n));
        break;
      }
      case Verb::Conic: {
        Conic k(pts, iter.conicWeight());
        int pow2 = k.computeQuadPOW2(float(tol));
        std::vector<Point> quads(1 + 2 * (1 << pow2));
        int count = k.chopIntoQuadsPOW2(quads.data(), pow2);
        for (int q = 0; q < count; ++q) {
          int n = quadSegments(&quads[2 * q]);
          for (int i = 1; i <= n; ++i) add(k.evalAt((q + float(i) / n) / count));
        }
        break;
      }
      case Verb::Cubic: {
        double d1 = std::hypot(pts[0].x - 2.0 * pts[1].x + pts[2].x, pts[0].y - 2.0 * pts[1].y + pts[2].y);
        double d2 = std::hypot(pts[1].x - 2.0 * pts[2].x + pts[3].x, pts[1].y - 2.0 * pts[2].y + pts[3].y);
        int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * std::max(d1, d2) / tol))), 1, 256);
        for (int i = 1; i <= n; ++i) add(evalCubicAt(pts, float(i) / n));
        break;
      }
      default:
        break;
    }
  }
  return out;
}

void BM_BooleanVsClipper(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  auto [a, b] = workload(kind);
  const ClipperLib::Paths ca = flattenForClipper(a), cb = flattenForClipper(b);
  using Clock = std::chrono::steady_clock;
  double bestOurs = INFINITY, bestClipper = INFINITY;
  bool allOk = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (PathOp op : {PathOp::Union, PathOp::Intersect, PathOp::Difference, PathOp::XOR}) {
      Path r;
      allOk &= Op(a, b, op, &r);
      benchmark::DoNotOptimize(r.countVerbs());
    }
    auto t1 = Clock::now();
    for (auto ct :
         {ClipperLib::ctUnion, ClipperLib::ctIntersection, ClipperLib::ctDifference, ClipperLib::ctXor}) {
      ClipperLib::Clipper clip;
      clip.AddPaths(ca, ClipperLib::ptSubject, true);
      clip.AddPaths(cb, ClipperLib::ptClip, true);
      ClipperLib::Paths sol;
      clip.Execute(ct, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      benchmark::DoNotOptimize(sol.size());
    }
    auto t2 = Clock::now();
    bestOurs = std::min(bestOurs, std::chrono::duration<double, std::milli>(t1 - t0).count());
    bestClipper = std::min(bestClipper, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.SetLabel(std::string(kNames[kind]) + (allOk ? "" : " (pathgeom FAILED)"));
  state.counters["ours_ms"] = bestOurs;
  state.counters["clipper_ms"] = bestClipper;
  state.counters["ratio"] = bestOurs / bestClipper;
}
BENCHMARK(BM_BooleanVsClipper)->DenseRange(0, 3)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BooleanVsClipper)->DenseRange(4, 5)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
