// Scaling and instance stores, without a peer (nothing independent does this): scaleProperties
// over 100k property sets with effects, text runs and paths by 1.5 and back; an instance store
// rebuild over 10k overrides and 10k derived changes; childOrBuild from 8 threads on one instance.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/scale_handlers.h"
#include "entity/src/utils/locking_required.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

std::shared_ptr<Schema::Vector> vec(float x, float y) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(x);
  v->set_y(y);
  return v;
}

std::vector<std::shared_ptr<entity::SharedProperty>> makeSets(int count) {
  std::vector<std::shared_ptr<entity::SharedProperty>> sets;
  sets.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto p = std::make_shared<entity::SharedProperty>();
    p->set_strokeWeight(float(1 + i % 7));
    p->set_cornerRadius(float(i % 13));
    p->set_size(vec(float(10 + i % 100), float(20 + i % 50)));
    auto effect = std::make_shared<Schema::Effect>();
    effect->set_type(Schema::EffectType(1));
    effect->set_offset(vec(1, float(i % 9)));
    effect->set_radius(float(i % 17));
    p->set_effects({effect});
    auto run = std::make_shared<Schema::NodeChange>();
    run->set_fontSize(float(8 + i % 30));
    auto text = std::make_shared<Schema::TextData>();
    text->set_characters("text " + std::to_string(i % 100));
    text->set_styleOverrideTable({run});
    p->set_textData(text);
    std::vector<uint8_t> bytes{1};
    for (float f : {float(i % 40), 2.0f}) {
      uint8_t b[4];
      std::memcpy(b, &f, 4);
      bytes.insert(bytes.end(), b, b + 4);
    }
    auto path = std::make_shared<Schema::Path>();
    path->set_commands(std::make_shared<std::vector<uint8_t>>(bytes));
    p->set_fillGeometry({path});
    sets.push_back(std::move(p));
  }
  return sets;
}

void BM_ScaleProperties_100kThereAndBack(benchmark::State& state) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  constexpr int kSets = 100000;
  auto sets = makeSets(kSets);
  const entity::ProKeyBitSet& keys = entity::scalablePropertyKeys();
  for (auto _ : state) {
    for (const auto& p : sets) {
      entity::scaleProperties(p, 1.5f, keys, 0);
      entity::scaleProperties(p, 1.0f / 1.5f, keys, 0);
    }
  }
  state.counters["per_set"] = benchmark::Counter(
      double(kSets), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  entity::publishEntityPools(nullptr);
}
BENCHMARK(BM_ScaleProperties_100kThereAndBack)->Unit(benchmark::kMillisecond)->Iterations(2);

// An instance as the store sees it.
class BenchInstance : public entity::InstanceNodeDelegate {
 public:
  explicit BenchInstance(std::shared_ptr<entity::SharedProperty> property)
      : id_(entity::convertNodeId("77:1")), property_(std::move(property)) {}
  entity::NodeIdPtr sourceNodeId() const override { return id_; }
  std::shared_ptr<Schema::GUID> headGuid() const override {
    return std::make_shared<Schema::GUID>(id_->guid());
  }
  std::shared_ptr<entity::BaseNodeMixin> mainComponent() const override { return nullptr; }
  const entity::NodeIdPtr& nodeIdRef() const override { return id_; }
  entity::PropertyReaderPtr propertyHolder() const override { return property_; }
  void setScale(float) override {}
  bool hasScale() const override { return false; }

 private:
  entity::NodeIdPtr id_;
  std::shared_ptr<entity::SharedProperty> property_;
};

std::shared_ptr<Schema::GUIDPath> pathTo(uint32_t local) {
  auto path = std::make_shared<Schema::GUIDPath>();
  path->set_nodeIds({std::make_shared<Schema::GUID>(entity::makeGuid(5, local))});
  return path;
}

void BM_InstanceStore_Rebuild10kOverrides10kDerived(benchmark::State& state) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  constexpr uint32_t kEntries = 10000;
  std::vector<std::shared_ptr<Schema::NodeChange>> overrides, derived;
  for (uint32_t i = 0; i < kEntries; ++i) {
    auto o = std::make_shared<Schema::NodeChange>();
    o->set_guidPath(pathTo(i % 2500 + 1));
    o->set_strokeWeight(float(i));
    o->set(383, i % 4);
    overrides.push_back(o);
    auto d = std::make_shared<Schema::NodeChange>();
    d->set_guidPath(pathTo(i % 5000 + 1));
    d->set_opacity(float(i % 100) / 100);
    d->set_visible(i % 2 == 0);
    derived.push_back(d);
  }
  auto property = std::make_shared<entity::SharedProperty>();
  property->setGuid(entity::convertNodeId("77:1"));
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_overrides(overrides);
  property->set_componentData(data);
  property->set_derivedSymbolData(derived);
  BenchInstance instance(property);
  entity::InstanceSubNodeStore store(&instance);
  for (auto _ : state) {
    store.forgetDerivedDataId();
    store.rebuildFrom(property, false);
  }
  benchmark::DoNotOptimize(store.keepers().size());
  entity::publishEntityPools(nullptr);
}
BENCHMARK(BM_InstanceStore_Rebuild10kOverrides10kDerived)->Unit(benchmark::kMillisecond);

entity::InstanceSubNodeStore* gSharedStore = nullptr;
BenchInstance* gSharedInstance = nullptr;

void BM_InstanceStore_ChildOrBuild_8Threads(benchmark::State& state) {
  if (state.thread_index() == 0) {
    dataproc::setLockingRequired(true);
    gSharedInstance = new BenchInstance(std::make_shared<entity::SharedProperty>());
    gSharedStore = new entity::InstanceSubNodeStore(gSharedInstance);
  }
  std::vector<entity::NodeIdPtr> paths;
  for (uint32_t i = 1; i <= 1000; ++i) paths.push_back(entity::convertNodeId("6:" + std::to_string(i)));
  auto builder = [](const entity::NodeIdPtr&) {
    return std::make_shared<entity::BaseNodeMixin>(std::make_shared<entity::SharedProperty>());
  };
  for (auto _ : state) {
    for (const auto& path : paths) benchmark::DoNotOptimize(gSharedStore->childOrBuild(path, builder));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
  if (state.thread_index() == 0) {
    delete gSharedStore;
    delete gSharedInstance;
    dataproc::setLockingRequired(false);
  }
}
BENCHMARK(BM_InstanceStore_ChildOrBuild_8Threads)->Threads(8)->UseRealTime();

}  // namespace
