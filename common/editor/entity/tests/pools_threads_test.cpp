// Eight threads converting and restoring the same values through one registry's handler tables:
// every value gets one id, ids stay dense, and every restored value equals what was converted,
// also while other threads append. Built under the thread sanitizer this also checks the locking.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/roundtrip.h"

namespace {

using entity::EntityPools;
using entity::kNoId;
using PaintList = std::vector<std::shared_ptr<Schema::Paint>>;

constexpr int kThreads = 8;
constexpr int kValues = 300;

struct Inputs {
  std::vector<std::string> strings;
  std::vector<std::shared_ptr<Schema::Vector>> vectors;
  std::vector<PaintList> paints;
  std::vector<std::vector<float>> dashes;
};

// Each thread gets its own copies (conversion writes nested ids into a value's own block).
Inputs makeInputs() {
  Inputs in;
  for (int i = 0; i < kValues; ++i) {
    in.strings.push_back("name " + std::to_string(i % 200));
    auto v = std::make_shared<Schema::Vector>();
    v->set_x(float(i % 150));
    v->set_y(1.0f);
    in.vectors.push_back(v);
    PaintList list;
    for (int k = 0; k < 1 + (i % 100) % 3; ++k) {
      Schema::RandomChoices rng(uint64_t(i % 100) * 7 + uint64_t(k));
      auto p = std::make_shared<Schema::Paint>();
      Schema::fillRandom(*p, rng, 2);
      list.push_back(p);
    }
    in.paints.push_back(list);
    in.dashes.push_back(std::vector<float>(size_t(1 + i % 5), float(i % 40)));
  }
  return in;
}

TEST(PoolsThreadsTest, ConvertAndRestoreFromEightThreads) {
  EntityPools pools;
  const auto& convert = pools.convertHandlers();
  const auto& restore = pools.restoreHandlers();
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Inputs in = makeInputs();
      auto& out = ids[t];
      for (int n = 0; n < kValues; ++n) {
        int i = (n * 7 + t * 37) % kValues;  // each thread in its own order
        uint32_t s = convert.at(5)(in.strings[i]);
        uint32_t v = convert.at(11)(in.vectors[i]);
        uint32_t p = convert.at(21)(in.paints[i]);
        uint32_t d = convert.at(89)(in.dashes[i]);
        if (std::any_cast<std::string>(restore.at(5)(s)) != in.strings[i]) ++mismatches[t];
        auto vb = std::any_cast<std::shared_ptr<const Schema::Vector>>(restore.at(11)(v));
        if (!Schema::poolEqualsOf(*vb, *in.vectors[i])) ++mismatches[t];
        auto pb = std::any_cast<PaintList>(restore.at(21)(p));
        if (pb.size() != in.paints[i].size()) ++mismatches[t];
        for (size_t k = 0; k < pb.size() && k < in.paints[i].size(); ++k)
          if (!Schema::poolEqualsOf(*pb[k], *in.paints[i][k])) ++mismatches[t];
        if (std::any_cast<std::vector<float>>(restore.at(89)(d)) != in.dashes[i]) ++mismatches[t];
        // A restored list handed back reads the pooled copies and leaves them alone.
        if (convert.at(21)(restore.at(21)(p)) != p) ++mismatches[t];
        out.resize(size_t(kValues) * 4);
        out[size_t(i) * 4] = s;
        out[size_t(i) * 4 + 1] = v;
        out[size_t(i) * 4 + 2] = p;
        out[size_t(i) * 4 + 3] = d;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << t;
    EXPECT_EQ(ids[t], ids[0]) << t;
  }
  // Dense ids: every pool holds exactly the distinct values, numbered from 0.
  auto distinct = [&](int column) {
    std::set<uint32_t> s;
    for (int i = 0; i < kValues; ++i) s.insert(ids[0][size_t(i) * 4 + column]);
    return s;
  };
  std::set<uint32_t> strings = distinct(0), vectors = distinct(1);
  EXPECT_EQ(strings.size(), 200u);
  EXPECT_LT(*strings.rbegin(), pools.typedPoolForField<std::string>(5)->size());  // paints add strings too
  EXPECT_EQ(vectors.size(), 150u);
  EXPECT_EQ(*vectors.rbegin(), 149u);
  EXPECT_EQ(pools.typedPoolForField<Schema::Vector>(11)->size(), 150u);
  EXPECT_LE(distinct(2).size(), 100u);  // random paints may repeat
  EXPECT_EQ(distinct(3).size(), 40u);
  for (uint32_t id : distinct(2)) EXPECT_LT(id, pools.arrayPool().size());
}

}  // namespace
