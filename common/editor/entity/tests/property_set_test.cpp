// Property sets against a model of plain maps: own values, per-field getters and a fallback,
// with the cached deep key set checked after every kind of change.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <vector>

#include "entity/src/property/property.h"

namespace {

using entity::ProKeyBitSet;
using entity::SharedProperty;
using Map = std::map<uint32_t, uint32_t>;

constexpr uint32_t kFields = 24;

struct Model {
  Map own;
  std::map<uint32_t, int> getterOf;  // field -> index into the layer list
  int fallback = -1;
};

class PropertySetModelTest : public ::testing::Test {
 protected:
  std::mt19937 rng{20261217};

  uint32_t field() { return 1 + rng() % kFields; }
  uint32_t value() { return rng() % 5 == 0 ? 0xFFFFFFFFu : rng() % 1000; }

  // A layer: its own values and, for some, a fallback of their own.
  std::shared_ptr<SharedProperty> makeLayer(Map& content) {
    auto layer = std::make_shared<SharedProperty>();
    for (int i = 0, n = int(rng() % 8); i < n; ++i) {
      uint32_t f = field(), v = value();
      layer->set(f, v);
      content[f] = v;
    }
    return layer;
  }
};

std::optional<uint32_t> lookup(const Map& m, uint32_t f) {
  auto it = m.find(f);
  return it == m.end() ? std::nullopt : std::optional<uint32_t>(it->second);
}

TEST_F(PropertySetModelTest, ReadsAndKeySetsFollowTheLayers) {
  for (int round = 0; round < 200; ++round) {
    std::vector<std::shared_ptr<SharedProperty>> layers;
    std::vector<Map> contents(4);
    for (Map& c : contents) layers.push_back(makeLayer(c));
    auto set = std::make_shared<SharedProperty>();
    Model m;

    auto expected = [&](uint32_t f) -> std::optional<uint32_t> {
      if (auto v = lookup(m.own, f)) return v;
      auto g = m.getterOf.find(f);
      if (g != m.getterOf.end()) return lookup(contents[g->second], f);
      if (m.fallback >= 0) return lookup(contents[m.fallback], f);
      return std::nullopt;
    };
    auto check = [&](const char* step) {
      ProKeyBitSet deep;
      for (uint32_t f = 1; f <= kFields; ++f) {
        auto want = expected(f);
        uint32_t got = 12345;
        EXPECT_EQ(set->getInto(f, got), want.has_value()) << step << " field " << f;
        if (want) EXPECT_EQ(got, *want) << step << " field " << f;
        EXPECT_EQ(set->get(f), want.value_or(0)) << step;
        EXPECT_EQ(set->has(f, true), want.has_value()) << step << " field " << f;
        EXPECT_EQ(set->has(f, false), m.own.count(f) == 1) << step;
        if (m.own.count(f) || (m.fallback >= 0 && want)) deep.add(f);
      }
      EXPECT_EQ(set->keys(true), deep) << step;
      EXPECT_EQ(set->keys(true), deep) << step << " (cached)";
      ProKeyBitSet own;
      for (const auto& [f, v] : m.own) own.add(f);
      EXPECT_EQ(set->keys(false), own) << step;
    };

    for (int op = 0; op < 12; ++op) {
      switch (rng() % 7) {
        case 0: {
          uint32_t f = field(), v = value();
          set->set(f, v);
          m.own[f] = v;
          check("set");
          break;
        }
        case 1: {
          uint32_t f = field();
          set->erase(f);
          m.own.erase(f);
          check("erase");
          break;
        }
        case 2:
          if (rng() % 3 == 0) {
            set->clear();
            m.own.clear();
            check("clear");
          }
          break;
        case 3: {
          int i = int(rng() % 4);
          bool deep = rng() % 2;
          set->merge(layers[i], deep);
          for (const auto& [f, v] : contents[i]) m.own[f] = v;
          check("merge");
          break;
        }
        case 4: {
          int i = int(rng() % 5) - 1;
          set->setFallback(i < 0 ? nullptr : layers[i]);
          m.fallback = i;
          check("setFallback");
          break;
        }
        case 5: {
          int i = int(rng() % 4);
          ProKeyBitSet fields{field(), field()};
          set->setGetterFor(fields, layers[i]);
          fields.forEach([&](uint32_t f) { m.getterOf[f] = i; });
          check("setGetterFor");
          break;
        }
        case 6:
          if (rng() % 3 == 0) {
            set->clearGetters();
            m.getterOf.clear();
            check("clearGetters");
          }
          break;
      }
    }

    // Flattened copies hold every field of the deep key set with the set's value, and no layers.
    auto flat = set->clone();
    set->keys(true).forEach([&](uint32_t f) { EXPECT_EQ(flat->get(f), set->get(f)) << f; });
    EXPECT_EQ(flat->keys(false), set->keys(true));
    EXPECT_EQ(flat->fallback(), nullptr);
    auto own = set->ownProperty();
    EXPECT_EQ(own->keys(true), set->keys(false));
  }
}

TEST(PropertySetTest, AssignExtractAndDescription) {
  auto a = std::make_shared<SharedProperty>();
  a->set(5, 7);
  a->set(1, 9);
  a->set(500, 3);  // kept by copies of the pairs, absent from key sets
  auto b = std::make_shared<SharedProperty>();
  b->set(6, 1);
  b->assign(b);
  EXPECT_EQ(b->get(6), 1u);
  b->assign(a);
  EXPECT_EQ(b->keys(false).fields(), (std::vector<uint32_t>{1, 5}));
  EXPECT_FALSE(b->hasField(500));  // merged through key sets, which cannot hold 500
  EXPECT_FALSE(a->extract(ProKeyBitSet{5, 6})->hasField(1));
  EXPECT_EQ(a->extract(ProKeyBitSet{5, 6})->get(5), 7u);
  EXPECT_TRUE(a->clone()->hasField(500));
  EXPECT_TRUE(a->ownProperty()->hasField(500));

  const std::string text = a->toDebugString();
  EXPECT_NE(text.find("\n    keys:guid name "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 20), "\n    keys:guid name ");
  EXPECT_EQ(a->keyNames(false), (std::set<std::string>{"guid", "name"}));

  auto layered = std::make_shared<SharedProperty>();
  EXPECT_TRUE(layered->isEmpty());
  layered->setFallback(a);
  EXPECT_FALSE(layered->isEmpty());
  EXPECT_FALSE(entity::isKeySetEmpty(*layered));
  EXPECT_EQ(layered->getterFor(5), a);
}

}  // namespace
