// Node values through the registry's handler tables against the same values put to and read from
// the pools directly (the floor), in one run: 1M converts and restores of paint lists, vectors
// and strings on 1 and 8 threads. Each iteration times both paths once; the counters hold the
// best of each and their ratio (handlers / direct).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entity/src/pools/entity_pools.h"

namespace {

using entity::EntityPools;
using PaintList = std::vector<std::shared_ptr<Schema::Paint>>;

constexpr int kOps = 1000000;
constexpr int kDistinct = 1000;

using Range = std::function<void(int begin, int end)>;

// Runs body(begin, end) over [0, kOps) split between `threads` threads; answers ms.
double timed(int threads, const Range& body) {
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(body, kOps * t / threads, kOps * (t + 1) / threads);
  for (auto& th : pool) th.join();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration, on a fresh registry: the handler path converts and restores `field`'s values
// (each thread takes its own from `held`), then the direct path runs what `direct` makes for each
// thread. Counters: the best time of each path and their ratio.
void comparePaths(benchmark::State& state, uint32_t field, const std::function<std::vector<std::any>()>& held,
                  const std::function<Range(const EntityPools&)>& direct) {
  const int threads = int(state.range(0));
  double bestHandlers = 1e300, bestDirect = 1e300;
  for (auto _ : state) {
    EntityPools pools;
    const auto& convert = pools.convertHandlers().at(field);
    const auto& restore = pools.restoreHandlers().at(field);
    double h = timed(threads, [&](int begin, int end) {
      std::vector<std::any> values = held();
      for (int i = begin; i < end; ++i)
        benchmark::DoNotOptimize(restore(convert(values[size_t(i % kDistinct)])));
    });
    double d = timed(threads, [&](int begin, int end) { direct(pools)(begin, end); });
    bestHandlers = std::min(bestHandlers, h);
    bestDirect = std::min(bestDirect, d);
    state.SetIterationTime(h / 1000);
  }
  state.counters["handlers_ms"] = bestHandlers;
  state.counters["direct_ms"] = bestDirect;
  state.counters["ratio"] = bestHandlers / bestDirect;
  state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
}

// Fresh paint lists: converting writes nested ids into a value's own block, so no two threads
// share one.
std::vector<PaintList> paintLists() {
  std::vector<PaintList> out;
  for (int i = 0; i < kDistinct; ++i) {
    PaintList list;
    for (int k = 0; k < 1 + i % 3; ++k) {
      auto p = std::make_shared<Schema::Paint>();
      auto c = std::make_shared<Schema::Color>();
      c->set_r(float(i) / kDistinct);
      c->set_g(float(k) / 4);
      p->set_type(Schema::PaintType(0));
      p->set_color(c);
      p->set_opacity(1.0f - float(k) / 8);
      p->set_visible(true);
      list.push_back(p);
    }
    out.push_back(std::move(list));
  }
  return out;
}

void BM_NodeValues_PaintLists(benchmark::State& state) {
  auto held = [] {
    auto lists = paintLists();
    return std::vector<std::any>(lists.begin(), lists.end());
  };
  comparePaths(state, 21, held, [](const EntityPools& pools) -> Range {
    // The floor starts from values whose nested ids are current, as the handlers leave them.
    auto lists = std::make_shared<std::vector<PaintList>>(paintLists());
    auto internFn = pools._makeInternFn();
    for (auto& list : *lists)
      for (auto& p : list) p->internFields(internFn);
    return [lists, pool = pools.typedPoolForField<Schema::Paint>(21), &arrays = pools.arrayPool()](int begin,
                                                                                                   int end) {
      std::vector<uint32_t> ids;
      std::vector<const Schema::Paint*> back;
      for (int i = begin; i < end; ++i) {
        ids.clear();
        for (const auto& p : (*lists)[size_t(i % kDistinct)]) ids.push_back(pool->intern(*p));
        const entity::ArrayPool::Entry* e = arrays.entry(arrays.intern(ids.data(), uint32_t(ids.size())));
        back.clear();
        for (uint32_t k = 0; k < e->count; ++k) back.push_back(pool->get(e->words[k]));
        benchmark::DoNotOptimize(back.data());
      }
    };
  });
}
BENCHMARK(BM_NodeValues_PaintLists)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_NodeValues_Vector(benchmark::State& state) {
  std::vector<std::shared_ptr<Schema::Vector>> values;
  for (int i = 0; i < kDistinct; ++i) {
    auto v = std::make_shared<Schema::Vector>();
    v->set_x(float(i));
    v->set_y(float(i % 7));
    values.push_back(v);
  }
  auto held = [&] { return std::vector<std::any>(values.begin(), values.end()); };
  comparePaths(state, 11, held, [&](const EntityPools& pools) -> Range {
    return [&values, pool = pools.typedPoolForField<Schema::Vector>(11)](int begin, int end) {
      for (int i = begin; i < end; ++i)
        benchmark::DoNotOptimize(pool->get(pool->intern(*values[size_t(i % kDistinct)])));
    };
  });
}
BENCHMARK(BM_NodeValues_Vector)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_NodeValues_String(benchmark::State& state) {
  std::vector<std::string> values;
  for (int i = 0; i < kDistinct; ++i) values.push_back("Rectangle " + std::to_string(i));
  auto held = [&] { return std::vector<std::any>(values.begin(), values.end()); };
  comparePaths(state, 5, held, [&](const EntityPools& pools) -> Range {
    // A restored string is a copy, so the floor copies too.
    return [&values, pool = pools.typedPoolForField<std::string>(5)](int begin, int end) {
      for (int i = begin; i < end; ++i) {
        std::string copy = *pool->get(pool->intern(values[size_t(i % kDistinct)]));
        benchmark::DoNotOptimize(copy);
      }
    };
  });
}
BENCHMARK(BM_NodeValues_String)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
