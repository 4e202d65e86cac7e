// Intersections of 10k seeded random cubic pairs and arc lengths of 20k fresh cubics, against
// lib2geom in the same run. Each comparison times both sides once per iteration and reports the
// best of its iterations for each, with the ratio ours / lib2geom (below 1: we are faster).
#include <2geom/bezier-curve.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "geometry/src/bezier_curve.h"

namespace {

constexpr int kPairs = 10000;
constexpr int kBestOf = 5;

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

template <typename F>
double millisecondsOf(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs ours and the peer once per iteration; the counters hold the best time of each (ms) and
// their ratio. The iteration time is ours.
template <typename Ours, typename Peer>
void compare(benchmark::State& state, const Ours& ours, const Peer& peer) {
  double bestOurs = INFINITY;
  double bestPeer = INFINITY;
  for (auto _ : state) {
    const double o = millisecondsOf(ours);
    const double p = millisecondsOf(peer);
    bestOurs = std::min(bestOurs, o);
    bestPeer = std::min(bestPeer, p);
    state.SetIterationTime(o / 1000);
  }
  state.counters["ours_ms"] = bestOurs;
  state.counters["lib2geom_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}

// Arg: lib2geom's precision, 0 for its default (1e-6), 1 for 1e-12.
void BM_CurveIntersection_VsLib2geom(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<geometry::BezierCurve> a, b;
  std::vector<Geom::CubicBezier> ga, gb;
  for (int i = 0; i < kPairs; ++i) {
    a.emplace_back(p.a[i]);
    b.emplace_back(p.b[i]);
    ga.push_back(toGeom(p.a[i]));
    gb.push_back(toGeom(p.b[i]));
  }
  const double eps = state.range(0) == 0 ? Geom::EPSILON : 1e-12;
  size_t ours = 0;
  size_t theirs = 0;
  compare(
      state,
      [&] {
        for (int i = 0; i < kPairs; ++i) ours += geometry::intersectCurves(a[i], b[i]).size();
      },
      [&] {
        for (int i = 0; i < kPairs; ++i) theirs += ga[i].intersect(gb[i], eps).size();
      });
  state.counters["crossings_ours"] = static_cast<double>(ours) / static_cast<double>(state.iterations());
  state.counters["crossings_lib2geom"] =
      static_cast<double>(theirs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CurveIntersection_VsLib2geom)->Arg(0)->Arg(1)->Iterations(kBestOf)->UseManualTime();

// Both curves of every pair (20k), built fresh each pass so that the length is computed, not
// cached. Arg: lib2geom's tolerance, 0 for its default (0.01), 1 for ours (1.19e-9 for curves of
// this size).
void BM_ArcLength_VsLib2geom(benchmark::State& state) {
  const Pairs& p = pairs();
  std::vector<Geom::CubicBezier> curves;
  for (int i = 0; i < kPairs; ++i) {
    curves.push_back(toGeom(p.a[i]));
    curves.push_back(toGeom(p.b[i]));
  }
  const double tolerance = state.range(0) == 0 ? 0.01 : 1.1920928955078125e-9;
  double ours = 0;
  double theirs = 0;
  compare(
      state,
      [&] {
        for (int i = 0; i < kPairs; ++i) {
          ours += geometry::BezierCurve(p.a[i]).length();
          ours += geometry::BezierCurve(p.b[i]).length();
        }
      },
      [&] {
        for (const auto& c : curves) theirs += c.length(tolerance);
      });
  benchmark::DoNotOptimize(ours);
  benchmark::DoNotOptimize(theirs);
}
BENCHMARK(BM_ArcLength_VsLib2geom)->Arg(0)->Arg(1)->Iterations(kBestOf)->UseManualTime();

// Repeated queries on curves whose length is already built.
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

}  // namespace
