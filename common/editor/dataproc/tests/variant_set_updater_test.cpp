#include "dataproc/src/mutable/variant_set_updater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/move_nodes_task.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/node_reads.h"

namespace dataproc {
namespace {

using testing::plainId;

constexpr uint32_t kFrame = 4;
constexpr uint32_t kComponent = 15;

// Page 2 holds the variant set 10 (components 11 "Size=Large" and 12 "Size=Small, State=Hover"),
// a frame set 30 whose children's names hold no pair, component 20 "Button" and frame 21 "Box".
struct VariantFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  VariantFixture() {
    add(1, 1);
    add(2, 2, 1, "A", "Page");
    add(10, kFrame, 2, "A", "Set")->ownProperty()->set(107, 1);
    add(11, kComponent, 10, "A", "Size=Large");
    add(12, kComponent, 10, "B", " Size = Small ,State=Hover");
    add(20, kComponent, 2, "B", "Button");
    add(21, kFrame, 2, "C", "Box");
    add(30, kFrame, 2, "D", "Plain set")->ownProperty()->set(107, 1);
    add(31, kComponent, 30, "A", "One");
  }
  NodePtr node(uint32_t id) { return editor->treeView()->getNodeImpl(plainId(id)); }
  VariantSetUpdater updater(uint32_t set) { return VariantSetUpdater(editor, node(set)); }
  void move(uint32_t id, uint32_t into) {
    MoveNodesTask task(tree, node(into), {node(id)}, -1);
    task.perform();
  }
  // Field 108 of a node as "property: values; ..."; "-" when absent.
  std::string orders(uint32_t id) {
    uint32_t word = 0;
    auto view = node(id)->propertyView();
    if (!view->getInto(108, word)) return "-";
    std::string out;
    auto list = entity::resolveList<Schema::StateGroupPropertyValueOrder>(*testing::enginePools(), 108, word);
    for (const auto& order : list) {
      out += *order->property() + ":";
      for (const auto& v : *order->values()) out += " " + v;
      out += "; ";
    }
    return out;
  }
  bool pendingName(uint32_t id) {
    auto delta = editor->shadowTree()->getDelta(plainId(id));
    return delta && delta->has(5, false);
  }
};

TEST(VariantSetUpdaterTest, ComponentsEnteringTakeTheVariantFormAndReorderTheSet) {
  VariantFixture f;
  f.move(20, 10);
  f.updater(10).onComponentEntered(f.node(20));
  EXPECT_EQ(f.node(20)->name(), "Property 1=Button");
  EXPECT_EQ(f.orders(10), "Size: Large Small; State: Hover; Property 1: Button; ");
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.tree->getNodeImpl(plainId(20))->name(), "Property 1=Button");

  // A frame entering changes nothing; a component already in variant form is not renamed, but
  // the orders are recomputed.
  VariantFixture g;
  g.move(21, 10);
  g.updater(10).onComponentEntered(g.node(21));
  EXPECT_FALSE(g.pendingName(21));
  EXPECT_EQ(g.orders(10), "-");
  g.updater(10).onComponentEntered(g.node(11));
  EXPECT_FALSE(g.pendingName(11));
  EXPECT_EQ(g.orders(10), "Size: Large Small; State: Hover; ");
  // A component whose parent is not the updater's set is left alone.
  g.updater(10).onComponentEntered(g.node(20));
  EXPECT_FALSE(g.pendingName(20));
}

TEST(VariantSetUpdaterTest, LeavingAlwaysRenamesAndPlainNamesGiveNoOrders) {
  VariantFixture f;
  f.move(11, 2);
  f.updater(10).onComponentLeft(f.node(11));
  EXPECT_TRUE(f.pendingName(11));  // committed even though the name stays
  EXPECT_EQ(f.node(11)->name(), "Size=Large");
  EXPECT_EQ(f.orders(10), "Size: Small; State: Hover; ");

  f.updater(30).refreshValueOrders();
  EXPECT_EQ(f.orders(30), "-");
  f.updater(10).refreshValueOrders();
  EXPECT_EQ(f.orders(10), "Size: Small; State: Hover; ");
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.commander->undoCount(), 1u);
}

TEST(VariantSetUpdaterTest, KeyValueNamesParse) {
  struct Case {
    const char* text;
    size_t pairs;
  };
  for (const Case& c : {Case{"", 0}, Case{"Button", 0}, Case{"a=1", 1}, Case{" a = 1 , b=2,c", 2}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_key_value_string(c.text)->size(), c.pairs);
  }
  auto pairs = parse_key_value_string(" a = 1 , b=2");
  EXPECT_EQ((*pairs)[0], (std::pair<std::string, std::string>{"a", "1"}));
  EXPECT_EQ((*pairs)[1], (std::pair<std::string, std::string>{"b", "2"}));
  EXPECT_TRUE(computeValueOrders(std::vector<std::string>{"x", "y"}).empty());
}

}  // namespace
}  // namespace dataproc
