#include <gtest/gtest.h>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/commands.h"
#include "dataproc/src/mutable/move_nodes_task.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/pools/entity_pools.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::plainId;

void place(const NodePtr& node, float x, float y) {
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  node->ownProperty()->set(12, entity::obtainGlobalEntityPools()->intern<Schema::Matrix>(12, m));
}

// Document 1, page 2, internal page 3; frame 10 at (100, 0) with group 11 holding rectangle 12
// at (5, 5); frame 20 at (0, 300); component 30 on the page; rectangle 40 (a leaf) on the page.
struct TaskFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  TaskFixture() {
    add(1, 1);
    add(2, 2, 1, "A");
    add(3, 2, 1, "B")->ownProperty()->set(57, 1);
    place(add(10, 4, 2, "A"), 100, 0);
    add(11, 3, 10, "O");
    place(add(12, 6, 11, "O"), 5, 5);
    place(add(20, 4, 2, "B"), 0, 300);
    add(30, 15, 2, "C");
    add(40, 6, 2, "D");
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  std::vector<uint32_t> children(uint32_t id) {
    std::vector<uint32_t> out;
    for (const auto& c : tree->childIdsOf(plainId(id))) out.push_back(c->guid().localNumber());
    return out;
  }
};

TEST(NodeTasksTest, MoveKeepsCanvasPlacesFiltersCyclesAndDeletesEmptiedGroups) {
  TaskFixture f;
  foundation::testing::LogCapture log;
  MoveNodesTask move(f.tree, f.node(20), {f.node(12), f.node(10)}, 0);  // 10 is not inside 20: both move
  move.perform();
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.children(20), (std::vector<uint32_t>{12, 10}));
  // Rectangle 12 was at (105, 5) on the canvas and stays there under frame 20 at (0, 300).
  NodeBounding bound(f.node(12), f.tree);
  EXPECT_FLOAT_EQ(bound.absoluteX(), 105);
  EXPECT_FLOAT_EQ(bound.absoluteY(), 5);
  EXPECT_EQ(f.node(11), nullptr);  // the emptied group went with the move
  // Moving a frame into its own child is filtered.
  MoveNodesTask cycle(f.tree, f.node(12), {f.node(20)}, 0);
  cycle.perform();
  EXPECT_TRUE(cycle.nodes().empty());
  EXPECT_TRUE(log.containsSubstring("filtered 1 node(s) that would cause tree cycle"));
  // A leaf target climbs to its parent; a parentless node that refuses children stops the move.
  MoveNodesTask climb(f.tree, f.node(40), {f.node(10)}, 0);
  climb.perform();
  f.editor->commit(f.commander, 3);
  EXPECT_TRUE(sameId(f.tree->parentIdOf(plainId(10)), plainId(2)));
  f.add(50, 6);  // a rectangle without parent
  MoveNodesTask stranded(f.tree, f.node(50), {f.node(20)}, 0);
  stranded.perform();
  EXPECT_TRUE(log.containsSubstring("no ancestor accepts children, abort move"));
  EXPECT_FALSE(f.editor->hasChanges());
  f.commander->undo();
  f.commander->undo();
  EXPECT_EQ(f.children(10), std::vector<uint32_t>{11});
  EXPECT_EQ(f.children(11), std::vector<uint32_t>{12});
}

TEST(NodeTasksTest, RemoveMovesComponentsHidesTheUndeletableAndInsertAppends) {
  TaskFixture f;
  RemoveNodesTask remove(f.tree, {f.node(30), f.node(12), f.node(1)});
  remove.perform();
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.children(3), std::vector<uint32_t>{30});  // the component went to the internal page
  EXPECT_EQ(f.node(12), nullptr);
  EXPECT_EQ(f.node(11), nullptr);  // the group it emptied
  ASSERT_NE(f.node(1), nullptr);
  EXPECT_EQ(f.node(1)->get(6), 0u);             // the document may not be deleted: it is hidden
  EXPECT_EQ(remove.removedNodes().size(), 2u);  // 12, then its emptied group
  auto fresh = testing::makeNode(testing::nodeProperty(60, 6, 0, ""));
  InsertNodesTask insert(f.tree, f.node(10), {fresh}, -1);
  insert.perform();
  InsertNodesTask refused(f.tree, f.node(40), {testing::makeNode(testing::nodeProperty(61, 6, 0, ""))}, 0);
  refused.perform();  // a rectangle takes no children
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.children(10), std::vector<uint32_t>{60});
  EXPECT_EQ(f.node(61), nullptr);
  NodesChangeTask idle(f.tree, {f.node(10)});
  idle.perform();
  EXPECT_FALSE(f.editor->hasChanges());
}

TEST(NodeTasksTest, SelectionPageAndCompositeCommands) {
  TaskFixture f;
  auto store = std::make_shared<selection::PageSelectionStore>();
  auto composite = std::make_shared<CompositeCommand>();
  composite->append(std::make_shared<selection::SelectionChangeCommand>(
      f.tree, store, entity::NodeIdSet{plainId(10)}, entity::NodeIdSet{plainId(20), plainId(40)},
      plainId(2)));
  composite->append(std::make_shared<SwitchPageCommand>(f.tree, plainId(2), nullptr));
  composite->append(nullptr);
  std::vector<int32_t> kinds;
  struct Listener : CommanderListener {
    std::vector<int32_t>* kinds;
    explicit Listener(std::vector<int32_t>* k) : kinds(k) {}
    void onCommanderChange(const ChangeSetPtr& changes, int32_t) override {
      for (const auto& item : changes->items) kinds->push_back(item.kind);
    }
  };
  f.commander->addListener(std::make_shared<Listener>(&kinds));
  f.commander->record(composite, true, kCommandSource);
  EXPECT_EQ(store->selection(plainId(2)).size(), 2u);
  EXPECT_EQ(kinds, std::vector<int32_t>{kSelectionChangedItem});  // no next page: no switch record
  f.commander->undo();
  entity::NodeIdSet restored = store->selection(plainId(2));
  EXPECT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored.count(plainId(10)), 1u);
  EXPECT_EQ(kinds,
            (std::vector<int32_t>{kSelectionChangedItem, kCurrentPageChangedItem, kSelectionChangedItem}));
  ChangeSetPtr empty;
  CompositeCommand().apply(empty);
  EXPECT_TRUE(empty && empty->items.empty());
}

}  // namespace
}  // namespace dataproc
