// Encoding and decoding a large synthetic Version (100k node changes); bench/version_bench.js does
// the same work with kiwi-schema and bench/run_version_bench.sh runs both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

constexpr uint32_t kNodeCount = 100000;

// The same recipe as version_bench.js.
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
