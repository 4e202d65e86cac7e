// Property sets over the published pools: words of scalar and pooled fields, node identity,
// names, sort positions, copies, and cached reads across a new registry.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstring>
#include <limits>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/property.h"

namespace {

using entity::SharedProperty;

class PropertyPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

uint32_t firstFieldOfKind(Schema::NodeFieldKind kind) {
  for (uint32_t f = 1; f <= Schema::kNodeFieldCount; ++f) {
    if (Schema::kNodeFields[f].kind == kind) return f;
  }
  return 0;
}

TEST_F(PropertyPoolTest, ScalarWordsOfAllOnesAreStored) {
  const uint32_t uintField = firstFieldOfKind(Schema::NodeFieldKind::Uint);
  ASSERT_NE(uintField, 0u);
  float nan;
  const uint32_t ones = 0xFFFFFFFFu;
  std::memcpy(&nan, &ones, 4);
  struct Case {
    uint32_t field;
    std::any value;
    bool kept;
  };
  const std::vector<Case> cases = {
      {54, std::any(int32_t(-1)), true},   // maxLines
      {383, std::any(int32_t(-1)), true},  // overrideLevel
      {uintField, std::any(uint32_t(ones)), true},
      {8, std::any(nan), true},                 // opacity
      {54, std::any(std::string("x")), false},  // not the field's type
      {8, std::any(1.0), false},                // a double for a float field
  };
  for (const Case& c : cases) {
    Schema::NodeChange map;
    map.set(c.field, 3);
    entity::setFieldAny(map, c.field, c.value);
    EXPECT_EQ(map.hasField(c.field), c.kept) << c.field;
    if (c.kept) {
      EXPECT_EQ(map.fieldValue(c.field), ones) << c.field;
      EXPECT_EQ(entity::getFieldAny(map, c.field).type(), c.value.type());
    }
  }
  // An empty value erases; a value the pools cannot intern (a null message) erases.
  Schema::NodeChange map;
  map.set(44, 1);
  entity::setFieldAny(map, 44, std::any(std::shared_ptr<const Schema::FontName>()));
  EXPECT_FALSE(map.hasField(44));
  map.set(54, 2);
  entity::setFieldAny(map, 54, std::any());
  EXPECT_FALSE(map.hasField(54));
}

TEST_F(PropertyPoolTest, WithoutPoolsSettersKeepTheOldWord) {
  entity::publishEntityPools(nullptr);
  Schema::NodeChange map;
  map.set(54, 2);
  entity::setFieldAny(map, 54, std::any(int32_t(5)));
  EXPECT_EQ(map.fieldValue(54), 2u);
  EXPECT_FALSE(entity::getFieldAny(map, 54).has_value());
  entity::setFieldAny(map, 54, std::any());
  EXPECT_FALSE(map.hasField(54));
}

TEST_F(PropertyPoolTest, GuidAssignmentAndNodeIdentifiers) {
  auto& reg = entity::NodeIdRegistry::instance();
  auto outer = reg.intern(entity::makeGuid(3, 30), nullptr);
  auto chained = entity::makeNodeIdHandle(
      reg.intern(entity::makeGuid(3, 10), reg.intern(entity::makeGuid(3, 20), outer)));

  auto set = std::make_shared<SharedProperty>();
  EXPECT_THROW(set->setGuid(nullptr), std::runtime_error);
  EXPECT_TRUE(set->fields().empty());
  set->setGuid(chained);
  EXPECT_EQ(set->nodeId().get(), chained.get());
  ASSERT_TRUE(set->hasField(82));
  auto path = entity::getPooledGuidPath(set);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->nodeIds()->size(), 2u);
  EXPECT_EQ((*path->nodeIds())[1]->localNumber(), 30u);

  // Rebuilt from the fields after a write of field 82: the same record.
  set->set(82, set->get(82));
  const entity::NodeIdPtr rebuilt = set->nodeId();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt.get(), chained.get());
  EXPECT_EQ(rebuilt->record(), chained->record());
  set->clear();
  EXPECT_EQ(set->nodeId().get(), rebuilt.get());  // clear keeps the identifier

  auto plain = std::make_shared<SharedProperty>();
  plain->set(82, 0);
  plain->setGuid(entity::makeNodeIdHandle(outer));
  EXPECT_FALSE(plain->hasField(82));
  EXPECT_EQ(entity::makeNodeId(*plain)->record(), outer);
  EXPECT_EQ(entity::getPooledGuidPath(plain), nullptr);
  EXPECT_EQ(entity::getPooledGuidPath(nullptr), nullptr);

  auto nameless = std::make_shared<SharedProperty>();
  EXPECT_EQ(nameless->nodeId(), nullptr);
}

TEST_F(PropertyPoolTest, NamesSortPositionsAndCopies) {
  auto set = std::make_shared<SharedProperty>();
  entity::set_node_name(*set, "");
  ASSERT_TRUE(set->hasField(5));
  EXPECT_NE(set->get(5), 0xFFFFFFFFu);
  ASSERT_NE(set->name(), nullptr);
  EXPECT_EQ(*set->name(), "");

  EXPECT_EQ(entity::sortPositionOf(set).digits(), "\"");
  set->set_name("abc");
  set->setAny(78, std::any(std::make_shared<const std::string>("Ob")));
  EXPECT_EQ(entity::getSortPositionText(set), "Ob");
  EXPECT_EQ(entity::sortPositionOf(set).digits(), "Ob");

  set->set(1, 4);
  set->set(2, 1);
  set->set_opacity(0.5f);
  *set->opacity() = 0.25f;  // through the cell
  auto copy = entity::clone_shared_property(set);
  EXPECT_FALSE(copy->hasField(1));
  EXPECT_FALSE(copy->hasField(2));
  ASSERT_NE(copy->opacity(), nullptr);
  EXPECT_EQ(*copy->opacity(), 0.25f);
  EXPECT_EQ(*copy->name(), "abc");
  EXPECT_EQ(entity::copyable_field_keys(set).fields(), (std::vector<uint32_t>{5, 8, 78}));

  auto map = std::make_shared<Schema::NodeChange>();
  entity::copy_fields(set, map, false);
  EXPECT_FALSE(map->hasField(1));
  EXPECT_TRUE(map->hasField(2));
  auto masked = std::make_shared<Schema::NodeChange>();
  entity::copy_masked_fields(set, masked, entity::ProKeyBitSet{1, 8, 9});
  EXPECT_EQ(masked->fields().size(), 2u);
}

TEST_F(PropertyPoolTest, CachedReadsFollowTheRegistry) {
  SharedProperty set;
  auto paint = std::make_shared<Schema::Paint>();
  set.set_fillPaints({paint});
  const auto* first = set.fillPaints();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(set.fillPaints(), first);
  set.set_name("n");
  ASSERT_NE(set.name(), nullptr);
  set.erase(5);
  EXPECT_EQ(set.name(), nullptr);

  // A new registry: the old id means something else now, so the list is decoded again.
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  const bool resolves = set.getAny(21).has_value();
  EXPECT_EQ(set.fillPaints() != nullptr, resolves);
}

}  // namespace
