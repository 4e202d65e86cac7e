// Node identifiers and paint reads, without a peer: paint lists read through the per-thread
// cache from 100k nodes, 1M identifier texts converted, and identifier chains interned from 8
// threads at once.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

void BM_GetFillPaints_CacheHit(benchmark::State& state) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  constexpr int kNodes = 100000;
  std::vector<std::shared_ptr<entity::SceneNode>> nodes;
  nodes.reserve(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    auto property = std::make_shared<entity::SharedProperty>();
    property->set(4, 4);
    auto paint = std::make_shared<Schema::Paint>();
    paint->set_opacity(float(i % 500) / 500);  // 500 distinct lists
    property->set_fillPaints({paint});
    nodes.push_back(entity::asSceneNode(entity::create_typed_node(property)));
  }
  for (const auto& n : nodes) benchmark::DoNotOptimize(&entity::getFillPaints(*n));  // fill the cache
  for (auto _ : state) {
    for (const auto& n : nodes) benchmark::DoNotOptimize(&entity::getFillPaints(*n));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
  state.counters["ns_per_call"] = benchmark::Counter(
      double(kNodes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  entity::publishEntityPools(nullptr);
}
BENCHMARK(BM_GetFillPaints_CacheHit)->Unit(benchmark::kMillisecond);

void BM_ConvertNodeIds_1M(benchmark::State& state) {
  std::vector<std::string> texts;
  texts.reserve(1000000);
  for (uint32_t i = 0; i < 1000000; ++i) {
    texts.push_back(i % 4
                        ? std::to_string(i % 7) + ":" + std::to_string(i)
                        : std::to_string(i % 7) + ":" + std::to_string(i) + ";3:" + std::to_string(i % 1000));
  }
  for (auto _ : state) benchmark::DoNotOptimize(entity::convertNodeIds(texts));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_ConvertNodeIds_1M)->Unit(benchmark::kMillisecond);

void BM_NodeIdIntern_8Threads(benchmark::State& state) {
  constexpr int kThreads = 8, kPerThread = 100000;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        auto& reg = entity::NodeIdRegistry::instance();
        for (int i = 0; i < kPerThread; ++i) {
          const Schema::GUID path[2] = {entity::makeGuid(uint32_t(t % 2), uint32_t(i)),
                                        entity::makeGuid(9, uint32_t(i % 64))};
          benchmark::DoNotOptimize(reg.internPath(path, 2, nullptr));
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kThreads * kPerThread);
}
BENCHMARK(BM_NodeIdIntern_8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
