#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix_kernels.h"
#include "vexa/src/core/path.h"

namespace {

using vexa::Matrix;
using vexa::Point;

constexpr int kPointCount = 1 << 20;

std::vector<Point> makePoints() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> u(-1000, 1000);
  std::vector<Point> points(kPointCount);
  for (auto& p : points) p = {u(rng), u(rng)};
  return points;
}

// mapPoints of 1M points through one matrix class, on one forced SIMD target (0 = scalar loop).
void mapPointsOnTarget(benchmark::State& state, int64_t target, Matrix matrix) {
  auto src = makePoints();
  std::vector<Point> dst(src.size());
  if (target != 0) {
    vexa::kernels::ForceTarget(target);
  }
  for (auto _ : state) {
    if (target != 0) {
      matrix.mapPoints(dst.data(), src.data(), kPointCount);
    } else {
      const float* m = matrix.values();
      uint32_t type = matrix.getType() & 0x0F;
      if (type >= Matrix::PerspectiveMask) {
        vexa::kernels::scalar::PerspPoints(m, dst.data(), src.data(), kPointCount);
      } else if (type >= Matrix::AffineMask) {
        vexa::kernels::scalar::AffinePoints(m, dst.data(), src.data(), kPointCount);
      } else {
        vexa::kernels::scalar::ScalePoints(m, dst.data(), src.data(), kPointCount);
      }
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  vexa::kernels::ForceTarget(0);
  state.SetItemsProcessed(state.iterations() * kPointCount);
}

void registerMatrixBenchmarks() {
  Matrix affine;
  affine.setRotate(30);
  affine.postScale(2, 3);
  affine.postTranslate(5, 7);
  Matrix scale = Matrix::MakeScale(2, 3);
  scale.postTranslate(5, 7);
  Matrix persp = Matrix::MakeAll(1, 0.2f, 3, 0.1f, 1, 4, 0.001f, 0.002f, 1);
  const std::pair<const char*, Matrix> kinds[] = {{"Scale", scale}, {"Affine", affine}, {"Persp", persp}};
  std::vector<int64_t> targets = vexa::kernels::AvailableTargets();
  targets.push_back(0);
  for (int64_t target : targets) {
    std::string name = target == 0 ? "ScalarReference" : hwy::TargetName(target);
    for (const auto& [kind, matrix] : kinds) {
      benchmark::RegisterBenchmark(
          ("BM_MapPoints1M_" + std::string(kind) + "_" + name).c_str(),
          [target, m = matrix](benchmark::State& state) { mapPointsOnTarget(state, target, m); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

const bool registered = (registerMatrixBenchmarks(), true);

// Builds a path of n mixed segments and asks for its bounds (computed once, then cached).
void BM_Path_BuildAndBounds(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  for (auto _ : state) {
    vexa::Path path;
    path.moveTo(0, 0);
    for (int i = 0; i < segments; ++i) {
      float x = static_cast<float>(i);
      switch (i % 3) {
        case 0:
          path.lineTo(x, x * 0.5f);
          break;
        case 1:
          path.quadTo(x, -x, x + 1, 0);
          break;
        default:
          path.cubicTo(x, 1, x + 1, -1, x + 2, 0);
          break;
      }
    }
    path.close();
    benchmark::DoNotOptimize(path.getBounds());
    benchmark::DoNotOptimize(path.getBounds());
  }
  state.SetItemsProcessed(state.iterations() * segments);
}
BENCHMARK(BM_Path_BuildAndBounds)->Arg(16)->Arg(1024)->Arg(65536);

void BM_Path_CopyOnWrite(benchmark::State& state) {
  vexa::Path base;
  base.addRect(vexa::Rect::MakeLTRB(0, 0, 100, 100));
  for (auto _ : state) {
    vexa::Path copy = base;
    copy.lineTo(5, 5);
    benchmark::DoNotOptimize(copy.getBounds());
  }
}
BENCHMARK(BM_Path_CopyOnWrite);

}  // namespace
