#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "dataproc/tests/support/tree_script.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"

namespace dataproc {
namespace {

using testing::plainId;

constexpr uint32_t kSize = 11;
constexpr uint32_t kComponentData = 86;

std::shared_ptr<Schema::Vector> vec(float x, float y) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(x);
  v->set_y(y);
  return v;
}

uint32_t sizeWord(float x, float y) {
  return entity::obtainGlobalEntityPools()->intern<Schema::Vector>(kSize, vec(x, y));
}

std::pair<float, float> sizeIn(const entity::PropertyReaderPtr& property) {
  uint32_t word;
  if (!property || !property->getInto(kSize, word)) return {-1, -1};
  std::any value = entity::obtainGlobalEntityPools()->resolveAny(kSize, word);
  std::shared_ptr<const Schema::Vector> v;
  if (auto* p = std::any_cast<std::shared_ptr<const Schema::Vector>>(&value)) v = *p;
  if (auto* p = std::any_cast<std::shared_ptr<Schema::Vector>>(&value)) v = *p;
  return v ? std::make_pair(v->x(), v->y()) : std::make_pair(-1.0f, -1.0f);
}

uint32_t componentDataWord(float scale) {
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_scaleFactor(scale);
  return entity::obtainGlobalEntityPools()->intern<Schema::ComponentData>(kComponentData, data);
}

NodePtr sceneNode(const std::shared_ptr<entity::SharedProperty>& property) {
  NodePtr node = entity::make_scene_node(property);
  return node ? node : testing::makeNode(property);
}

// Document 1, page 2, component 10 and instance 20 (size 10 x 20, scaled by 2, with component
// data) on the page.
struct InstanceFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor;
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  NodePtr instance;

  InstanceFixture() {
    tree->setNodeFactory(sceneNode);
    editor = NodeTreeEditor::attachTo(*tree);
    add(1, 1);
    add(2, 2, 1, "O");
    add(10, 15, 2, "A");
    auto property = testing::nodeProperty(20, 16, 2, "B");
    property->set(kSize, sizeWord(10, 20));
    property->set(kComponentData, componentDataWord(1));
    instance = sceneNode(property);
    cache->save(instance);
    tree->dataCache()->put(instance->nodeId(), property);
    index->attach(instance);
    dynamic_cast<entity::InstanceNode&>(*instance).setScale(2.0f);
  }

  void edit(const std::shared_ptr<entity::SharedProperty>& change) {
    editor->applyChanges({{instance, change}}, true);
  }
  std::string dump() { return testing::ScriptRunner::dump(*tree); }
};

TEST(InstanceUpdateTest, SizeEditsOfAScaledInstanceRebuildOnlyWhenNotAlreadyScaled) {
  struct Case {
    const char* name;
    float width, height;
    float componentScale;  // 0: the change carries no componentData
    std::pair<float, float> committed;
    bool keeperScaled;
  };
  const Case cases[] = {
      // A new size is stored scaled by the instance's factor, in its own override level too.
      {"new size", 30, 40, 0, {60, 80}, true},
      // The size already is the old size times the component's scale: kept as given.
      {"pre-scaled", 20, 40, 2, {20, 40}, false},
      // A component scale of 1 says nothing about the size: it is scaled.
      {"unit component scale", 10, 20, 1, {20, 40}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceFixture f;
    std::string before = f.dump();
    auto change = std::make_shared<entity::SharedProperty>();
    change->set(kSize, sizeWord(c.width, c.height));
    if (c.componentScale != 0) change->set(kComponentData, componentDataWord(c.componentScale));
    f.edit(change);
    auto keeper = f.instance->overrideKeeper();
    ASSERT_TRUE(keeper);
    EXPECT_EQ(sizeIn(keeper->baseLevel()) == c.committed, c.keeperScaled);
    // The caller's change is left alone.
    EXPECT_EQ(sizeIn(change), std::make_pair(c.width, c.height));
    if (c.componentScale != 0) {
      // The instance in the transaction rebuilds its sub-nodes from the new componentData.
      auto touched =
          std::dynamic_pointer_cast<entity::InstanceNode>(f.editor->shadowTree()->getNodeImpl(plainId(20)));
      ASSERT_TRUE(touched);
      ASSERT_TRUE(touched->derivedSource());
      EXPECT_TRUE(touched->derivedSource()->has(kComponentData, false));
    }
    f.editor->commit(f.commander, 3);
    EXPECT_EQ(sizeIn(f.tree->getNodeImpl(plainId(20))->property()), c.committed);
    std::string after = f.dump();
    EXPECT_NE(after, before);
    for (int round = 0; round < 2; ++round) {
      f.commander->undo();
      EXPECT_EQ(f.dump(), before);
      f.commander->redo();
      EXPECT_EQ(f.dump(), after);
    }
  }
}

TEST(InstanceUpdateTest, FieldMaskAndScaleHelpers) {
  InstanceFixture f;
  auto property = std::make_shared<entity::SharedProperty>();
  EXPECT_FALSE(hasFieldOutside(nullptr, {}));
  EXPECT_FALSE(hasFieldOutside(property, {}));
  property->set(kSize, sizeWord(20, 40));
  const entity::ProKeyBitSet sizeOnly{kSize};
  EXPECT_FALSE(hasFieldOutside(property, sizeOnly));
  property->set(15, 0);
  EXPECT_TRUE(hasFieldOutside(property, sizeOnly));

  EXPECT_TRUE(sizeEquals(property, 20.0005f, 40));
  EXPECT_FALSE(sizeEquals(property, 20.01f, 40));
  EXPECT_FLOAT_EQ(componentScaleFactor(f.instance, property), 2.0f);
  property->set(kComponentData, componentDataWord(3));
  EXPECT_FLOAT_EQ(componentScaleFactor(f.instance, property), 3.0f);
  property->erase(kComponentData);
  EXPECT_TRUE(sizeMatchesScaled(f.instance, f.instance, property));
  EXPECT_TRUE(sizeMatchesScaledOrSame(f.instance, f.instance, property));
  property->set(kSize, sizeWord(10, 20));
  EXPECT_FALSE(sizeMatchesScaled(f.instance, f.instance, property));
  EXPECT_TRUE(sizeMatchesScaledOrSame(f.instance, f.instance, property));
  EXPECT_FALSE(sizeMatchesScaledOrSame(f.instance, nullptr, property));

  // The instance's own size comes from its layout view; nothing holds an unset field.
  EXPECT_EQ(sizeIn(fieldSourceOf(f.instance, kSize)), std::make_pair(10.0f, 20.0f));
  EXPECT_FALSE(fieldSourceOf(f.instance, 15));
  // The node's current values of the scaled fields the change sets are collected, unscaled.
  auto derived = collectDerivedValues(f.instance, property);
  ASSERT_TRUE(derived);
  EXPECT_EQ(sizeIn(derived), std::make_pair(10.0f, 20.0f));

  // Scaling the size writes it into the instance's override level and into the change.
  refreshScaledSize(property, f.instance);
  EXPECT_EQ(sizeIn(property), std::make_pair(20.0f, 40.0f));
  EXPECT_EQ(sizeIn(f.instance->overrideKeeper()->baseLevel()), std::make_pair(20.0f, 40.0f));
  // Only top-level instances are scaled.
  auto other = std::make_shared<entity::SharedProperty>();
  other->set(kSize, sizeWord(10, 20));
  refreshScaledSize(other, f.tree->getNodeImpl(plainId(10)));
  EXPECT_EQ(sizeIn(other), std::make_pair(10.0f, 20.0f));
}

}  // namespace
}  // namespace dataproc
