// The document tree beside plain floors, in one run. Each iteration times both once; the counters
// hold the best of each and their ratio:
// - a transaction over 10k nodes (one field each), its commit, undo and redo, against writing the
//   same deltas straight into the data cache three times;
// - 10k inserts in one transaction against 10k plain data-cache puts;
// - the hierarchy index's bulk build of 100k nodes against a stable sort of the same pairs;
// - a depth-first walk of 100k nodes against a walk over a plain vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "dataproc/bench/bench_timing.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

using bench::millis;
using bench::report;

// Document 1, page 2 and `count` frames on the page, keys spread evenly.
struct Flat : testing::TreeFixture {
  std::vector<NodePtr> frames;
  explicit Flat(uint32_t count) {
    add(1, 1);
    add(2, 2, 1, "O");
    std::string key = "!";
    for (uint32_t i = 0; i < count; ++i) {
      frames.push_back(add(100000 + i, 4, 2, key));
      key = entity::Decimal(key).next().digits();
    }
  }
};

void BM_NodeTree_TransactionCommitUndoRedo10k(benchmark::State& state) {
  constexpr uint32_t kNodes = 10000;
  double bestOurs = 1e300;
  double bestPeer = 1e300;
  uint32_t round = 0;
  for (auto _ : state) {
    Flat tree(kNodes);
    auto editor = NodeTreeEditor::attachTo(*tree.tree);
    auto commander = std::make_shared<Commander>();
    for (const NodePtr& node : tree.frames) node->ownProperty()->set(8, 0);
    ++round;
    double ours = millis([&] {
      NodeTreeEditor::Changes changes;
      changes.reserve(kNodes);
      for (const NodePtr& node : tree.frames) {
        auto change = std::make_shared<entity::SharedProperty>();
        change->set(8, round);
        changes.emplace_back(node, change);
      }
      editor->applyChanges(changes);
      editor->commit(commander, 3);
      commander->undo();
      commander->redo();
    });
    auto data = tree.tree->dataCache();
    double peer = millis([&] {
      for (uint32_t pass = 0; pass < 3; ++pass) {
        for (const NodePtr& node : tree.frames) {
          auto delta = std::make_shared<entity::SharedProperty>();
          delta->set(8, round + pass);
          data->commit(node->nodeId(), delta);
        }
      }
    });
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
    state.SetIterationTime(ours / 1000);
  }
  report(state, bestOurs, bestPeer);
}
BENCHMARK(BM_NodeTree_TransactionCommitUndoRedo10k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_NodeTree_Insert10kOneTransaction(benchmark::State& state) {
  constexpr uint32_t kNodes = 10000;
  double bestOurs = 1e300;
  double bestPeer = 1e300;
  for (auto _ : state) {
    Flat tree(0);
    auto editor = NodeTreeEditor::attachTo(*tree.tree);
    auto commander = std::make_shared<Commander>();
    std::vector<NodePtr> nodes;
    std::vector<std::shared_ptr<entity::SharedProperty>> properties;
    for (uint32_t i = 0; i < kNodes; ++i) {
      properties.push_back(testing::nodeProperty(300000 + i, 4, 0, ""));
      nodes.push_back(testing::makeNode(properties.back()));
    }
    NodePtr page = tree.tree->getNodeImpl(plainId(2));
    double ours = millis([&] {
      editor->insertNodes(page, nodes, 0);
      editor->commit(commander, 3);
    });
    DataCache floor;
    double peer = millis([&] {
      for (uint32_t i = 0; i < kNodes; ++i) floor.put(nodes[i]->nodeId(), properties[i]);
    });
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
    state.SetIterationTime(ours / 1000);
  }
  report(state, bestOurs, bestPeer);
}
BENCHMARK(BM_NodeTree_Insert10kOneTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 100k nodes under 1000 parents, keys in a scrambled order.
struct Wide {
  testing::TreeFixture f;
  entity::NodeIdMap<NodePtr> nodes;
  std::vector<std::pair<std::pair<uint32_t, std::string>, uint32_t>> pairs;
  Wide() {
    f.add(1, 1);
    f.add(2, 2, 1, "O");
    for (uint32_t p = 0; p < 1000; ++p) f.add(200000 + p, 4, 2, "O");
    uint32_t scramble = 12345;
    for (uint32_t i = 0; i < 100000; ++i) {
      scramble = scramble * 1103515245u + 12345u;
      uint32_t parent = 200000 + i % 1000;
      std::string key(1, char(' ' + 1 + (scramble >> 16) % 90));
      key += char(' ' + 1 + (scramble >> 8) % 90);
      auto property = testing::nodeProperty(400000 + i, 6, parent, key);
      NodePtr node = testing::makeNode(property);
      f.cache->save(node);
      nodes[node->nodeId()] = node;
      pairs.push_back({{parent, key}, 400000 + i});
    }
  }
};

void BM_HierarchyIndex_Build100k(benchmark::State& state) {
  Wide wide;
  double bestOurs = 1e300;
  double bestPeer = 1e300;
  for (auto _ : state) {
    HierarchyIndex index;
    index.setDelegate(wide.f.index->delegate());
    double ours = millis([&] { index.build(wide.nodes, nullptr); });
    auto pairs = wide.pairs;
    double peer = millis([&] {
      std::stable_sort(pairs.begin(), pairs.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    });
    benchmark::DoNotOptimize(pairs.data());
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
    state.SetIterationTime(ours / 1000);
  }
  report(state, bestOurs, bestPeer);
}
BENCHMARK(BM_HierarchyIndex_Build100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NodeTree_DepthFirstWalk100k(benchmark::State& state) {
  Wide wide;
  wide.f.index->build(wide.nodes, nullptr);
  NodePtr doc = wide.f.tree->document();
  std::vector<NodePtr> flat;
  for (const auto& [id, node] : wide.nodes) flat.push_back(node);
  double bestOurs = 1e300;
  double bestPeer = 1e300;
  for (auto _ : state) {
    uint64_t visited = 0;
    double ours = millis([&] {
      wide.f.tree->depthFirstTraversal(doc, [&](const NodePtr& node) {
        visited += node->nodeId()->guid().localNumber();
        return true;
      });
    });
    uint64_t plain = 0;
    double peer = millis([&] {
      for (const NodePtr& node : flat) plain += node->nodeId()->guid().localNumber();
    });
    benchmark::DoNotOptimize(visited + plain);
    bestOurs = std::min(bestOurs, ours);
    bestPeer = std::min(bestPeer, peer);
    state.SetIterationTime(ours / 1000);
  }
  report(state, bestOurs, bestPeer);
}
BENCHMARK(BM_NodeTree_DepthFirstWalk100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dataproc
