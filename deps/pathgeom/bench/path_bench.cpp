// Path geometry against its peers, side by side in one run:
//   fill and stroke of real-looking paths: pathgeom's stroker (outline filled by cairo) against
//   cairo's own stroker; boolean operations: pathgeom against Clipper (inputs flattened for it).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <clipper.hpp>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "../tests/cairo_oracle.h"
#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"
#include "pathgeom/stroke.h"
#include "real_looking_paths.h"

namespace {

using namespace pathgeom;
using bench::realLookingPaths;

// Conics reach cairo as quadratics within a quarter unit, as a renderer would flatten them.
void toCairo(cairo_t* cr, const Path& path) {
  testing::toCairo(cr, path, 0.25f);
}

struct Surface {
  Surface() {
    s = cairo_image_surface_create(CAIRO_FORMAT_A8, 400, 260);
    cr = cairo_create(s);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  cairo_surface_t* s;
  cairo_t* cr;
};

void BM_FillStroke_Pathgeom(benchmark::State& state) {
  auto paths = realLookingPaths();
  Surface surf;
  StrokeParams params;
  params.width = 6;
  params.join = Join::Round;
  params.cap = Cap::Round;
  for (auto _ : state) {
    for (const Path& p : paths) {
      toCairo(surf.cr, p);
      cairo_fill(surf.cr);
      Path outline;
      strokePath(p, params, &outline);
      toCairo(surf.cr, outline);
      cairo_set_fill_rule(surf.cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(surf.cr);
    }
  }
}
BENCHMARK(BM_FillStroke_Pathgeom);

void BM_FillStroke_Cairo(benchmark::State& state) {
  auto paths = realLookingPaths();
  Surface surf;
  cairo_set_line_width(surf.cr, 6);
  cairo_set_line_join(surf.cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(surf.cr, CAIRO_LINE_CAP_ROUND);
  for (auto _ : state) {
    for (const Path& p : paths) {
      toCairo(surf.cr, p);
      cairo_fill_preserve(surf.cr);
      cairo_stroke(surf.cr);
    }
  }
}
BENCHMARK(BM_FillStroke_Cairo);

// The stroker alone, no rasterising.
void BM_Stroke_PathgeomGeometry(benchmark::State& state) {
  auto paths = realLookingPaths();
  StrokeParams params;
  params.width = 6;
  params.join = Join::Miter;
  for (auto _ : state) {
    for (const Path& p : paths) {
      Path outline;
      strokePath(p, params, &outline);
      benchmark::DoNotOptimize(outline.countPoints());
    }
  }
}
BENCHMARK(BM_Stroke_PathgeomGeometry);

// Boolean operands: overlapping circles and rounded rectangles (curves), and random polygons.
std::pair<Path, Path> booleanOperands(int kind) {
  Path a, b;
  if (kind == 0) {
    for (int i = 0; i < 8; ++i) a.addCircle(50 + i * 35, 100, 40);
    for (int i = 0; i < 8; ++i)
      b.addRoundRect(Rect::MakeXYWH(30 + i * 35, 60 + (i % 2) * 30, 50, 60), 10, 10);
  } else {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> c(0, 300);
    for (int poly = 0; poly < 2; ++poly) {
      Path& p = poly ? b : a;
      p.moveTo(c(rng), c(rng));
      for (int i = 0; i < 60; ++i) p.lineTo(c(rng), c(rng));
      p.close();
    }
  }
  return {a, b};
}

ClipperLib::Paths flattenForClipper(const Path& path) {
  ClipperLib::Paths out;
  PathIter iter(path, true);
  Point pts[4];
  auto add = [&](Point p) {
    out.back().push_back(
        {static_cast<ClipperLib::cInt>(p.x * 1000), static_cast<ClipperLib::cInt>(p.y * 1000)});
  };
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        out.emplace_back();
        add(pts[0]);
        break;
      case Verb::Line:
        add(pts[1]);
        break;
      case Verb::Quad:
        for (int i = 1; i <= 16; ++i) add(evalQuadAt(pts, i / 16.f));
        break;
      case Verb::Conic: {
        Conic k(pts, iter.conicWeight());
        for (int i = 1; i <= 16; ++i) add(k.evalAt(i / 16.f));
        break;
      }
      case Verb::Cubic:
        for (int i = 1; i <= 16; ++i) add(evalCubicAt(pts, i / 16.f));
        break;
      default:
        break;
    }
  }
  return out;
}

void BM_Boolean_Pathgeom(benchmark::State& state) {
  auto [a, b] = booleanOperands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (PathOp op : {PathOp::Union, PathOp::Intersect, PathOp::Difference, PathOp::XOR}) {
      Path r;
      Op(a, b, op, &r);
      benchmark::DoNotOptimize(r.countVerbs());
    }
  }
}
BENCHMARK(BM_Boolean_Pathgeom)->Arg(0)->Arg(1);

void BM_Boolean_Clipper(benchmark::State& state) {
  auto [a, b] = booleanOperands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClipperLib::Paths pa = flattenForClipper(a), pb = flattenForClipper(b);
    for (auto ct :
         {ClipperLib::ctUnion, ClipperLib::ctIntersection, ClipperLib::ctDifference, ClipperLib::ctXor}) {
      ClipperLib::Clipper clip;
      clip.AddPaths(pa, ClipperLib::ptSubject, true);
      clip.AddPaths(pb, ClipperLib::ptClip, true);
      ClipperLib::Paths sol;
      clip.Execute(ct, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      benchmark::DoNotOptimize(sol.size());
    }
  }
}
BENCHMARK(BM_Boolean_Clipper)->Arg(0)->Arg(1);

}  // namespace
