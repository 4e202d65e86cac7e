// Intersections and arc lengths of 10k seeded random cubic pairs, against lib2geom.
#include <2geom/bezier-curve.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/src/bezier_curve.h"

namespace {

constexpr int kPairs = 10000;

struct Pairs {
  std::vector<std::vector<geometry::CurvePoint>> a, b;
  Pairs() {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    auto cubic = [&] {
      std::vector<geometry::CurvePoint> p(4);
      for (auto& q : p) q = {coordinate(engine), coordinate(engine)};
      return p;
    };
    for (int i = 0; i < kPairs; ++i) {
      a.push_back(cubic());
      b.push_back(cubic());
    }
  }
};

const Pairs& pairs() {
  static const Pairs p;
  return p;
}

Geom::CubicBezier toGeom(const std::vector<geometry::CurvePoint>& p) {
  return Geom::CubicBezier(Geom::Point(p[0].x, p[0].y), Geom::Point(p[1].x, p[1].y),
                           Geom::Point(p[2].x, p[2].y), Geom::Point(p[3].x, p[3].y));
}

void BM_CurveIntersection_Tovra(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<geometry::BezierCurve> a, b;
  for (int i = 0; i < kPairs; ++i) {
    a.emplace_back(p.a[i]);
    b.emplace_back(p.b[i]);
  }
  size_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) found += geometry::intersectCurves(a[i], b[i]).size();
  }
  state.counters["crossings_per_pass"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CurveIntersection_Tovra)->Unit(benchmark::kMillisecond);

void BM_CurveIntersection_Lib2geom(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<Geom::CubicBezier> a, b;
  for (int i = 0; i < kPairs; ++i) {
    a.push_back(toGeom(p.a[i]));
    b.push_back(toGeom(p.b[i]));
  }
  const double eps = static_cast<double>(state.range(0)) == 0 ? Geom::EPSILON : 1e-12;
  size_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) found += a[i].intersect(b[i], eps).size();
  }
  state.counters["crossings_per_pass"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations() * kPairs);
}
// 0: lib2geom's default precision (1e-6); 1: 1e-12, the precision the tests compare at.
BENCHMARK(BM_CurveIntersection_Lib2geom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both curves of every pair, built fresh each pass so that the series is computed, not cached.
void BM_ArcLength_Tovra(benchmark::State& state) {
  const Pairs& p = pairs();
  double total = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      total += geometry::BezierCurve(p.a[i]).length();
      total += geometry::BezierCurve(p.b[i]).length();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
BENCHMARK(BM_ArcLength_Tovra)->Unit(benchmark::kMillisecond);

// Repeated queries on curves whose series is already built.
void BM_ArcLength_TovraCached(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<geometry::BezierCurve> curves;
  for (int i = 0; i < kPairs; ++i) curves.emplace_back(p.a[i]);
  for (auto& c : curves) (void)c.length();
  double total = 0;
  for (auto _ : state) {
    for (auto& c : curves) total += c.length(0.37);
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ArcLength_TovraCached)->Unit(benchmark::kMillisecond);

void BM_ArcLength_Lib2geom(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<Geom::CubicBezier> curves;
  for (int i = 0; i < kPairs; ++i) {
    curves.push_back(toGeom(p.a[i]));
    curves.push_back(toGeom(p.b[i]));
  }
  const double tolerance = state.range(0) == 0 ? 0.01 : 1e-9;
  double total = 0;
  for (auto _ : state) {
    for (const auto& c : curves) total += c.length(tolerance);
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kPairs * 2);
}
// 0: lib2geom's default tolerance (0.01); 1: 1e-9, near the series' accuracy.
BENCHMARK(BM_ArcLength_Lib2geom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
