// Interned node identifiers: one record per (GUID, parent), chained hashes, chains and threads.
#include "entity/src/utils/node_id.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using entity::makeGuid;
using entity::NodeIdRegistry;

TEST(NodeIdTest, ChainedHash) {
  EXPECT_EQ(entity::chainedGuidHash(makeGuid(1, 2), nullptr), 0x28CD94BF13ull);
  // 0x61C88647 + 0x9E3779B9 wraps to 0 in 32 bits: a = 0, and b = 0x9E3779B9 + 0.
  uint64_t h = 0;
  h ^= (h << 6) + 0x9E3779B9ull + (h >> 2);
  EXPECT_EQ(entity::chainedGuidHash(makeGuid(0x61C88647u, 0), nullptr), h);
}

// Exact hashes of records and the node-cache shard (the hash's low four bits) they land in.
TEST(NodeIdTest, RecordHashesAndShards) {
  auto& reg = NodeIdRegistry::instance();
  const entity::NodeIdRecord* zero = reg.intern(makeGuid(0, 0), nullptr);
  const entity::NodeIdRecord* oneTwo = reg.intern(makeGuid(1, 2), nullptr);
  const entity::NodeIdRecord* nested = reg.intern(makeGuid(1, 2), oneTwo);
  struct Row {
    const entity::NodeIdRecord* record;
    uint64_t hash;
    unsigned shard;
    const entity::NodeIdRecord* unparented;
    const entity::NodeIdRecord* root;
  };
  const Row kRows[] = {
      {zero, 0x28CD94BFDEull, 14, zero, zero},
      {oneTwo, 0x28CD94BF13ull, 3, oneTwo, oneTwo},
      {nested, 0x28253C819286Bull, 11, oneTwo, oneTwo},
  };
  for (const Row& r : kRows) {
    EXPECT_EQ(r.record->hash, r.hash);
    EXPECT_EQ(r.record->hash & 15, r.shard);
    EXPECT_EQ(r.record->unparented, r.unparented);
    EXPECT_EQ(r.record->root, r.root);
  }
  EXPECT_EQ(reg.intern(makeGuid(0, 0), nullptr), zero);
  EXPECT_EQ(reg.intern(makeGuid(1, 2), oneTwo), nested);
  EXPECT_EQ(nested->parent, oneTwo);
}

// Stripping the outermost level keeps the inner links in order, under a new root.
TEST(NodeIdTest, WithoutRootDropsTheOutermostLevel) {
  auto& reg = NodeIdRegistry::instance();
  const auto a = makeGuid(902, 1), b = makeGuid(902, 2), c = makeGuid(902, 3);
  const entity::NodeIdRecord* abc = reg.internPath({a, b, c}, nullptr);
  const entity::NodeIdRecord* ab = reg.withoutRoot(abc);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab, reg.internPath({a, b}, nullptr));
  EXPECT_TRUE(entity::sameGuid(ab->root->guid, b));
  EXPECT_EQ(reg.withoutRoot(abc), ab);  // remembered
  EXPECT_EQ(reg.withoutRoot(ab), reg.intern(a, nullptr));
  EXPECT_EQ(reg.withoutRoot(reg.intern(a, nullptr)), nullptr);
  EXPECT_EQ(reg.withoutRoot(nullptr), nullptr);

  // Deeper than the inline room of the chain walk.
  std::vector<Schema::GUID> path;
  for (uint32_t i = 0; i < 12; ++i) path.push_back(makeGuid(903, i));
  const entity::NodeIdRecord* deep = reg.internPath(path, nullptr);
  path.pop_back();
  EXPECT_EQ(reg.withoutRoot(deep), reg.internPath(path, nullptr));

  // The unlocked step under the caller's lock answers what the locked one does.
  const entity::NodeIdRecord* direct;
  {
    std::lock_guard lock(reg.mutex());
    direct = reg.internUnlocked(makeGuid(904, 1), abc);
  }
  EXPECT_EQ(direct, reg.intern(makeGuid(904, 1), abc));
  EXPECT_EQ(direct->unparented, reg.intern(makeGuid(904, 1), nullptr));
}

TEST(NodeIdTest, RecordsAreUniqueAndLinked) {
  auto& reg = NodeIdRegistry::instance();
  const auto g1 = makeGuid(901, 1), g2 = makeGuid(901, 2), g3 = makeGuid(901, 3);
  const entity::NodeIdRecord* p = reg.intern(g3, nullptr);
  EXPECT_EQ(p, reg.intern(g3, nullptr));
  EXPECT_EQ(p->unparented, p);
  EXPECT_EQ(p->root, p);

  const entity::NodeIdRecord* child = reg.intern(makeGuid(901, 50), p);
  EXPECT_EQ(child->parent, p);
  EXPECT_EQ(child->root, p);
  EXPECT_EQ(child->unparented, reg.intern(makeGuid(901, 50), nullptr));
  EXPECT_NE(child->hash, child->unparented->hash);
  EXPECT_NE(reg.intern(makeGuid(901, 50), reg.intern(g2, nullptr)), child);

  const entity::NodeIdRecord* chain = reg.internPath({g1, g2, g3}, nullptr);
  EXPECT_TRUE(entity::sameGuid(chain->guid, g1));
  ASSERT_NE(chain->parent, nullptr);
  EXPECT_TRUE(entity::sameGuid(chain->parent->guid, g2));
  EXPECT_EQ(chain->parent->parent, p);
  EXPECT_EQ(chain->root, p);
  EXPECT_EQ(reg.internPath(std::vector<Schema::GUID>{}, p), p);

  auto a = entity::makeNodeIdHandle(chain), b = entity::makeNodeIdHandle(chain);
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(entity::NodeIdEqual()(a, b));
  EXPECT_EQ(entity::NodeIdHash()(a), entity::NodeIdHash()(b));
  EXPECT_EQ(entity::NodeIdHash()(nullptr), 0u);
  EXPECT_TRUE(entity::NodeIdEqual()(nullptr, nullptr));
  EXPECT_FALSE(entity::NodeIdEqual()(a, nullptr));
  auto parents = entity::guidPathOfParents(a);
  ASSERT_EQ(parents.size(), 2u);
  EXPECT_TRUE(entity::sameGuid(parents[0], g2));
  EXPECT_TRUE(entity::sameGuid(parents[1], g3));

  EXPECT_TRUE(entity::isNullGuid(reg.intern(makeGuid(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr)->guid));
  EXPECT_EQ(entity::node_id_from_guid_path({std::make_shared<Schema::GUID>(g1), nullptr}), nullptr);
  EXPECT_EQ(entity::node_id_from_guid_path({}), nullptr);
  auto fromPath =
      entity::node_id_from_guid_path({std::make_shared<Schema::GUID>(g1), std::make_shared<Schema::GUID>(g2),
                                      std::make_shared<Schema::GUID>(g3)});
  EXPECT_EQ(fromPath->record(), chain);
}

TEST(NodeIdTest, ThreadsInterningChainsShareRecords) {
  constexpr int kThreads = 8, kChains = 2000;
  std::vector<std::vector<const entity::NodeIdRecord*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got] {
      auto& reg = NodeIdRegistry::instance();
      for (int i = 0; i < kChains; ++i) {
        std::vector<Schema::GUID> path{makeGuid(77, uint32_t(i)), makeGuid(78, uint32_t(i % 13))};
        // Half the threads intern link by link, half the whole chain at once.
        if (t % 2) {
          got[t].push_back(reg.internPath(path, nullptr));
        } else {
          got[t].push_back(reg.intern(path[0], reg.intern(path[1], nullptr)));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
  std::set<const entity::NodeIdRecord*> distinct(got[0].begin(), got[0].end());
  EXPECT_EQ(distinct.size(), size_t(kChains));
}

}  // namespace
