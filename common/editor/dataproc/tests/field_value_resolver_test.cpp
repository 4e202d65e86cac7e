#include "dataproc/src/tree/field_value_resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entity/src/nodes/property_view.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/tests/node_test_tree.h"

namespace dataproc {
namespace {

using entity::testing::idOf;
using entity::testing::props;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A handler that claims the fields of `claims` (sub-fields always, others when the reader holds
// them) and answers `answer` when asked to continue, or
// its own kind again when `answer` is empty; it counts the nodes it is asked about.
class TestHandler : public FieldValueHandler {
 public:
  TestHandler(uint8_t kind, uint8_t priority, std::vector<uint32_t> claims, std::any answer)
      : kind_(kind), priority_(priority), claims_(std::move(claims)), answer_(std::move(answer)) {}
  uint8_t priority() const override { return priority_; }
  void tryResolve(ResolvedField& out, const std::shared_ptr<ITree>&, const NodePtr& node,
                  const entity::PropertyReader& reader, uint32_t field) override {
    asked.push_back(node);
    if (std::find(claims_.begin(), claims_.end(), field) != claims_.end() &&
        (field >= 10000 || reader.has(field, true)))
      out.kind = kind_;
  }
  void continueResolve(ResolvedField& out, const std::shared_ptr<ITree>&, const NodePtr&, uint32_t,
                       const ResolvedField& current) override {
    ++continued;
    if (answer_.has_value())
      out = {kResolvedValue, answer_, current.factor, false};
    else
      out.kind = kind_;
  }
  std::vector<NodePtr> asked;
  int continued = 0;

 private:
  uint8_t kind_, priority_;
  std::vector<uint32_t> claims_;
  std::any answer_;
};

class FieldValueResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = entity::globalEntityPools();
    entity::publishEntityPools(std::make_shared<entity::EntityPools>());
    dataproc::PropertyViewCache::invalidateAll();
    component =
        tree->add(entity::make_node_by_type(props(15, idOf(90, 1), {{15, bits(3)}, {26, bits(4)}}), false));
    plain = tree->add(entity::make_node_by_type(props(4, idOf(90, 2), {{15, bits(7)}}), false));
    instance = tree->add(entity::make_node_by_type(props(16, idOf(90, 3)), false));
    overriding = tree->add(entity::make_node_by_type(props(4, idOf(90, 4)), false));
    tree->attach(tree);
    instance->setInheritFrom(component);
    instance->setScaleFactor(std::make_shared<const float>(2.0f));
    overriding->setInheritFrom(component);
    overriding->setScaleFactor(std::make_shared<const float>(2.0f));
    auto keeper = std::make_shared<entity::PropertyChainKeeper>(overriding->nodeId());
    keeper->baseLevel()->set(15, bits(5));
    overriding->setOverrideKeeper(keeper);
    dataproc::PropertyViewCache::invalidateAll();
  }
  void TearDown() override {
    dataproc::PropertyViewCache::invalidateAll();
    entity::publishEntityPools(previous_);
  }

  float floatOf(const std::any& value) {
    const float* f = std::any_cast<float>(&value);
    return f ? *f : -1.0f;
  }

  std::shared_ptr<entity::EntityPools> previous_;
  std::shared_ptr<entity::testing::TestTree> tree = std::make_shared<entity::testing::TestTree>();
  NodePtr component, plain, instance, overriding;
};

// The shown value per node and field, without handlers.
TEST_F(FieldValueResolverTest, StoredInheritedOverriddenAndScaled) {
  FieldValueResolver resolver;
  struct Row {
    const char* name;
    NodePtr node;
    uint32_t field;
    float expected;  // -1: empty
  };
  const Row rows[] = {
      {"a plain node's own value", plain, 15, 7},
      {"a field the plain node lacks", plain, 26, -1},
      {"the main component's value, scaled by the instance", instance, 15, 6},
      {"another inherited length", instance, 26, 8},
      {"an override, scaled like the inherited value", overriding, 15, 10},
      {"inherited beside an override", overriding, 26, 8},
  };
  for (bool authoredFirst : {false, true}) {
    for (const Row& row : rows) {
      std::any value = resolver.resolveValue(nullptr, row.node, row.field, authoredFirst);
      if (row.expected < 0)
        EXPECT_FALSE(value.has_value()) << row.name;
      else
        EXPECT_EQ(floatOf(value), row.expected) << row.name << (authoredFirst ? " (authored first)" : "");
    }
  }
}

TEST_F(FieldValueResolverTest, HandlersClaimBindingsInPriorityOrder) {
  FieldValueResolver resolver;
  auto variables =
      std::make_shared<TestHandler>(kResolvedVariable, 3, std::vector<uint32_t>{15}, std::any(42.0f));
  auto properties = std::make_shared<TestHandler>(kResolvedComponentProperty, 1, std::vector<uint32_t>{15},
                                                  std::any(11.0f));
  resolver.registerHandler(kResolvedVariable, variables);
  resolver.registerHandler(kResolvedComponentProperty, properties);
  EXPECT_EQ(resolver.kindOrder(), (std::vector<uint8_t>{kResolvedComponentProperty, kResolvedVariable}));
  // Without an inherit source and not authored first the fixed order 3, 4, 2 applies.
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, plain, 15, false)), 42.0f);
  // Authored first goes by priority.
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, plain, 15, true)), 11.0f);
  // A bound value taken from the main component is scaled by the instance.
  resolver.clearCache();
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, instance, 15, false)), 22.0f);
}

TEST_F(FieldValueResolverTest, EndlessContinuationsAndCyclicChainsEndEmpty) {
  FieldValueResolver resolver;
  auto looping = std::make_shared<TestHandler>(kResolvedVariable, 3, std::vector<uint32_t>{15}, std::any());
  resolver.registerHandler(kResolvedVariable, looping);
  EXPECT_FALSE(resolver.resolveValue(nullptr, plain, 15, false).has_value());
  EXPECT_EQ(looping->continued, 100);

  // Two instances inheriting from each other (damaged data): the chain stops, the answer is empty.
  auto a = tree->add(entity::make_node_by_type(props(16, idOf(91, 1)), false));
  auto b = tree->add(entity::make_node_by_type(props(16, idOf(91, 2)), false));
  tree->attach(tree);
  a->setInheritFrom(b);
  b->setInheritFrom(a);
  dataproc::PropertyViewCache::invalidateAll();
  FieldValueResolver plainResolver;
  EXPECT_FALSE(plainResolver.resolveValue(nullptr, a, 26, false).has_value());
  EXPECT_FALSE(plainResolver.resolveValue(nullptr, b, 26, true).has_value());
}

// A compound field whose components are bound on their own: the bound component replaces its
// part of the stored value, the other part stays.
TEST_F(FieldValueResolverTest, CompoundSizeTakesItsBoundComponent) {
  auto entry = [](uint32_t variableField, bool bound) {
    auto e = std::make_shared<Schema::VariableDataMapEntry>();
    e->set_variableField(Schema::VariableField(variableField));
    if (bound) e->set_value(std::make_shared<Schema::VariableData>());
    return e;
  };
  auto size = std::make_shared<Schema::Vector>();
  size->set_x(100);
  size->set_y(50);
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<Schema::VariableDataMapEntry>> entries;
    float width, height;
  };
  const Case cases[] = {
      {"width bound", {entry(12, true)}, 30, 50},
      {"width binding removed", {entry(12, false)}, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = props(4, idOf(92, 1));
    p->set_size(size);
    if (!c.entries.empty()) {
      auto map = std::make_shared<Schema::VariableDataMap>();
      map->set_entries(c.entries);
      p->set_variableConsumptionMap(map);
    }
    NodePtr frame = entity::make_node_by_type(p, false);
    dataproc::PropertyViewCache::invalidateAll();
    FieldValueResolver resolver;
    // The width variable resolves through its sub-field; the height has no variable.
    resolver.registerHandler(
        kResolvedVariable,
        std::make_shared<TestHandler>(kResolvedVariable, 3, std::vector<uint32_t>{10000}, 30.0f));
    auto value = resolver.resolveValue(nullptr, frame, 11, false);
    const auto* shown = std::any_cast<std::shared_ptr<Schema::Vector>>(&value);
    const auto* stored = std::any_cast<std::shared_ptr<const Schema::Vector>>(&value);
    ASSERT_TRUE(shown || stored);
    float x = shown ? (*shown)->x() : (*stored)->x(), y = shown ? (*shown)->y() : (*stored)->y();
    EXPECT_EQ(x, c.width);
    EXPECT_EQ(y, c.height);
  }
}

TEST_F(FieldValueResolverTest, OneSourceResolvesOnceUntilTheCacheIsCleared) {
  FieldValueResolver resolver;
  auto counting = std::make_shared<TestHandler>(kResolvedVariable, 3, std::vector<uint32_t>{}, std::any());
  resolver.registerHandler(kResolvedVariable, counting);
  auto askedAboutComponent = [&] {
    return std::count(counting->asked.begin(), counting->asked.end(), component);
  };
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, instance, 26, false)), 8.0f);
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, overriding, 26, false)), 8.0f);
  EXPECT_EQ(askedAboutComponent(), 1);
  resolver.clearCache();
  EXPECT_EQ(floatOf(resolver.resolveValue(nullptr, overriding, 26, false)), 8.0f);
  EXPECT_EQ(askedAboutComponent(), 2);
}

}  // namespace
}  // namespace dataproc
