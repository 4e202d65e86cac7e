// Encoding and decoding a large synthetic Version (100k node changes); bench/version_bench.js does
// the same work with kiwi-schema and bench/run_version_bench.sh runs both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "schema/bench/version_recipe.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

MemoryPools& pools() {
  static MemoryPools* instance = new MemoryPools;
  return *instance;
}

// The synthetic Version's encoding, as the decode and skip benchmarks read it.
std::vector<uint8_t> encodedVersion() {
  kiwi::ByteBuffer bb;
  makeVersion()->encode(bb);
  return {bb.data(), bb.data() + bb.size()};
}

void BM_Version_Encode(benchmark::State& state) {
  pools();
  auto version = makeVersion();
  uint64_t bytes = 0;
  for (auto _ : state) {
    kiwi::ByteBuffer bb;
    version->encode(bb);
    bytes = bb.size();
    benchmark::DoNotOptimize(bb.data());
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Version_Encode)->Unit(benchmark::kMillisecond);

void BM_Version_Decode(benchmark::State& state) {
  pools();
  const std::vector<uint8_t> bytes = encodedVersion();
  for (auto _ : state) {
    Version decoded;
    kiwi::ByteBuffer in(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(decoded.decode(in, nullptr));
  }
  state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_Version_Decode)->Unit(benchmark::kMillisecond);

void BM_Version_Skip(benchmark::State& state) {
  pools();
  const std::vector<uint8_t> bytes = encodedVersion();
  for (auto _ : state) {
    kiwi::ByteBuffer in(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(Version::skip(in, nullptr));
  }
  state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_Version_Skip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Schema
