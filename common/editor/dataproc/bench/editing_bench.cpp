// Editing services beside plain floors, in one run. Each iteration times both once; the counters
// hold the best of each and their ratio:
// - resolving 10 fields on each of 10k instances of one main component through the field value
//   resolver (cache cleared per iteration) against reading the same fields straight from the
//   instances' property views.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "dataproc/bench/bench_timing.h"
#include "dataproc/src/tree/field_value_resolver.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/tests/node_test_tree.h"

namespace dataproc {
namespace {

using entity::testing::idOf;
using entity::testing::props;

using bench::millis;
using bench::report;

constexpr uint32_t kFields[] = {15, 26, 32, 33, 34, 35, 45, 59, 60, 61};
constexpr int kInstances = 10000;

void BM_FieldResolution_Resolve10Fields10kInstances(benchmark::State& state) {
  auto previous = entity::globalEntityPools();
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  PropertyViewCache::invalidateAll();
  auto tree = std::make_shared<entity::testing::TestTree>();
  auto componentProps = props(15, idOf(95, 1));
  for (uint32_t field : kFields) {
    float v = float(field);
    uint32_t word;
    std::memcpy(&word, &v, 4);
    componentProps->set(field, word);
  }
  NodePtr component = tree->add(entity::make_node_by_type(componentProps, false));
  std::vector<NodePtr> instances;
  for (int i = 0; i < kInstances; ++i)
    instances.push_back(tree->add(entity::make_node_by_type(props(16, idOf(95, 100 + i)), false)));
  tree->attach(tree);
  for (const NodePtr& instance : instances) {
    instance->setInheritFrom(component);
    instance->setScaleFactor(std::make_shared<const float>(2.0f));
  }
  PropertyViewCache::invalidateAll();

  FieldValueResolver resolver;
  double bestOurs = 1e30, bestPeer = 1e30;
  for (auto _ : state) {
    resolver.clearCache();
    double ours = millis([&] {
      for (const NodePtr& instance : instances)
        for (uint32_t field : kFields)
          benchmark::DoNotOptimize(resolver.resolveValue(nullptr, instance, field, false));
    });
    double peer = millis([&] {
      for (const NodePtr& instance : instances) {
        auto view = instance->propertyView();
        for (uint32_t field : kFields) benchmark::DoNotOptimize(view->get(field));
      }
    });
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
    state.SetIterationTime(ours / 1000);
  }
  report(state, bestOurs, bestPeer);
  PropertyViewCache::invalidateAll();
  entity::publishEntityPools(previous);
}
BENCHMARK(BM_FieldResolution_Resolve10Fields10kInstances)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace dataproc
