#include "dataproc/src/tree/tree_data_source.h"

#include <gtest/gtest.h>

#include "dataproc/src/tree/tree.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

// Resolves the ids of the nodes it holds.
struct Owner : entity::NodeOwner {
  entity::NodeIdMap<NodePtr> nodes;
  NodePtr nodeById(const entity::NodeIdPtr& id) const override {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second;
  }
};

TEST(TreeDataSourceTest, ParameterConsumptionListenerAnswersOnlyField419OfNodesWithASource) {
  auto owner = std::make_shared<Owner>();
  auto makeNode = [&](uint32_t id, bool withMap) {
    NodePtr node = testing::makeNode(testing::nodeProperty(id, 4, 0, "O"));
    if (withMap) node->ownProperty()->set(419, 3);
    node->setOwner(owner);
    owner->nodes[node->nodeId()] = node;
    return node;
  };
  NodePtr source = makeNode(10, true);
  NodePtr bound = makeNode(11, true);
  bound->setInheritFrom(source);
  NodePtr unbound = makeNode(12, true);
  NodePtr empty = makeNode(13, false);
  empty->setInheritFrom(source);
  NodePtr sourceless = makeNode(14, true);
  sourceless->setInheritFrom(makeNode(15, false));
  ParameterConsumptionListener listener;
  struct Case {
    const char* name;
    NodePtr node;
    uint32_t field;
    bool has;
  };
  const Case cases[] = {
      {"bound", bound, 419, true},
      {"other field", bound, 418, false},
      {"no source", unbound, 419, false},
      {"no own value", empty, 419, false},
      {"source lacks it", sourceless, 419, false},
      {"no node", nullptr, 419, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listener.hasValue(nullptr, c.node, c.field), c.has) << c.name;
    uint32_t word = 0;
    EXPECT_EQ(listener.getValue(nullptr, c.node, c.field, &word), c.has) << c.name;
    if (c.has) {
      EXPECT_EQ(word, 3u) << c.name;
    }
  }
  EXPECT_EQ(&listener.fields(), &ParameterConsumptionListener().fields());
  EXPECT_EQ(listener.fields().fields(), std::vector<uint32_t>{419});
}

TEST(TreeDataSourceTest, ListenersAreIndexedByTheirFields) {
  auto tree = NodeTree::create();
  EXPECT_TRUE(tree->dataSource()->empty());
  auto listener = std::make_shared<ParameterConsumptionListener>();
  tree->addFieldListener(nullptr);
  EXPECT_TRUE(tree->dataSource()->empty());
  tree->addFieldListener(listener);
  EXPECT_FALSE(tree->dataSource()->empty());
  EXPECT_EQ(tree->dataSource()->listenersFor(419), std::vector<FieldListenerPtr>{listener});
  EXPECT_TRUE(tree->dataSource()->listenersFor(418).empty());
  tree->removeFieldListener(listener);
  EXPECT_TRUE(tree->dataSource()->empty());
  EXPECT_TRUE(tree->dataSource()->listenersFor(419).empty());
}

}  // namespace
}  // namespace dataproc
