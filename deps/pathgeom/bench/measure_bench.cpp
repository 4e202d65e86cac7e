// Curve measuring, crossings and stroking beside their peers: contour lengths of 20k fresh cubics
// and crossings of 10k random cubic pairs against lib2geom, fill and stroke of real-looking
// paths against cairo's own stroker. Each round runs both sides; the best round of each is
// reported with their ratio (ours / peer, below 1 when pathgeom is faster).
#include <2geom/bezier-curve.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "../tests/cairo_oracle.h"
#include "pathgeom/contour_measure.h"
#include "pathgeom/intersections.h"
#include "pathgeom/stroke.h"
#include "real_looking_paths.h"

namespace {

using namespace pathgeom;

template <typename F>
double millisecondsOf(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename Ours, typename Peer>
void compare(benchmark::State& state, const char* peerName, const Ours& ours, const Peer& peer) {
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
  state.counters[std::string(peerName) + "_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}

std::vector<std::array<DPoint, 4>> randomCubics(int count) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  std::vector<std::array<DPoint, 4>> cubics(static_cast<size_t>(count));
  for (auto& c : cubics) {
    for (DPoint& p : c) p = {static_cast<float>(coordinate(engine)), static_cast<float>(coordinate(engine))};
  }
  return cubics;
}

Geom::CubicBezier toGeom(const std::array<DPoint, 4>& c) {
  return Geom::CubicBezier(Geom::Point(c[0].x, c[0].y), Geom::Point(c[1].x, c[1].y),
                           Geom::Point(c[2].x, c[2].y), Geom::Point(c[3].x, c[3].y));
}

Point toPoint(DPoint p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Arg: lib2geom's tolerance, 0 for its default (0.01), 1 for 1e-4, about the measure's own error
// on these curves (1e-6 of their length).
void BM_ContourLength_VsLib2geom(benchmark::State& state) {
  const auto cubics = randomCubics(20000);
  const double tolerance = state.range(0) == 0 ? 0.01 : 1e-4;
  double ours = 0;
  double theirs = 0;
  compare(
      state, "lib2geom",
      [&] {
        for (const auto& c : cubics) {
          Path path;
          path.moveTo(toPoint(c[0])).cubicTo(toPoint(c[1]), toPoint(c[2]), toPoint(c[3]));
          ContourMeasureIter iter(path, false);
          if (auto m = iter.next()) ours += m->length();
        }
      },
      [&] {
        for (const auto& c : cubics) {
          theirs += Geom::bezier_length(Geom::Point(c[0].x, c[0].y), Geom::Point(c[1].x, c[1].y),
                                        Geom::Point(c[2].x, c[2].y), Geom::Point(c[3].x, c[3].y), tolerance);
        }
      });
  benchmark::DoNotOptimize(ours);
  benchmark::DoNotOptimize(theirs);
}
BENCHMARK(BM_ContourLength_VsLib2geom)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime();

// Arg: lib2geom's precision, 0 for its default (1e-6), 1 for 1e-12.
void BM_CubicCrossings_VsLib2geom(benchmark::State& state) {
  const auto cubics = randomCubics(20000);
  std::vector<Geom::CubicBezier> geom;
  for (const auto& c : cubics) geom.push_back(toGeom(c));
  const double eps = state.range(0) == 0 ? Geom::EPSILON : 1e-12;
  size_t ours = 0;
  size_t theirs = 0;
  compare(
      state, "lib2geom",
      [&] {
        for (size_t i = 0; i + 1 < cubics.size(); i += 2) {
          Intersections x;
          ours += static_cast<size_t>(intersectCubics(cubics[i].data(), cubics[i + 1].data(), &x));
        }
      },
      [&] {
        for (size_t i = 0; i + 1 < geom.size(); i += 2) theirs += geom[i].intersect(geom[i + 1], eps).size();
      });
  state.counters["crossings_ours"] = static_cast<double>(ours) / static_cast<double>(state.iterations());
  state.counters["crossings_lib2geom"] =
      static_cast<double>(theirs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CubicCrossings_VsLib2geom)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime();

// Fills the paths and strokes them (width 6, round caps and joins): pathgeom's outline filled by
// cairo against cairo's own stroker, on the same A8 surface.
void BM_FillStroke_VsCairo(benchmark::State& state) {
  const std::vector<Path> paths = bench::realLookingPaths();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 400, 260);
  cairo_t* cr = cairo_create(surface);
  StrokeParams params;
  params.width = 6;
  params.join = Join::Round;
  params.cap = Cap::Round;
  constexpr int kRounds = 50;
  compare(
      state, "cairo",
      [&] {
        for (int r = 0; r < kRounds; ++r) {
          for (const Path& p : paths) {
            testing::toCairo(cr, p, 0.25f);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
            Path outline;
            strokePath(p, params, &outline);
            testing::toCairo(cr, outline, 0.25f);
            cairo_fill(cr);
          }
        }
      },
      [&] {
        cairo_set_line_width(cr, 6);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int r = 0; r < kRounds; ++r) {
          for (const Path& p : paths) {
            testing::toCairo(cr, p, 0.25f);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
            cairo_stroke(cr);
          }
        }
      });
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_FillStroke_VsCairo)->Iterations(7)->UseManualTime();

}  // namespace
