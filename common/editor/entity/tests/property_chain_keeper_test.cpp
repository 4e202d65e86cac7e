// The property chain keeper: level precedence, setLevel's erasure above, mergeLevels' 8-bit wrap,
// erase/retain/drop, against a plain map-of-maps model; and its sources, keys and copies.
#include "entity/src/property/property_chain_keeper.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

using entity::PropertyChainKeeper;
using entity::SharedProperty;

// The keeper's levels as plain maps, edited by the rules the keeper keeps.
struct Model {
  std::map<uint8_t, std::map<uint32_t, uint32_t>> levels;

  static bool copied(uint32_t f) { return f != 1 && f != 4 && f != 82 && f != 383; }
  static bool erasedAbove(uint32_t f) { return f != 1 && f != 82 && f != 383; }

  void setLevel(const std::map<uint32_t, uint32_t>& layer, uint8_t level) {
    auto [it, made] = levels.try_emplace(level);
    if (made && level != 0) it->second[383] = level;
    for (auto [f, v] : layer) {
      if (copied(f)) it->second[f] = v;
    }
    for (auto above = levels.upper_bound(level); above != levels.end(); ++above) {
      for (auto [f, v] : layer) {
        if (erasedAbove(f)) above->second.erase(f);
      }
    }
  }
  void erase(const std::vector<uint32_t>& fields, uint8_t from) {
    for (auto it = levels.lower_bound(from); it != levels.end(); ++it) {
      for (uint32_t f : fields) it->second.erase(f);
    }
  }
  void drop(uint8_t from) {
    for (auto it = levels.lower_bound(from); it != levels.end();) {
      if (it->first == 0) {
        it->second.clear();
        ++it;
      } else {
        it = levels.erase(it);
      }
    }
  }
  std::optional<uint32_t> get(uint32_t f) const {
    for (const auto& [level, fields] : levels) {
      auto it = fields.find(f);
      if (it != fields.end()) return it->second;
    }
    return std::nullopt;
  }
};

std::shared_ptr<SharedProperty> layerOf(const std::map<uint32_t, uint32_t>& fields) {
  auto set = std::make_shared<SharedProperty>();
  for (auto [f, v] : fields) set->set(f, v);
  return set;
}

TEST(PropertyChainKeeper, MatchesThePlainMapModelUnderRandomEdits) {
  const std::vector<uint32_t> fieldPool = {1, 4, 10, 11, 12, 15, 82, 383, 400, 10003};
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    PropertyChainKeeper keeper;
    Model model;
    for (int step = 0; step < 12; ++step) {
      const int op = int(rng() % 10);
      const uint8_t level = uint8_t(rng() % 6 == 0 ? 250 + rng() % 6 : rng() % 5);
      if (op < 6) {
        std::map<uint32_t, uint32_t> layer;
        for (uint32_t f : fieldPool) {
          if (rng() % 3 == 0) layer[f] = uint32_t(rng() % 1000);
        }
        keeper.setLevel(layerOf(layer), level);
        model.setLevel(layer, level);
      } else if (op < 7) {
        // Merging another keeper: its levels land at level + offset, wrapping past 255.
        auto other = std::make_shared<PropertyChainKeeper>();
        Model otherModel;
        for (int k = 0; k < 2; ++k) {
          std::map<uint32_t, uint32_t> layer{{fieldPool[rng() % fieldPool.size()], uint32_t(rng() % 1000)}};
          const uint8_t at = uint8_t(rng() % 4 == 0 ? 254 : rng() % 3);
          other->setLevel(layerOf(layer), at);
          otherModel.setLevel(layer, at);
        }
        const uint8_t offset = uint8_t(rng() % 4);
        keeper.mergeLevels(other, offset);
        for (const auto& [at, fields] : otherModel.levels) model.setLevel(fields, uint8_t(at + offset));
      } else if (op < 8) {
        std::vector<uint32_t> fields{fieldPool[rng() % fieldPool.size()],
                                     fieldPool[rng() % fieldPool.size()]};
        keeper.eraseFields(entity::ProKeyBitSet(fields), level);
        model.erase(fields, level);
      } else if (op < 9) {
        keeper.dropLevelsFrom(level);
        model.drop(level);
      } else {
        (void)keeper.keys(true);  // fills the cache that the next edit must drop
      }
      entity::ProKeyBitSet expectedKeys;
      if (model.levels.count(0)) {
        for (const auto& [at, fields] : model.levels) {
          for (auto [f, v] : fields) expectedKeys.add(f);
        }
      }
      ASSERT_EQ(keeper.keys(false), expectedKeys) << "round " << round << " step " << step;
      ASSERT_EQ(keeper.keys(true), expectedKeys);
      for (uint32_t f : fieldPool) {
        std::optional<uint32_t> expected = model.get(f);
        uint32_t got = 0;
        ASSERT_EQ(keeper.getInto(f, got), expected.has_value()) << f;
        if (expected) ASSERT_EQ(got, *expected) << f;
        ASSERT_EQ(keeper.has(f, false), expected.has_value());
      }
      ASSERT_EQ(keeper.levelMap().size(), model.levels.size());
    }
  }
}

TEST(PropertyChainKeeper, LevelsSourcesAndFallback) {
  PropertyChainKeeper keeper;
  keeper.setLevel(layerOf({{1, 9}, {4, 16}, {10, 100}, {82, 5}}), 3);
  EXPECT_EQ(keeper.levelMap().at(3)->keys(false), (entity::ProKeyBitSet{10, 383}));
  EXPECT_EQ(keeper.levelMap().at(3)->get(383), 3u);
  EXPECT_TRUE(keeper.keys(false).empty());  // no level 0 yet, even with a fallback below
  keeper.setFallback(layerOf({{20, 1}}));
  EXPECT_TRUE(keeper.keys(true).empty());
  EXPECT_EQ(keeper.get(10), 100u);  // reads still answer
  EXPECT_EQ(keeper.get(20), 1u);

  keeper.setLevel(layerOf({{10, 200}}), 0);
  EXPECT_FALSE(keeper.levelMap().at(0)->has(383, false));
  EXPECT_FALSE(keeper.levelMap().at(3)->has(10, false));  // erased above
  EXPECT_EQ(keeper.get(10), 200u);

  // A field registered with a source is answered by the source alone.
  keeper.setFieldSource(20, layerOf({}));
  keeper.setFieldSource(21, layerOf({{21, 7}}));
  EXPECT_FALSE(keeper.has(20, true));
  EXPECT_FALSE(keeper.has(21, false));
  EXPECT_TRUE(keeper.has(21, true));
  EXPECT_EQ(keeper.keys(true), (entity::ProKeyBitSet{10, 21, 383}));
  EXPECT_EQ(keeper.getterFor(21), keeper.fieldSources().at(21));
  EXPECT_EQ(keeper.getterFor(30), keeper.fallback());
  EXPECT_EQ(keeper.nodeId(), nullptr);

  keeper.eraseFields(entity::ProKeyBitSet{21, 10}, 0);
  EXPECT_EQ(keeper.keys(true), (entity::ProKeyBitSet{21, 383}));

  const std::string text = keeper.toDebugString();
  EXPECT_EQ(text.rfind("PropertyChainKeeper::description begin << ", 0), 0u);
  EXPECT_NE(text.find("level 3:"), std::string::npos);

  keeper.retainFields(entity::ProKeyBitSet{}, 1);
  EXPECT_TRUE(keeper.levelMap().at(3)->keys(false).empty());
  keeper.dropLevelsFrom(0);
  ASSERT_EQ(keeper.levelMap().size(), 1u);
  EXPECT_TRUE(entity::hasNoOwnFields(keeper));
}

TEST(PropertyChainKeeper, ClonesAreIndependentAndFlattenNamesEachLevel) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  auto parent = layerOf({{30, 3}});
  auto level0 = std::make_shared<SharedProperty>();
  level0->setFallback(parent);
  auto id = entity::convertNodeId("1:2;3:4");
  auto keeper = std::make_shared<PropertyChainKeeper>(id);
  keeper->baseLevel() = level0;
  keeper->setLevel(layerOf({{10, 1}}), 0);
  keeper->setLevel(layerOf({{11, 2}}), 2);
  auto copy = keeper->cloneChain();
  EXPECT_EQ(copy->levelMap().at(0)->get(30), 3u);  // flattened
  EXPECT_TRUE(copy->levelMap().at(0)->has(30, false));
  keeper->levelMap().at(2)->set(11, 99);
  EXPECT_EQ(copy->get(11), 2u);

  entity::NodeIdMap<std::shared_ptr<PropertyChainKeeper>> keepers;
  keepers[id] = keeper;
  keepers[entity::convertNodeId("9:9")] = std::make_shared<PropertyChainKeeper>();  // no id: skipped
  keepers[entity::convertNodeId("8:8")] = nullptr;
  auto maps = entity::flatten_chain_keepers(keepers);
  ASSERT_EQ(maps.size(), 2u);
  for (const auto& map : maps) {
    auto path = map->guidPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->nodeIds()->size(), 2u);
  }
  entity::publishEntityPools(nullptr);
}

}  // namespace
