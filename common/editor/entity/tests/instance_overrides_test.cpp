// Instance nodes: the sub-node store each one owns, the override key of its inherit source, the
// instance's key sets and rejected fields, and the small accessors of instance fields.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/instance/override_key.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/schema_values.h"
#include "entity/tests/node_test_tree.h"

namespace {

using entity::BaseNodeMixin;
using entity::InstanceNode;
using entity::NodeIdPtr;
using entity::ProKeyBitSet;
using entity::SharedProperty;
using entity::testing::idOf;
using entity::testing::props;
using entity::testing::TestTree;
using NodePtr = std::shared_ptr<BaseNodeMixin>;

class InstanceOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pools_ = std::make_shared<entity::EntityPools>();
    entity::publishEntityPools(pools_);
    dataproc::PropertyViewCache::invalidateAll();
  }
  void TearDown() override { entity::publishEntityPools(nullptr); }

  // Field 163 (overrideKey) holding the GUID session:local.
  void setOverrideKey(SharedProperty& set, uint32_t session, uint32_t local) {
    set.set(163, pools_->internField(163, std::make_shared<Schema::GUID>(entity::makeGuid(session, local))));
  }
  std::shared_ptr<InstanceNode> instance(const std::shared_ptr<SharedProperty>& set) {
    return std::dynamic_pointer_cast<InstanceNode>(entity::make_node_by_type(set, false));
  }

  std::shared_ptr<entity::EntityPools> pools_;
};

bool sameId(const NodeIdPtr& a, const NodeIdPtr& b) {
  return a && b && a->record() == b->record();
}

TEST_F(InstanceOverridesTest, EveryInstanceOwnsItsStore) {
  auto top = instance(props(16, idOf(60, 1)));
  ASSERT_TRUE(top && top->subNodeStore());
  EXPECT_EQ(top->state().subNodeStore, top->subNodeStore());
  // The store asks the node it belongs to: its own entry is named by the node's id.
  auto keeper = top->overrideKeeper();
  ASSERT_TRUE(keeper);
  EXPECT_EQ(keeper, top->subNodeStore()->findTopKeeper());
  EXPECT_EQ(top->overrideKeeper(), keeper);
  auto derived = top->derivedProperty();
  ASSERT_TRUE(derived);
  EXPECT_EQ(derived, top->subNodeStore()->findTopDerived());
  EXPECT_NE(instance(props(16, idOf(60, 2)))->subNodeStore(), top->subNodeStore());
}

TEST_F(InstanceOverridesTest, TopLevelReadersAreTheStoresOwnEntry) {
  auto tree = std::make_shared<TestTree>();
  auto component = tree->add(entity::make_node_by_type(props(15, idOf(61, 1), {{15, 7}, {26, 8}}), false));
  auto top = instance(props(16, idOf(61, 2)));
  tree->add(top);
  top->setInheritFrom(component);
  tree->attach(tree);
  top->overrideKeeper()->baseLevel()->set(15, 3);
  top->derivedProperty()->set(26, 9);
  auto view = top->propertyView();
  EXPECT_EQ(view->get(15), 3u) << "the own entry's override";
  EXPECT_EQ(view->get(26), 9u) << "the own entry's derived value";
  EXPECT_EQ(top->readerNoRefresh(),
            std::static_pointer_cast<const entity::PropertyReader>(top->overrideKeeper()));

  // A nested instance keeps its layers on the node like any sub-node.
  auto nested = instance(props(16, idOf(61, 3, top->nodeId())));
  auto keeper = std::make_shared<entity::PropertyChainKeeper>(nested->nodeId());
  nested->setOverrideKeeper(keeper);
  EXPECT_EQ(nested->overrideKeeper(), keeper);
  EXPECT_FALSE(nested->derivedProperty());
}

TEST_F(InstanceOverridesTest, OverrideKeyOfTheInheritSource) {
  auto tree = std::make_shared<TestTree>();
  auto keyed = props(15, idOf(62, 1));
  setOverrideKey(*keyed, 5, 7);
  auto keyedComponent = tree->add(entity::make_node_by_type(keyed, false));
  auto plainComponent = tree->add(entity::make_node_by_type(props(15, idOf(62, 2)), false));
  auto top = instance(props(16, idOf(62, 3)));
  tree->add(top);

  EXPECT_TRUE(sameId(entity::resolveOverrideKeyId(plainComponent), plainComponent->nodeId()));
  EXPECT_FALSE(entity::findOverrideKeyId(plainComponent));
  EXPECT_TRUE(sameId(entity::resolveOverrideKeyId(keyedComponent), idOf(5, 7)));

  // Attaching stores the source's key, even before the instance has a tree.
  top->setInheritFrom(plainComponent);
  EXPECT_TRUE(sameId(top->subNodeStore()->overrideKeyId(), plainComponent->nodeId()));
  top->subNodeStore()->setOverrideKeyId(nullptr);
  top->refreshOverrideKeyId();
  EXPECT_FALSE(top->subNodeStore()->overrideKeyId()) << "no tree: nothing to refresh from";

  tree->attach(tree);
  top->setInheritFrom(keyedComponent);
  top->subNodeStore()->setOverrideKeyId(plainComponent->nodeId());
  top->refreshOverrideKeyId();
  EXPECT_TRUE(sameId(top->subNodeStore()->overrideKeyId(), idOf(5, 7)));

  // A nested instance keeps no key.
  auto nested = instance(props(16, idOf(62, 4, top->nodeId())));
  nested->setInheritFrom(keyedComponent);
  EXPECT_FALSE(nested->subNodeStore()->overrideKeyId());
}

TEST_F(InstanceOverridesTest, InstancesInheritingFromEachOtherStillRead) {
  auto tree = std::make_shared<TestTree>();
  auto a = instance(props(16, idOf(68, 1), {{15, 4}}));
  auto b = instance(props(16, idOf(68, 2)));
  tree->add(a);
  tree->add(b);
  tree->attach(tree);
  a->setInheritFrom(b);
  b->setInheritFrom(a);
  dataproc::PropertyViewCache::invalidateAll();
  EXPECT_EQ(a->propertyView()->get(4), 16u);
  EXPECT_FALSE(b->propertyView()->has(26, true));
}

TEST_F(InstanceOverridesTest, MainComponentKeyId) {
  auto tree = std::make_shared<TestTree>();
  auto component = tree->add(entity::make_node_by_type(props(15, idOf(63, 1)), false));
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_componentId(std::make_shared<Schema::GUID>(entity::makeGuid(63, 1)));
  auto set = props(16, idOf(63, 2));
  set->set_componentData(data);
  auto top = instance(set);
  tree->add(top);
  tree->attach(tree);

  EXPECT_TRUE(sameId(top->mainComponentKeyId(), component->nodeId()))
      << "no inherit source: the main component";
  EXPECT_TRUE(sameId(top->inheritSourceId(), component->nodeId()));
  top->setInheritFrom(component);
  EXPECT_FALSE(top->mainComponentKeyId()) << "a source without override key gives none";
  setOverrideKey(*component->ownProperty(), 9, 4);
  EXPECT_TRUE(sameId(top->mainComponentKeyId(), idOf(9, 4)));

  auto nested = instance(props(16, idOf(63, 5, top->nodeId())));
  EXPECT_TRUE(sameId(nested->mainComponentKeyId(), top->nodeId()));
  EXPECT_TRUE(sameId(nested->inheritSourceId(), top->nodeId()));
}

TEST_F(InstanceOverridesTest, RejectedFieldsAndKeySets) {
  auto top = instance(props(16, idOf(64, 1)));
  auto nested = instance(props(16, idOf(64, 2, top->nodeId())));
  auto frame = entity::make_node_by_type(props(4, idOf(64, 3, top->nodeId())), false);
  struct Row {
    const char* name;
    NodePtr node;
    ProKeyBitSet mask;
    ProKeyBitSet left;
    bool untouched;
  };
  const Row rows[] = {
      {"top-level: 395 only", top, {149, 395, 12}, {149, 12}, false},
      {"top-level: nothing rejected", top, {5, 149}, {5, 149}, true},
      {"nested instance: 149 and 395, not the nested-locked set", nested, {149, 395, 12}, {12}, false},
      {"nested frame: the nested-locked set", frame, {12, 5}, {5}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProKeyBitSet mask = row.mask;
    EXPECT_EQ(row.node->stripRejectedFields(mask), row.untouched);
    EXPECT_EQ(mask, row.left);
  }

  EXPECT_FALSE(top->secondarySourceKeys().test(5));
  EXPECT_FALSE(nested->secondarySourceKeys().test(5));
  EXPECT_TRUE(frame->secondarySourceKeys().test(5));
  ProKeyBitSet position = frame->secondarySourceKeys();
  position.remove(5);
  EXPECT_EQ(top->secondarySourceKeys(), position);
  EXPECT_EQ(&top->nonInheritedKeys(), &entity::kInstanceKeys2());
  EXPECT_EQ(&top->instanceOwnKeys(), &entity::kInstanceKeys3());
  EXPECT_EQ(&top->calculationExcludedKeys(), &entity::kInstanceKeys1());
  EXPECT_EQ(&nested->nonInheritedKeys(), &frame->nonInheritedKeys());
  EXPECT_EQ(&nested->instanceOwnKeys(), &frame->instanceOwnKeys());
  EXPECT_EQ(&nested->calculationExcludedKeys(), &frame->calculationExcludedKeys());
}

TEST_F(InstanceOverridesTest, ParentIndexOfATopLevelInstanceReadsItsOwnField) {
  auto index = [&](uint32_t local, const char* position) {
    auto value = std::make_shared<Schema::ParentIndex>();
    value->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(65, local)));
    value->set_position(position);
    return pools_->internField(3, value);
  };
  auto set = props(16, idOf(65, 2), {{3, index(1, "a")}});
  auto top = instance(set);
  auto own = top->parentIndex();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->position(), "a");
  top->setPropertyViewCache(props(16, nullptr, {{3, index(1, "b")}}));
  ASSERT_TRUE(top->parentIndex());
  EXPECT_EQ(top->parentIndex()->position(), "b") << "a fixed view answers";
  EXPECT_FALSE(instance(props(16, idOf(65, 3)))->parentIndex());
}

TEST_F(InstanceOverridesTest, SmallAccessorsOfInstanceFields) {
  const std::pair<std::optional<uint32_t>, bool> bubbled[] = {
      {std::nullopt, false}, {1, true}, {2, false}, {3, true}};
  for (auto [word, want] : bubbled) {
    auto set = props(4, idOf(66, 1));
    if (word) set->set(130, *word);
    EXPECT_EQ(entity::make_node_by_type(set, false)->propsAreBubbled(), want);
  }

  auto top = instance(props(16, idOf(66, 2)));
  EXPECT_EQ(top->builtinDefaults(), entity::PropertyReaderPtr(entity::instanceTypeDefaults()));
  top->setScale(2.0f);
  const float* cell = top->scaleFactorPtr().get();
  top->setScale(3.0f);
  EXPECT_EQ(top->scaleFactorPtr().get(), cell) << "one cell, written in place";
  EXPECT_EQ(top->scaleFactor(), 3.0f);
  top->setScaleFactor(std::make_shared<const float>(4.0f));
  top->setScale(5.0f);
  EXPECT_NE(top->scaleFactorPtr().get(), cell);
  EXPECT_EQ(top->scaleFactor(), 5.0f);
}

TEST_F(InstanceOverridesTest, ComponentPropAssignmentsInternAsIdArrays) {
  auto assignment = [](uint32_t local) {
    auto value = std::make_shared<Schema::ComponentPropAssignment>();
    value->set_defId(std::make_shared<Schema::GUID>(entity::makeGuid(67, local)));
    return value;
  };
  const uint32_t empty = pools_->arrayPool().emptyArrayId();
  EXPECT_EQ(entity::internComponentPropAssignments(*pools_, 129, {}), empty);
  EXPECT_EQ(entity::internComponentPropAssignments(*pools_, 129, {nullptr, nullptr}), empty);
  EXPECT_EQ(entity::internComponentPropAssignments(*pools_, 5, {assignment(1)}), empty) << "not that pool";

  auto pool = pools_->typedPoolForField<Schema::ComponentPropAssignment>(129);
  ASSERT_TRUE(pool);
  const uint64_t size = pool->size();
  const uint64_t calls = pool->internCalls();
  const uint64_t hits = pool->hits();
  std::vector<uint32_t> ids =
      entity::componentPropAssignmentIds(*pools_, 129, {assignment(1), nullptr, assignment(1)});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(pool->size(), size + 1);
  EXPECT_EQ(pool->internCalls(), calls + 2);
  EXPECT_EQ(pool->hits(), hits + 1);

  const uint32_t array = entity::internComponentPropAssignments(*pools_, 129, {assignment(1), assignment(2)});
  EXPECT_NE(array, empty);
  auto list = pools_->resolveAny(129, array);
  auto* values = std::any_cast<std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>>(&list);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ((*values)[1]->defId()->localNumber(), 2u);

  SharedProperty holder;
  instance::set_component_prop_assignments(holder, {assignment(1), assignment(2)});
  EXPECT_EQ(holder.get(129), array);
}

}  // namespace
