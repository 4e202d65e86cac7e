#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/shadow_tree.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "dataproc/tests/support/tree_script.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::plainId;
using testing::ScriptRunner;
using testing::TreeFixture;

class SeededChoices : public testing::Choices {
 public:
  explicit SeededChoices(uint32_t seed) : rng_(seed) {}
  std::optional<uint32_t> next(uint32_t n) override {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937 rng_;
};

TEST(NodeTreeModelTest, RandomScriptsAgreeWithTheModelAndUndoRedoRoundTrip) {
  size_t commits = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    ScriptRunner runner;
    SeededChoices choices(seed);
    std::string failure = runner.run(choices, 120);
    ASSERT_EQ(failure, "");
    commits += runner.commits();
  }
  EXPECT_GT(commits, 1000u);
}

// A small tree: document 1, page 2, frames 10 and 11 on the page, 12 inside 10.
struct EditorFixture : TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  EditorFixture() {
    add(1, 1);
    add(2, 2, 1, "O");
    add(10, 4, 2, "A");
    add(11, 4, 2, "B");
    add(12, 4, 10, "O");
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  std::vector<uint32_t> children(ITree& t, uint32_t id) {
    std::vector<uint32_t> out;
    for (const auto& c : t.childIdsOf(plainId(id))) out.push_back(c->guid().localNumber());
    return out;
  }
};

TEST(NodeTreeEditorTest, MovesThatMakeANodeItsOwnAncestorAreRefused) {
  struct Case {
    const char* name;
    uint32_t node;
    uint32_t parent;
  };
  const Case cases[] = {{"self", 10, 10}, {"child", 10, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    foundation::testing::LogCapture log;
    std::string before = ScriptRunner::dump(*f.tree);
    f.editor->moveNodes(f.node(c.parent), {f.node(c.node)}, 0);
    f.editor->setParentIndexes({{plainId(c.node), {entity::makeGuid(testing::kSession, c.parent), "Z"}}});
    EXPECT_FALSE(f.editor->shadowTree()->setParent(plainId(c.node), plainId(c.parent)));
    f.editor->commit(f.commander, 3);
    EXPECT_EQ(ScriptRunner::dump(*f.tree), before);
    EXPECT_TRUE(log.containsSubstring("names itself or a descendant"));
    EXPECT_TRUE(log.containsSubstring("[ShadowTree] setParent rejected: parent"));
    EXPECT_TRUE(f.tree->contains(f.node(12)));
  }
}

TEST(NodeTreeEditorTest, ShadowRecordsAndTheirRejections) {
  EditorFixture f;
  foundation::testing::LogCapture log;
  ShadowTree& shadow = *f.editor->shadowTree();
  uint64_t revision = shadow.revision();
  NodePtr touched = shadow.touch(plainId(10));
  ASSERT_NE(touched, nullptr);
  EXPECT_EQ(shadow.touch(plainId(10)), touched);
  EXPECT_GT(shadow.revision(), revision);
  revision = shadow.revision();
  EXPECT_EQ(shadow.touch(plainId(10)), touched);
  EXPECT_EQ(shadow.revision(), revision);
  EXPECT_EQ(shadow.touch(plainId(999)), nullptr);  // not in the forward tree: a revision all the same
  EXPECT_GT(shadow.revision(), revision);
  shadow.writeDelta(plainId(11), std::make_shared<entity::SharedProperty>());
  EXPECT_TRUE(log.containsSubstring("[ShadowTree] writeDelta on untouched id=7:11"));
  EXPECT_EQ(shadow.insert(plainId(10), testing::nodeProperty(10, 4, 2, "A"), nullptr), nullptr);
  EXPECT_EQ(log.count("[ShadowTree] insert rejected: id already has record (use touch or replace instead)"),
            1);
  EXPECT_EQ(shadow.replace(plainId(11), testing::nodeProperty(11, 4, 2, "B"), nullptr), nullptr);
  EXPECT_EQ(
      log.count("[ShadowTree] replace rejected: new type identical to current type (use touch instead)"), 1);
  // Moving twice leaves the child only under the last parent.
  EXPECT_TRUE(shadow.setParent(plainId(12), plainId(11)));
  EXPECT_TRUE(shadow.setParent(plainId(12), plainId(2)));
  EXPECT_EQ(f.children(shadow, 11), std::vector<uint32_t>{});
  EXPECT_EQ(f.children(shadow, 10), std::vector<uint32_t>{});
  shadow.tombstone(plainId(11));
  EXPECT_EQ(shadow.getNodeImpl(plainId(11)), nullptr);
  {
    CommittedViewScope committed;
    EXPECT_NE(shadow.getNodeImpl(plainId(11)), nullptr);
    EXPECT_FALSE(shadow.isTombstoned(plainId(11)));
    EXPECT_EQ(shadow.getDelta(plainId(10)), nullptr);
  }
  f.editor->reset();
  EXPECT_FALSE(shadow.hasRecords());
}

TEST(NodeTreeEditorTest, InsertPositionsAndMergingOfRapidEdits) {
  EditorFixture f;
  auto empty = f.editor->insertPosition(f.node(12), 0);
  EXPECT_EQ(empty.first.digits(), "Q");
  auto append = f.editor->insertPosition(f.node(2), 9);
  EXPECT_EQ(append.first, entity::Decimal("B").next());
  EXPECT_FALSE(append.second.has_value());
  auto between = f.editor->insertPosition(f.node(2), 1);
  EXPECT_TRUE(entity::Decimal("A") < between.first && between.first < entity::Decimal("B"));

  auto change = [&](uint32_t field, uint32_t value) {
    auto p = std::make_shared<entity::SharedProperty>();
    p->set(field, value);
    f.editor->applyChanges({{f.node(10), p}});
    f.editor->commit(f.commander, 0);
  };
  auto first = std::make_shared<entity::SharedProperty>();
  first->set(8, 0);
  first->set(9, 0);
  f.editor->applyChanges({{f.node(10), first}});
  f.editor->commit(f.commander, 3);  // kind 3: always its own step, never merged into
  change(8, 1);
  EXPECT_EQ(f.commander->undoCount(), 2u);
  change(8, 2);  // same field, within the window: merged into the previous step
  EXPECT_EQ(f.commander->undoCount(), 2u);
  change(9, 3);  // another field: a new step
  EXPECT_EQ(f.commander->undoCount(), 3u);
  f.commander->undo();
  f.commander->undo();
  auto record = f.tree->dataCache()->get(plainId(10));
  EXPECT_EQ(record->get(8), 0u);
  EXPECT_EQ(record->get(9), 0u);
  f.commander->redo();
  EXPECT_EQ(record->get(8), 2u);
  EXPECT_EQ(record->get(9), 0u);
}

TEST(NodeTreeEditorTest, ObserversSeeStagesInPriorityOrderAndNotificationGuardsTheCaches) {
  EditorFixture f;
  foundation::testing::LogCapture log;
  std::vector<std::string> calls;
  struct Recorder : TreeObserver {
    std::vector<std::string>* calls;
    uint8_t order;
    std::shared_ptr<DataCache> data;
    Recorder(std::vector<std::string>* c, uint8_t o, std::shared_ptr<DataCache> d)
        : calls(c), order(o), data(d) {}
    uint8_t priority() const override { return order; }
    PatchPtr onTreePatchStaged(const TreePtr&, const PatchPtr&, DirtyCache&) override {
      calls->push_back("staged" + std::to_string(order));
      return nullptr;
    }
    void onTreeNotify(const TreePtr&, const PatchPtr& forward, DirtyCache& cache) override {
      calls->push_back("notify" + std::to_string(order) + ":" + std::to_string(forward->size()) + ":" +
                       std::to_string(cache.updated.size()));
      data->put(plainId(5555), std::make_shared<entity::SharedProperty>());
    }
  };
  f.editor->addObserver(std::make_shared<Recorder>(&calls, 9, f.tree->dataCache()));
  f.editor->addObserver(std::make_shared<Recorder>(&calls, 1, f.tree->dataCache()));
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(8, 5);
  f.editor->applyChanges({{f.node(11), p}});
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"staged1", "staged9", "notify1:1:1", "notify9:1:1"}));
  EXPECT_EQ(log.count("thread contract violated at DataCache::put"), 1);
}

TEST(NodeTreeEditorTest, DisplayOnlyCommitsLeaveTheTreeAndHistoryAlone) {
  EditorFixture f;
  auto overrides = std::make_shared<DisplayOverrideMap>();
  f.editor->setDisplayOverrides(overrides);
  std::string before = ScriptRunner::dump(*f.tree);
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(8, 77);
  setParentIndex(*p, entity::makeGuid(testing::kSession, 11), "Z");  // dropped in display mode
  f.editor->applyChanges({{f.node(10), p}}, false, kPatchTypeDisplay);
  f.editor->commit(f.commander, 0);
  EXPECT_EQ(ScriptRunner::dump(*f.tree), before);
  EXPECT_EQ(f.commander->undoCount(), 0u);
  ASSERT_NE(overrides->overrideFor(plainId(10)), nullptr);
  EXPECT_EQ(overrides->overrideFor(plainId(10))->get(8), 77u);
  EXPECT_FALSE(overrides->overrideFor(plainId(10))->has(3, false));
  EXPECT_FALSE(f.editor->hasChanges());
}

}  // namespace
}  // namespace dataproc
