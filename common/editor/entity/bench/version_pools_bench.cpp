// Decoding and encoding the 100k-node-change Version through the real entity pools: cold (a
// fresh registry published before each iteration, untimed) and warm (the values already pooled).
// run_version_pools_bench.sh runs it beside kiwi-schema doing the same work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// Counts heap allocations, reported per node change.
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace Schema {
namespace {

constexpr uint32_t kNodeCount = 100000;

// The recipe of the schema Version benchmark and of version_bench.js.
std::shared_ptr<Version> makeVersion() {
  auto version = std::make_shared<Version>();
  std::vector<std::shared_ptr<NodeChange>> changes;
  changes.reserve(kNodeCount);
  for (uint32_t i = 0; i < kNodeCount; ++i) {
    auto c = std::make_shared<NodeChange>();
    auto guid = std::make_shared<GUID>();
    guid->set_sessionNumber(1);
    guid->set_localNumber(i);
    c->set_guid(guid);
    c->set_phase(NodePhase(0));
    auto parent = std::make_shared<ParentIndex>();
    auto parentGuid = std::make_shared<GUID>();
    parentGuid->set_sessionNumber(1);
    parentGuid->set_localNumber(i / 10);
    parent->set_guid(parentGuid);
    parent->set_position("a" + std::to_string(i % 7));
    c->set_parentIndex(parent);
    c->set_type(NodeType::FRAME);
    c->set_name("Node " + std::to_string(i));
    c->set_visible(true);
    c->set_opacity(0.5f);
    auto size = std::make_shared<Vector>();
    size->set_x(100);
    size->set_y(50);
    c->set_size(size);
    auto transform = std::make_shared<Matrix>();
    transform->set_m00(1);
    transform->set_m11(1);
    transform->set_m02(float(i % 1000));
    transform->set_m12(float(i / 1000));
    c->set_transform(transform);
    auto paint = std::make_shared<Paint>();
    paint->set_type(PaintType::SOLID);
    auto color = std::make_shared<Color>();
    color->set_r(0.25f);
    color->set_g(0.5f);
    color->set_b(0.75f);
    color->set_a(1);
    paint->set_color(color);
    paint->set_opacity(1);
    paint->set_visible(true);
    c->set_fillPaints({paint});
    changes.push_back(std::move(c));
  }
  version->set_nodeChanges(changes);
  return version;
}

std::vector<uint8_t> encodedVersion() {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  kiwi::ByteBuffer bb;
  makeVersion()->encode(bb);
  return {bb.data(), bb.data() + bb.size()};
}

const std::vector<uint8_t>& versionBytes() {
  static const std::vector<uint8_t> bytes = encodedVersion();
  return bytes;
}

void report(benchmark::State& state, uint64_t bytes, uint64_t allocations) {
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["bytes"] = double(bytes);
  state.counters["allocs_per_change"] = double(allocations) / double(state.iterations()) / kNodeCount;
  if (auto pools = entity::globalEntityPools()) state.counters["pool_bytes"] = double(pools->memoryUsage());
}

void BM_VersionPools_DecodeCold(benchmark::State& state) {
  const auto& bytes = versionBytes();
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    entity::publishEntityPools(std::make_shared<entity::EntityPools>());
    uint64_t before = gAllocations.load();
    state.ResumeTiming();
    {
      Version decoded;
      kiwi::ByteBuffer in(bytes.data(), bytes.size());
      benchmark::DoNotOptimize(decoded.decode(in, nullptr));
      state.PauseTiming();  // the decoded Version is freed untimed
      allocations += gAllocations.load() - before;
    }
    state.ResumeTiming();
  }
  report(state, bytes.size(), allocations);
}
BENCHMARK(BM_VersionPools_DecodeCold)->Unit(benchmark::kMillisecond);

void BM_VersionPools_DecodeWarm(benchmark::State& state) {
  const auto& bytes = versionBytes();
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  {
    Version first;
    kiwi::ByteBuffer in(bytes.data(), bytes.size());
    first.decode(in, nullptr);
  }
  uint64_t allocations = 0;
  for (auto _ : state) {
    uint64_t before = gAllocations.load();
    {
      Version decoded;
      kiwi::ByteBuffer in(bytes.data(), bytes.size());
      benchmark::DoNotOptimize(decoded.decode(in, nullptr));
      state.PauseTiming();  // as in the cold run, the decoded Version is freed untimed
      allocations += gAllocations.load() - before;
    }
    state.ResumeTiming();
  }
  report(state, bytes.size(), allocations);
}
BENCHMARK(BM_VersionPools_DecodeWarm)->Unit(benchmark::kMillisecond);

void BM_VersionPools_Encode(benchmark::State& state) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  auto version = makeVersion();
  uint64_t bytes = 0, allocations = 0;
  for (auto _ : state) {
    uint64_t before = gAllocations.load();
    kiwi::ByteBuffer bb;
    version->encode(bb);
    bytes = bb.size();
    benchmark::DoNotOptimize(bb.data());
    allocations += gAllocations.load() - before;
  }
  report(state, bytes, allocations);
}
BENCHMARK(BM_VersionPools_Encode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Schema
