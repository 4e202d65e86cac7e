#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/commands.h"
#include "dataproc/src/mutable/create_frame_task.h"
#include "dataproc/src/mutable/reorder_children_task.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {
namespace {

using testing::plainId;

// Document 1, page 2 with children P Q R S (20..23) and frame 30 holding 31 and 32.
struct ReorderFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  ReorderFixture() {
    add(1, 1);
    add(2, 2, 1, "O");
    add(20, 4, 2, "A");
    add(21, 4, 2, "B");
    add(22, 4, 2, "C");
    add(23, 4, 2, "D");
    add(30, 4, 1, "P");
    add(31, 4, 30, "A");
    add(32, 4, 30, "B");
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  std::string order(uint32_t parent) {
    std::string out;
    for (const auto& c : tree->childIdsOf(plainId(parent))) out += char('P' + c->guid().localNumber() - 20);
    return out;
  }
  std::string key(uint32_t id) { return node(id)->positionKey().digits(); }
};

TEST(ReorderChildrenTaskTest, MovesTheListedChildrenAndOnlyThem) {
  struct Case {
    std::vector<uint32_t> listed;
    int32_t kind;
    const char* order;
  };
  const Case cases[] = {
      {{21, 22}, ReorderChildrenTask::kToEnd, "PSQR"},
      {{21, 22}, ReorderChildrenTask::kToStart, "QRPS"},
      {{21, 22}, ReorderChildrenTask::kStepForward, "PSQR"},
      {{21, 22}, ReorderChildrenTask::kStepBack, "QRPS"},
      {{21}, ReorderChildrenTask::kStepForward, "PRQS"},
      {{21}, ReorderChildrenTask::kStepBack, "QPRS"},
      {{22, 20}, ReorderChildrenTask::kToEnd, "QSPR"},
      {{23}, ReorderChildrenTask::kStepForward, "PQRS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " kind " + std::to_string(c.kind));
    ReorderFixture f;
    std::vector<std::string> before;
    for (uint32_t id = 20; id <= 23; ++id) before.push_back(f.key(id));
    NodeList nodes;
    for (uint32_t id : c.listed) nodes.push_back(f.node(id));
    ReorderChildrenTask task(f.editor, nodes, c.kind);
    task.perform();
    f.editor->commit(f.commander, 3);
    EXPECT_EQ(f.order(2), c.order);
    for (uint32_t id = 20; id <= 23; ++id) {
      bool listed = std::find(c.listed.begin(), c.listed.end(), id) != c.listed.end();
      if (!listed) {
        EXPECT_EQ(f.key(id), before[id - 20]) << id;  // unlisted children keep their keys
      }
    }
  }
}

TEST(ReorderChildrenTaskTest, ParentsReorderSeparatelyAndFullOrEmptySelectionsChangeNothing) {
  ReorderFixture f;
  ReorderChildrenTask both(f.editor, {f.node(31), nullptr, f.node(20)}, ReorderChildrenTask::kToEnd);
  both.perform();
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.order(2), "QRSP");
  std::vector<uint32_t> under30;
  for (const auto& c : f.tree->childIdsOf(plainId(30))) under30.push_back(c->guid().localNumber());
  EXPECT_EQ(under30, (std::vector<uint32_t>{32, 31}));
  ReorderChildrenTask all(f.editor, {f.node(31), f.node(32)}, ReorderChildrenTask::kToStart);
  all.perform();
  ReorderChildrenTask orphan(f.editor, {f.node(1)}, ReorderChildrenTask::kToStart);
  orphan.perform();
  // Already at the end: a key is computed between its neighbours, but an equal one is not written.
  ReorderChildrenTask settled(f.editor, {f.node(20)}, ReorderChildrenTask::kToEnd);
  settled.perform();
  EXPECT_EQ(f.order(2), "QRSP");
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.order(2), "QRSP");
  f.commander->undo();
  f.commander->undo();
  EXPECT_EQ(f.order(2), "PQRS");
}

TEST(CreateFrameTaskTest, PlacesTheFrameClearOfThePageChildren) {
  testing::TreeFixture f;
  auto editor = NodeTreeEditor::attachTo(*f.tree);
  auto commander = std::make_shared<Commander>();
  f.add(1, 1);
  NodePtr page = f.add(2, 2, 1, "O");
  auto placeAt = [&](uint32_t id, float x, float y, float w, float h, const std::string& key) {
    NodePtr n = f.add(id, 4, 2, key, id == 20 ? "Frame 4" : "");
    testing::placeBox(n, x, y, w, h);
  };
  // The frame centred on (50, 50) with size 100 x 100 covers (0, 0)-(100, 100). Child 20 covers
  // it, child 21 sits where the first push lands, child 22 only touches the final place.
  placeAt(20, 50, 50, 30, 30, "A");
  placeAt(21, 100, 0, 60, 60, "B");
  placeAt(22, 300, 100, 10, 10, "C");
  auto guids = std::make_shared<GUIDGenerator>();
  CreateFrameTask task(vexa::Point{50, 50}, f.tree, commander, guids, page);
  task.setFrame("", 100, 100, 0);
  task.perform();
  editor->commit(commander, 0);
  NodePtr created = task.createdNode();
  ASSERT_NE(created, nullptr);
  ASSERT_NE(f.tree->getNodeImpl(created->nodeId()), nullptr);
  EXPECT_EQ(uint32_t(created->nodeType()), 4u);
  EXPECT_EQ(nodeName(*created), "Frame 5");
  NodeBounding bound(created, f.tree);
  EXPECT_FLOAT_EQ(bound.absoluteX(), 200);  // past 20 to 120, then past 21 to 200
  EXPECT_FLOAT_EQ(bound.absoluteY(), 0);
  EXPECT_TRUE(sameId(f.tree->childIdsOf(plainId(2)).front(), created->nodeId()));
  CreateFrameTask named(vexa::Point{1000, 1000}, f.tree, commander, guids, page);
  named.setFrame("Board", 10, 10, -1);
  named.perform();
  editor->commit(commander, 0);
  EXPECT_EQ(nodeName(*named.createdNode()), "Board 1");
  EXPECT_TRUE(sameId(f.tree->childIdsOf(plainId(2)).back(), named.createdNode()->nodeId()));
}

TEST(CreateFrameTaskTest, NamesCountPastTheLargestNumberInTheTarget) {
  struct Case {
    std::vector<std::string> children;
    std::string requested;
    std::string name;
  } cases[] = {
      {{"Frame 1", "Frame 3", "Frame x"}, "Frame", "Frame 4"},
      {{}, "Frame", "Frame 1"},
      {{"Frame  7", "Frame 3b"}, "Frame", "Frame 8"},
      {{"Frame 99999999999"}, "Frame", "Frame 1"},
      {{"Board 2", "Frame 9"}, "Board", "Board 3"},
  };
  for (const Case& c : cases) {
    testing::TreeFixture f;
    auto editor = NodeTreeEditor::attachTo(*f.tree);
    f.add(1, 1);
    NodePtr page = f.add(2, 2, 1, "O");
    uint32_t id = 10;
    std::string key = "A";
    for (const std::string& name : c.children) {
      testing::placeBox(f.add(id++, 4, 2, key, name), 1000, 1000, 1, 1);
      key[0]++;
    }
    CreateFrameTask task(vexa::Point{0, 0}, f.tree, std::make_shared<Commander>(),
                         std::make_shared<GUIDGenerator>(), page);
    task.setFrame(c.requested, 10, 10, -1);
    task.perform();
    ASSERT_NE(task.createdNode(), nullptr);
    EXPECT_EQ(nodeName(*task.createdNode()), c.name) << c.requested;
  }
}

ChangeItem record(int32_t kind, uint32_t local = 0,
                  std::shared_ptr<entity::SharedProperty> property = nullptr) {
  ChangeItem item;
  item.kind = kind;
  item.guid = entity::makeGuid(7, local);
  item.property = std::move(property);
  return item;
}

// A command that answers a fixed change set.
struct Fixed : Command {
  std::vector<int32_t> forward;
  std::vector<int32_t> backward;
  static ChangeSetPtr of(const std::vector<int32_t>& kinds) {
    auto changes = std::make_shared<ChangeSet>();
    for (int32_t kind : kinds) changes->items.push_back(record(kind));
    return changes;
  }
  Fixed(std::vector<int32_t> f, std::vector<int32_t> b) : forward(std::move(f)), backward(std::move(b)) {}
  void apply(ChangeSetPtr& changes) override { changes = of(forward); }
  void revert(ChangeSetPtr& changes) override { changes = of(backward); }
};

std::vector<int32_t> kindsOf(const ChangeSetPtr& changes) {
  std::vector<int32_t> out;
  for (const ChangeItem& item : changes->items) out.push_back(item.kind);
  return out;
}

TEST(CommandHistoryTest, GroupsConcatenateNonEmptyChangeSetsInRunOrder) {
  CommandGroup group;
  auto first = std::make_shared<Fixed>(std::vector<int32_t>{1}, std::vector<int32_t>{11});
  group.append(first);
  group.append(std::make_shared<Fixed>(std::vector<int32_t>{}, std::vector<int32_t>{}));
  group.append(std::make_shared<Fixed>(std::vector<int32_t>{3, 4}, std::vector<int32_t>{13}));
  ChangeSetPtr changes;
  group.apply(changes);
  EXPECT_EQ(kindsOf(changes), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(changes->origin, kCommandSource);
  group.revert(changes);
  EXPECT_EQ(kindsOf(changes), (std::vector<int32_t>{13, 11}));
  EXPECT_EQ(group.commandAt(0), first);
  EXPECT_EQ(group.commandAt(3), nullptr);
}

TEST(CommandHistoryTest, CommitChangeSetsListCreatedThenUpdatedThenRemoved) {
  ReorderFixture f;
  std::vector<ChangeSetPtr> seen;
  struct Listener : CommanderListener {
    std::vector<ChangeSetPtr>* seen;
    explicit Listener(std::vector<ChangeSetPtr>* s) : seen(s) {}
    void onCommanderChange(const ChangeSetPtr& changes, int32_t) override { seen->push_back(changes); }
  };
  f.commander->addListener(std::make_shared<Listener>(&seen));
  auto created = testing::makeNode(testing::nodeProperty(40, 4, 0, ""));
  f.editor->insertNodes(f.node(2), {created}, 0);
  f.editor->removeNodes({f.node(21)});
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(8, 3);
  f.editor->applyChanges({{f.node(22), p}});
  f.editor->commit(f.commander, 3);
  ASSERT_EQ(seen.size(), 1u);
  std::vector<std::pair<int32_t, uint32_t>> records;
  for (const ChangeItem& item : seen[0]->items) records.push_back({item.kind, item.guid.localNumber()});
  // The insert also moves nothing else; the removal and the update follow in that order.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front(), (std::pair<int32_t, uint32_t>{kChangeCreated, 40}));
  EXPECT_EQ(records.back(), (std::pair<int32_t, uint32_t>{kChangeRemoved, 21}));
  EXPECT_NE(std::find(records.begin(), records.end(), std::pair<int32_t, uint32_t>{kChangeUpdated, 22}),
            records.end());
  f.commander->undo();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]->items.front().kind, kChangeCreated);  // undo re-creates 21
  EXPECT_EQ(seen[1]->items.front().guid.localNumber(), 21u);
  EXPECT_EQ(seen[1]->items.back().kind, kChangeRemoved);  // and removes 40
  EXPECT_EQ(seen[1]->items.back().guid.localNumber(), 40u);
}

TEST(CommandHistoryTest, CoalesceEditFoldsOnlyEditsOfRecordedFields) {
  ReorderFixture f;
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(8, 3);
  p->set(9, 4);
  f.editor->applyChanges({{f.node(22), p}});
  f.editor->commit(f.commander, 3);
  auto* group = dynamic_cast<CommandGroup*>(f.commander->lastUndoCommand());
  ASSERT_NE(group, nullptr);
  auto last = std::dynamic_pointer_cast<CommitCommand>(group->commandAt(0));
  ASSERT_NE(last, nullptr);
  auto extra = std::make_shared<entity::SharedProperty>();
  extra->set(8, 5);
  extra->set(10, 1);  // field 10 was not recorded
  EXPECT_FALSE(last->coalesceEdit(plainId(22), extra));
  EXPECT_FALSE(last->coalesceEdit(plainId(21), extra));  // not in the command
  EXPECT_FALSE(last->coalesceEdit(plainId(22), std::make_shared<entity::SharedProperty>()));
  auto edit = std::make_shared<entity::SharedProperty>();
  edit->set(8, 6);
  EXPECT_TRUE(last->coalesceEdit(plainId(22), edit));
  EXPECT_EQ(last->forward()->changes().at(plainId(22))->property->get(8), 6u);
  EXPECT_EQ(last->forward()->changes().at(plainId(22))->property->get(9), 4u);
  f.commander->undo();
  f.commander->redo();
  EXPECT_EQ(f.node(22)->get(8), 6u);  // redo replays the folded value
}

TEST(CommandHistoryTest, TouchedNodesWatchRemovalsAndExportEdits) {
  entity::obtainGlobalEntityPools();
  TouchedNodes touched;
  touched.collectTouched({record(2, 5), record(100, 6)});
  EXPECT_EQ(touched.ids().size(), 1u);
  auto named = std::make_shared<entity::SharedProperty>();
  named->set(5, 1);
  auto exported = std::make_shared<entity::SharedProperty>();
  exported->set(55, 1);
  struct Case {
    ChangeItem record;
    bool watched;
  };
  const Case cases[] = {
      {record(0, 5, named), false}, {record(0, 5, exported), true}, {record(1, 5), true},
      {record(1, 9), false},        {record(100, 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(touched.touchesWatched({c.record}), c.watched) << c.record.kind;
  touched.clearTouched();
  EXPECT_FALSE(touched.touchesWatched({record(1, 5)}));
}

// The local numbers of the ids, sorted (sets of id handles compare handles, not ids).
std::vector<uint32_t> locals(const entity::NodeIdSet& ids) {
  std::vector<uint32_t> out;
  for (const auto& id : ids) out.push_back(id->guid().localNumber());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CommandHistoryTest, SelectionCommandsPreferHandedOverNodes) {
  ReorderFixture f;
  auto store = std::make_shared<selection::PageSelectionStore>();
  auto command = std::make_shared<selection::SelectionChangeCommand>(
      f.tree, store, entity::NodeIdSet{plainId(20)}, entity::NodeIdSet{plainId(21)}, plainId(2));
  ChangeSetPtr first;
  ChangeSetPtr second;
  command->apply(first);
  command->apply(second);
  EXPECT_EQ(locals(store->selection(plainId(2))), std::vector<uint32_t>{21});
  ASSERT_EQ(first->items.size(), 1u);
  EXPECT_EQ(locals(first->items[0].ids), locals(second->items[0].ids));
  EXPECT_EQ(first->items[0].kind, kSelectionChangedItem);
  command->setNodes({f.node(23)}, {f.node(22)});
  ChangeSetPtr third;
  command->apply(third);
  EXPECT_EQ(locals(store->selection(plainId(2))), std::vector<uint32_t>{22});
  EXPECT_EQ(locals(third->items[0].ids), std::vector<uint32_t>{21});  // the record still names the ids
  command->revert(third);
  EXPECT_EQ(locals(store->selection(plainId(2))), std::vector<uint32_t>{23});
  PageChangeCommand page(f.tree, plainId(2), plainId(30));
  ChangeSetPtr pageChanges;
  page.apply(pageChanges);
  ASSERT_EQ(pageChanges->items.size(), 1u);
  EXPECT_EQ(pageChanges->items[0].kind, kCurrentPageChangedItem);
  EXPECT_EQ(pageChanges->items[0].guid.localNumber(), 30u);
}

}  // namespace
}  // namespace dataproc
