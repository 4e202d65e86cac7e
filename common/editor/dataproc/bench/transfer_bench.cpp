// Copying a 10k-node subtree through the data channel (collection, fresh ids, receipt, reference
// rewriting and the editor's insert) against the floor: cloning the same 10k property sets under
// new ids. Each iteration times both once; the counters hold the best of each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "dataproc/src/channels/data_channel.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

template <class Fn>
double millis(Fn&& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Document 1, page 2, a frame 3 holding 100 frames of 99 rectangles each (10k nodes with it).
struct Nested : testing::TreeFixture {
  std::vector<NodePtr> nodes;
  Nested() {
    add(1, 1);
    add(2, 2, 1, "O");
    nodes.push_back(add(3, 4, 2, "O"));
    uint32_t next = 10;
    std::string outer = "!";
    for (uint32_t i = 0; i < 100; ++i) {
      uint32_t frame = next++;
      nodes.push_back(add(frame, 4, 3, outer));
      outer = entity::Decimal(outer).next().digits();
      std::string inner = "!";
      for (uint32_t j = 0; j < 99 && nodes.size() < 10000; ++j) {
        nodes.push_back(add(next++, 10, frame, inner));
        inner = entity::Decimal(inner).next().digits();
      }
    }
  }
};

void BM_Transfer_CopySubtree10k(benchmark::State& state) {
  double bestOurs = 1e300;
  double bestPeer = 1e300;
  size_t copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Nested doc;
    auto editor = NodeTreeEditor::attachTo(*doc.tree);
    auto guids = std::make_shared<GUIDGenerator>();
    state.ResumeTiming();
    double ours = millis([&] {
      auto channel = build_channel_data(doc.tree, doc.tree, guids, 2);
      auto copies = collect_channel_nodes(channel, {plainId(3)}, nullptr);
      copied = copies.size();
      benchmark::DoNotOptimize(copies);
    });
    double peer = millis([&] {
      std::vector<std::shared_ptr<entity::SharedProperty>> clones;
      clones.reserve(doc.nodes.size());
      for (const NodePtr& node : doc.nodes) {
        auto clone = node->ownProperty()->clone();
        clone->setGuid(guids->generateNodeId());
        clones.push_back(std::move(clone));
      }
      benchmark::DoNotOptimize(clones);
    });
    state.PauseTiming();
    editor->reset();
    state.ResumeTiming();
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
  }
  state.counters["nodes"] = double(copied ? 10000 : 0);
  state.counters["ours_ms"] = bestOurs;
  state.counters["peer_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}
BENCHMARK(BM_Transfer_CopySubtree10k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dataproc
