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
#include "schema/bench/version_recipe.h"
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
  state.counters["allocs_per_change"] = double(allocations) / double(state.iterations()) / kVersionNodeCount;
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
