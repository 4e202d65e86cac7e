#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dataproc/src/tree/field_value_resolver.h"
#include "dataproc/src/tree/parameter_consumption_map_provider.h"
#include "entity/src/instance/variable_bindings.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/tests/node_test_tree.h"
#include "motion/src/motion_references.h"

namespace dataproc {
namespace {

using entity::testing::idOf;
using entity::testing::props;

// A consumption map from (variable field, variable) pairs; variable 0 is an entry without one.
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

std::shared_ptr<Schema::VariableDataMap> mapOf(const Entries& entries) {
  std::vector<std::shared_ptr<Schema::VariableDataMapEntry>> list;
  for (auto [field, variable] : entries) {
    auto e = std::make_shared<Schema::VariableDataMapEntry>();
    e->set_variableField(Schema::VariableField(field));
    if (variable != 0) {
      auto data = std::make_shared<Schema::VariableData>();
      data->set_dataType(variable);
      e->set_value(data);
    }
    list.push_back(e);
  }
  auto map = std::make_shared<Schema::VariableDataMap>();
  map->set_entries(list);
  return map;
}

// The map as "field:variable" pairs in order; "none" for no map.
std::string text(const std::shared_ptr<const Schema::VariableDataMap>& map) {
  if (!map) return "none";
  std::string out;
  for (const auto& e : *map->entries()) {
    out += std::to_string(uint32_t(*e->variableField())) + ":" +
           std::to_string(e->value() ? *e->value()->dataType() : 0) + " ";
  }
  return out;
}

std::string textOfAny(const std::any& value) {
  if (const auto* c = std::any_cast<std::shared_ptr<const Schema::VariableDataMap>>(&value)) return text(*c);
  if (const auto* m = std::any_cast<std::shared_ptr<Schema::VariableDataMap>>(&value)) return text(*m);
  return value.has_value() ? "other" : "empty";
}

class ConsumptionMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = entity::globalEntityPools();
    pools = std::make_shared<entity::EntityPools>();
    entity::publishEntityPools(pools);
    PropertyViewCache::invalidateAll();
  }
  void TearDown() override {
    PropertyViewCache::invalidateAll();
    entity::publishEntityPools(previous_);
  }

  uint32_t word(uint32_t field, const Entries& entries) {
    return pools->internAny(field, std::any(mapOf(entries)));
  }

  // A source node holding `source` as field 419 and a node inheriting from it whose override
  // keeper holds `own` (no keeper entry when `own` is null).
  std::pair<NodePtr, NodePtr> pair(uint32_t local, uint32_t type, const Entries& source, const Entries* own,
                                   uint32_t field = 419) {
    auto src = tree->add(
        entity::make_node_by_type(props(4, idOf(95, local), {{field, word(field, source)}}), false));
    auto node = tree->add(entity::make_node_by_type(props(type, idOf(95, local + 1)), false));
    tree->attach(tree);
    node->setInheritFrom(src);
    if (own) {
      auto keeper = std::make_shared<entity::PropertyChainKeeper>(node->nodeId());
      keeper->baseLevel()->set(field, word(field, *own));
      node->setOverrideKeeper(keeper);
    }
    PropertyViewCache::invalidateAll();
    return {src, node};
  }

  std::shared_ptr<entity::EntityPools> previous_;
  std::shared_ptr<entity::EntityPools> pools;
  std::shared_ptr<entity::testing::TestTree> tree = std::make_shared<entity::testing::TestTree>();
};

TEST_F(ConsumptionMapsTest, MergeAppliesOverridesByKey) {
  struct Case {
    const char* name;
    Entries base, overrides;
    const char* merged;
  };
  const Case cases[] = {
      {"an empty override keeps the base", {{12, 1}, {13, 2}}, {}, "12:1 13:2 "},
      {"an override replaces its key in place", {{12, 1}, {13, 2}}, {{12, 7}}, "12:7 13:2 "},
      {"an entry without variable removes its key", {{12, 1}, {13, 2}}, {{12, 0}}, "13:2 "},
      {"new keys follow the base's", {{12, 1}}, {{28, 3}}, "12:1 28:3 "},
      {"nothing left is no map", {{12, 1}}, {{12, 0}}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(variable::merge_consumption_map(mapOf(c.base), mapOf(c.overrides))), c.merged);
  }
  // Joining keeps the first entry met per key, the first map first.
  EXPECT_EQ(text(motion::join_consumption_maps(mapOf({{12, 1}, {29, 4}}), mapOf({{12, 2}, {13, 3}}))),
            "12:2 13:3 29:4 ");
  EXPECT_EQ(text(motion::join_consumption_maps(nullptr, nullptr)), "none");
}

TEST_F(ConsumptionMapsTest, ModeMapsMergeBySet) {
  auto modes = [](std::vector<std::pair<uint32_t, uint32_t>> sets) {
    std::vector<std::shared_ptr<Schema::VariableModeBySetMapEntry>> list;
    for (auto [set, mode] : sets) {
      auto e = std::make_shared<Schema::VariableModeBySetMapEntry>();
      auto id = std::make_shared<Schema::VariableSetID>();
      id->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(1, set)));
      e->set_variableSetId(id);
      if (mode) e->set_modeId(std::make_shared<Schema::GUID>(entity::makeGuid(2, mode)));
      list.push_back(e);
    }
    auto map = std::make_shared<Schema::VariableModeBySetMap>();
    map->set_entries(list);
    return map;
  };
  auto merged = variable::merge_mode_map(modes({{1, 10}, {2, 20}}), modes({{2, 21}, {1, 0}, {3, 30}}));
  ASSERT_TRUE(merged);
  std::string out;
  for (const auto& e : *merged->entries())
    out += std::to_string(e->variableSetId()->guid()->localNumber()) + "=" +
           std::to_string(e->modeId()->localNumber()) + " ";
  EXPECT_EQ(out, "2=21 3=30 ");
}

TEST_F(ConsumptionMapsTest, ProviderMergesTheNodesEntriesOverItsSources) {
  ParameterConsumptionMapProvider provider;
  const Entries empty, removing{{13, 0}}, replacing{{12, 9}};
  struct Case {
    const char* name;
    Entries source;
    const Entries* own;
    const char* provided;  // "-" when not provided
  };
  const Case cases[] = {
      {"an empty own map takes the source's", {{12, 1}, {13, 2}}, &empty, "12:1 13:2 "},
      {"an own entry without variable removes the binding", {{12, 1}, {13, 2}}, &removing, "12:1 "},
      {"an own entry replaces the source's", {{12, 1}}, &replacing, "12:9 "},
      {"no own map: nothing provided", {{12, 1}}, nullptr, "-"},
  };
  uint32_t local = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [source, node] = pair(local, 4, c.source, c.own);
    local += 2;
    uint32_t out = 0;
    const bool provided = provider.provideInto(nullptr, node, 419, out);
    EXPECT_EQ(provider.provides(nullptr, node, 419), provided);
    EXPECT_EQ(provided ? text(entity::resolve<Schema::VariableDataMap>(*pools, 419, out)) : "-", c.provided);
    EXPECT_FALSE(provider.provides(nullptr, node, 217));
    entity::ProKeyBitSet mask;
    provider.providedFieldsOf(mask, nullptr, node);
    EXPECT_EQ(mask.test(419), provided);
  }
  // A node without an inherit source is never provided for.
  auto alone =
      tree->add(entity::make_node_by_type(props(4, idOf(95, 90), {{419, word(419, {{12, 1}})}}), false));
  uint32_t out = 0;
  EXPECT_FALSE(provider.provideInto(nullptr, alone, 419, out));
  entity::ProKeyBitSet mask{419};
  provider.providedFieldsOf(mask, nullptr, alone);
  EXPECT_TRUE(mask.empty());
}

TEST_F(ConsumptionMapsTest, ProviderMemoFollowsItsInputs) {
  ParameterConsumptionMapProvider provider;
  const Entries own{{28, 5}};
  auto [source, node] = pair(50, 4, {{12, 1}}, &own);
  uint32_t first = 0, again = 0, changed = 0;
  ASSERT_TRUE(provider.provideInto(nullptr, node, 419, first));
  const size_t memo = ParameterConsumptionMapProvider::memoSize();
  ASSERT_TRUE(provider.provideInto(nullptr, node, 419, again));
  EXPECT_EQ(again, first);
  EXPECT_EQ(ParameterConsumptionMapProvider::memoSize(), memo);
  source->ownProperty()->set(419, word(419, {{12, 2}}));
  PropertyViewCache::invalidateAll();
  ASSERT_TRUE(provider.provideInto(nullptr, node, 419, changed));
  EXPECT_NE(changed, first);
  EXPECT_EQ(text(entity::resolve<Schema::VariableDataMap>(*pools, 419, changed)), "12:2 28:5 ");
}

TEST_F(ConsumptionMapsTest, TopLevelInstanceJoinsItsKeeperAndLayoutEntries) {
  auto [source, instance] = pair(60, 16, {{36, 3}}, nullptr);
  // The instance's override keeper (its sub-node store's top keeper when it has one).
  auto keeper = instance->overrideKeeper();
  if (!keeper) {
    keeper = std::make_shared<entity::PropertyChainKeeper>(instance->nodeId());
    instance->setOverrideKeeper(keeper);
  }
  keeper->baseLevel()->set(419, word(419, {{12, 7}}));
  // The instance's own stored map, read through its layout view.
  instance->ownProperty()->set(419, word(419, {{12, 1}, {13, 2}}));
  PropertyViewCache::invalidateAll();
  uint32_t own = 0;
  ASSERT_TRUE(ParameterConsumptionMapProvider::ownMapWord(instance, own));
  EXPECT_EQ(text(entity::resolve<Schema::VariableDataMap>(*pools, 419, own)), "12:7 13:2 ");
}

TEST_F(ConsumptionMapsTest, ResolverMergesOverriddenMapsWithTheSources) {
  const Entries own{{12, 0}, {34, 8}};
  for (uint32_t field : {217u, 419u}) {
    SCOPED_TRACE(field);
    auto [source, node] = pair(field == 217 ? 70 : 80, 4, {{12, 1}, {13, 2}}, &own, field);
    FieldValueResolver resolver;
    EXPECT_EQ(textOfAny(resolver.resolveValue(nullptr, node, field, false)), "13:2 34:8 ");
    // The source itself shows its own map.
    EXPECT_EQ(textOfAny(resolver.resolveValue(nullptr, source, field, false)), "12:1 13:2 ");
  }
}

}  // namespace
}  // namespace dataproc
