// Property-view reads beside their floor: 10 fields read through the memoised view of each of
// 100k nodes, against the same 10 fields read straight from the nodes' property sets, in one
// run. Counters give nanoseconds per field read of both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "entity/src/nodes/node_classes.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"

namespace {

constexpr int kNodes = 100000;
constexpr uint32_t kFields[10] = {4, 6, 7, 8, 15, 26, 27, 37, 58, 59};

struct Scene {
  std::vector<std::shared_ptr<entity::BaseNodeMixin>> nodes;
  std::vector<std::shared_ptr<entity::SharedProperty>> sets;
  std::shared_ptr<entity::NodeOwner> owner;
};

class Owner : public entity::NodeOwner {
 public:
  std::shared_ptr<entity::BaseNodeMixin> nodeById(const entity::NodeIdPtr& id) const override {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second;
  }
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> nodes;
};

entity::NodeIdPtr idOf(uint32_t session, uint32_t local) {
  return entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(entity::makeGuid(session, local), nullptr));
}

constexpr int kSources = 1000;

std::shared_ptr<entity::SharedProperty> setWith(uint32_t base, const entity::NodeIdPtr& id) {
  auto set = std::make_shared<entity::SharedProperty>();
  for (uint32_t field : kFields) set->set(field, field == 4 ? 4 : base + field);
  if (id) set->setGuid(id);
  return set;
}

// Plain frames (committed set over the type's prototype), or frames whose values come from an
// override level over one of 1000 nodes they inherit from (instances of a few components).
// `sets` holds, per node, a flat set with the words its view answers: the floor reads those.
Scene makeScene(bool inheriting) {
  Scene scene;
  auto owner = std::make_shared<Owner>();
  std::vector<std::shared_ptr<entity::BaseNodeMixin>> sources;
  if (inheriting) {
    for (int j = 0; j < kSources; ++j) {
      auto source = entity::make_scene_node(setWith(uint32_t(j), idOf(61, uint32_t(j))));
      owner->nodes[source->nodeId()] = source;
      source->setOwner(owner);
      sources.push_back(source);
    }
  }
  for (int i = 0; i < kNodes; ++i) {
    std::shared_ptr<entity::BaseNodeMixin> node;
    std::shared_ptr<entity::SharedProperty> flat;
    if (!inheriting) {
      node = entity::make_scene_node(setWith(uint32_t(i), idOf(60, uint32_t(i))));
      flat = setWith(uint32_t(i), nullptr);
    } else {
      const auto& source = sources[size_t(i % kSources)];
      auto own = std::make_shared<entity::SharedProperty>();
      own->set(4, 4);
      own->setGuid(idOf(60, uint32_t(i)));
      node = entity::make_scene_node(own);
      auto keeper = std::make_shared<entity::PropertyChainKeeper>(node->nodeId());
      flat = setWith(uint32_t(i % kSources), nullptr);
      for (uint32_t field : {15u, 26u, 27u}) {
        keeper->baseLevel()->set(field, uint32_t(i) + field);
        flat->set(field, uint32_t(i) + field);
      }
      node->setOverrideKeeper(keeper);
      node->setInheritFrom(source);
    }
    owner->nodes[node->nodeId()] = node;
    node->setOwner(owner);
    scene.nodes.push_back(node);
    scene.sets.push_back(flat);
  }
  scene.owner = owner;
  return scene;
}

void runViewsAgainstFloor(benchmark::State& state, bool inheriting) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  Scene scene = makeScene(inheriting);
  const auto& readers = scene.nodes;
  uint64_t sink = 0;
  // Fill the memo and check that the views answer what the floor reads.
  for (size_t i = 0; i < readers.size(); ++i) {
    for (uint32_t field : kFields) {
      if (readers[i]->propertyView()->get(field) != scene.sets[i]->get(field)) {
        state.SkipWithError("view and floor disagree");
        return;
      }
    }
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration viewTime{}, floorTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const auto& node : readers) {
      entity::PropertyReaderPtr view = node->propertyView();
      for (uint32_t field : kFields) {
        uint32_t word = 0;
        view->getInto(field, word);
        sink += word;
      }
    }
    const auto t1 = Clock::now();
    for (const auto& set : scene.sets) {
      for (uint32_t field : kFields) {
        uint32_t word = 0;
        set->getInto(field, word);
        sink += word;
      }
    }
    floorTime += Clock::now() - t1;
    viewTime += t1 - t0;
  }
  benchmark::DoNotOptimize(sink);
  const double reads = double(state.iterations()) * kNodes * 10;
  const double viewNs = std::chrono::duration<double, std::nano>(viewTime).count() / reads;
  const double floorNs = std::chrono::duration<double, std::nano>(floorTime).count() / reads;
  state.counters["view_ns_per_read"] = viewNs;
  state.counters["direct_ns_per_read"] = floorNs;
  state.counters["view_over_direct"] = viewNs / floorNs;
  entity::publishEntityPools(nullptr);
}

void BM_NodeViews_PlainNodes10Fields(benchmark::State& state) {
  runViewsAgainstFloor(state, false);
}
BENCHMARK(BM_NodeViews_PlainNodes10Fields)->Unit(benchmark::kMillisecond);

void BM_NodeViews_InheritingNodes10Fields(benchmark::State& state) {
  runViewsAgainstFloor(state, true);
}
BENCHMARK(BM_NodeViews_InheritingNodes10Fields)->Unit(benchmark::kMillisecond);

}  // namespace
