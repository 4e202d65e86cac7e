#include "dataproc/src/display/display_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dataproc/src/commander.h"
#include "dataproc/src/display/display_layers.h"
#include "dataproc/src/display/display_override_map.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/utils/motion_geometry_override.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/pools/entity_pools.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::plainId;
using Values = DisplayOverrideMap::Values;

std::shared_ptr<entity::SharedProperty> fields(uint32_t id,
                                               std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  auto p = std::make_shared<entity::SharedProperty>();
  p->setGuid(plainId(id));
  for (auto [field, word] : words) p->set(field, word);
  return p;
}

struct Recorder : DisplayChangeObserver {
  std::vector<DisplayChange> seen;
  void onDisplayChanged(const DisplayChange& change) override { seen.push_back(change); }
};

// Document 1, page 2, frames 10 (field 8 = 5, field 9 = 6) and 11 on the page, frame 12 in 10.
// The reader has the editor's store at 100 and a second store at 200 standing in for motion.
struct DisplayFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  std::shared_ptr<DisplayReader> reader = DisplayReader::create(tree);
  std::shared_ptr<DisplayOverrideMap> low = std::make_shared<DisplayOverrideMap>(reader);
  std::shared_ptr<DisplayOverrideMap> high = std::make_shared<DisplayOverrideMap>(reader);
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  DisplayFixture() {
    add(1, 1);
    add(2, 2, 1, "O");
    NodePtr ten = add(10, 4, 2, "A");
    ten->ownProperty()->set(8, 5);
    ten->ownProperty()->set(9, 6);
    add(11, 4, 2, "B");
    add(12, 4, 10, "O");
    reader->addProvider(high, 200);
    reader->addProvider(low, 100);
    reader->addObserver(recorder);
    editor->addObserver(reader->treeObserver());
    editor->setDisplayOverrides(low);
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
};

TEST(DisplayReaderTest, LayersReadTopProviderFirstThenLowerOnesThenTheTree) {
  DisplayFixture f;
  f.low->replaceAll(Values{{plainId(10), fields(10, {{8, 77}, {10, 1}})}});
  NodePtr shown = f.reader->getNode(plainId(10));
  ASSERT_NE(shown, f.node(10));
  auto view = shown->propertyView();
  auto chain = std::dynamic_pointer_cast<const DisplayOverlayLayer>(view);
  ASSERT_NE(chain, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const DisplayTreeLayer>(chain->below()), nullptr);  // two layers
  f.high->replaceAll(Values{{plainId(10), fields(10, {{8, 99}})}});
  view = f.reader->getNode(plainId(10))->propertyView();
  struct Row {
    uint32_t field;
    uint32_t word;
    bool own;
    bool inherited;
  };
  const Row rows[] = {
      {8, 99, true, true},   // both stores hold it: the higher one wins
      {10, 1, false, true},  // only the lower store holds it
      {9, 6, false, true},   // only the committed node holds it
      {30, 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    uint32_t word = 0;
    EXPECT_EQ(view->get(row.field), row.word);
    EXPECT_EQ(view->getInto(row.field, word), row.inherited);
    EXPECT_EQ(view->has(row.field, false), row.own);
    EXPECT_EQ(view->has(row.field, true), row.inherited);
  }
  EXPECT_TRUE(view->keys(false).test(8));
  EXPECT_FALSE(view->keys(false).test(10));
  EXPECT_TRUE(view->keys(true).test(9));
  EXPECT_TRUE(sameId(view->nodeId(), plainId(10)));
  // A node without display data is the tree's own object.
  EXPECT_EQ(f.reader->getNode(plainId(11)), f.node(11));
  EXPECT_EQ(f.reader->resolve(f.node(11)), f.node(11));
  EXPECT_EQ(f.reader->resolve(f.node(10)), f.reader->getNode(plainId(10)));
  EXPECT_EQ(f.reader->getParent(f.node(12)), f.reader->getNode(plainId(10)));
  NodeList children = f.reader->resolveChildren(f.node(2));
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], f.reader->getNode(plainId(10)));
  EXPECT_EQ(children[1], f.node(11));
}

TEST(DisplayReaderTest, TreeLayerAnswersEmptyOnceTheNodeIsGone) {
  DisplayFixture f;
  f.node(10)->ownProperty()->set(20, 3);
  DisplayTreeLayer layer(f.tree, plainId(10));
  uint32_t word = 0;
  EXPECT_EQ(layer.get(20), 3u);
  f.editor->removeNodes({f.node(10)});
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(layer.get(20), 0u);
  EXPECT_FALSE(layer.getInto(20, word));
  EXPECT_FALSE(layer.has(20, true));
  EXPECT_TRUE(layer.keys(true).empty());
  EXPECT_TRUE(sameId(layer.nodeId(), plainId(10)));
  DisplayOverlayLayer bare(nullptr, nullptr);
  EXPECT_EQ(bare.nodeId(), nullptr);
  EXPECT_FALSE(bare.has(8, true));
}

TEST(DisplayReaderTest, ProvidersRegisterOnceAndEqualPrioritiesLayerInRegistrationOrder) {
  DisplayFixture f;
  auto later = std::make_shared<DisplayOverrideMap>(f.reader);
  f.reader->addProvider(later, 200);  // same priority as `high`: registered later, so above it
  f.reader->addProvider(f.low, 300);  // already registered: keeps priority 100
  f.low->replaceAll(Values{{plainId(10), fields(10, {{8, 1}})}});
  f.high->replaceAll(Values{{plainId(10), fields(10, {{8, 2}})}});
  later->replaceAll(Values{{plainId(10), fields(10, {{8, 3}})}});
  EXPECT_EQ(f.reader->getNode(plainId(10))->getField(8), 3u);
  later->clear();
  EXPECT_EQ(f.reader->getNode(plainId(10))->getField(8), 2u);
  f.high->clear();
  EXPECT_EQ(f.reader->getNode(plainId(10))->getField(8), 1u);
  EXPECT_TRUE(f.reader->providerHasNode(f.low.get(), plainId(10)));
  EXPECT_FALSE(f.reader->providerHasNode(f.high.get(), plainId(10)));
}

TEST(DisplayReaderTest, ReplaceAllReportsOnlyWhatChanged) {
  DisplayFixture f;
  Values values{{plainId(10), fields(10, {{8, 77}, {9, 1}})}, {plainId(11), fields(11, {{8, 4}})}};
  f.low->replaceAll(values);
  ASSERT_EQ(f.recorder->seen.size(), 1u);
  EXPECT_EQ(f.recorder->seen[0].rebuiltNodes.size(), 2u);
  EXPECT_TRUE(f.recorder->seen[0].changedFields.empty());
  NodePtr shown = f.reader->getNode(plainId(10));
  f.low->replaceAll(values);  // the same values again: no notice
  EXPECT_EQ(f.recorder->seen.size(), 1u);
  // One field differs: exactly that field is reported and the kept node reads the new value.
  f.low->replaceAll(
      Values{{plainId(10), fields(10, {{8, 78}, {9, 1}})}, {plainId(11), fields(11, {{8, 4}})}});
  ASSERT_EQ(f.recorder->seen.size(), 2u);
  const DisplayChange& change = f.recorder->seen[1];
  EXPECT_TRUE(change.rebuiltNodes.empty());
  ASSERT_EQ(change.changedFields.size(), 1u);
  EXPECT_EQ(change.changedFields.at(plainId(10)).fields(), std::vector<uint32_t>{8});
  EXPECT_EQ(f.reader->getNode(plainId(10)), shown);
  EXPECT_EQ(shown->getField(8), 78u);
  // An empty map removes everything, each id as a whole-node change.
  f.low->replaceAll(Values());
  ASSERT_EQ(f.recorder->seen.size(), 3u);
  EXPECT_EQ(f.recorder->seen[2].rebuiltNodes.size(), 2u);
  EXPECT_FALSE(f.reader->hasOverrides());
  EXPECT_EQ(f.low->size(), 0u);
}

TEST(DisplayReaderTest, BatchesAndCommitDeferralCoalesceDelivery) {
  DisplayFixture f;
  {
    DisplayBatch batch(f.reader);
    f.low->replaceAll(Values{{plainId(10), fields(10, {{8, 1}})}});
    f.high->replaceAll(Values{{plainId(11), fields(11, {{8, 2}})}});
    EXPECT_TRUE(f.recorder->seen.empty());
  }
  ASSERT_EQ(f.recorder->seen.size(), 1u);
  EXPECT_EQ(f.recorder->seen[0].rebuiltNodes.size(), 2u);
  // While the editor holds uncommitted changes a deferred flush keeps everything.
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(20, 1);
  f.editor->applyChanges({{f.node(12), p}});
  f.reader->deferFlush();
  f.low->clear();
  EXPECT_EQ(f.recorder->seen.size(), 1u);
  f.editor->commit(f.commander, 3);  // the tree notification delivers
  ASSERT_EQ(f.recorder->seen.size(), 2u);
  EXPECT_TRUE(f.recorder->seen[1].rebuiltNodes.contains(plainId(10)));
}

TEST(DisplayReaderTest, TreeChangesDropAndRebuildDisplayNodes) {
  DisplayFixture f;
  f.low->replaceAll(Values{{plainId(10), fields(10, {{8, 1}})}, {plainId(11), fields(11, {{8, 2}})}});
  NodePtr shown = f.reader->getNode(plainId(11));
  // A plain field change keeps the display node; a type change replaces it.
  auto p = std::make_shared<entity::SharedProperty>();
  p->set(20, 1);
  f.editor->applyChanges({{f.node(11), p}});
  f.editor->commit(f.commander, 3);
  EXPECT_EQ(f.reader->getNode(plainId(11)), shown);
  size_t before = f.recorder->seen.size();
  auto retype = std::make_shared<entity::SharedProperty>();
  retype->set(4, 6);
  f.editor->applyChanges({{f.node(11), retype}});
  f.editor->commit(f.commander, 3);
  NodePtr rebuilt = f.reader->getNode(plainId(11));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, shown);
  EXPECT_EQ(uint32_t(rebuilt->nodeType()), 6u);
  ASSERT_EQ(f.recorder->seen.size(), before + 1);
  // Removing a node drops its display node, in one notice for the commit.
  f.editor->removeNodes({f.node(10)});
  f.editor->commit(f.commander, 3);
  EXPECT_FALSE(f.reader->hasOverride(plainId(10)));
  EXPECT_FALSE(f.reader->providerHasNode(f.low.get(), plainId(10)));
  ASSERT_EQ(f.recorder->seen.size(), before + 2);
  EXPECT_TRUE(f.recorder->seen.back().rebuiltNodes.contains(plainId(10)));
  // Dropping or refreshing an id without display node reports nothing.
  f.reader->dropNode(plainId(12));
  f.reader->refreshNode(plainId(12));
  EXPECT_EQ(f.recorder->seen.size(), before + 2);
}

TEST(DisplayReaderTest, AncestorWalksAndObserverChurn) {
  DisplayFixture f;
  f.low->replaceAll(Values{{plainId(10), fields(10, {{8, 1}})}});
  std::vector<NodePtr> visited;
  EXPECT_TRUE(f.reader->walkAncestors(
      f.node(12), [&](const NodePtr& n) { return visited.push_back(n), true; }, true));
  ASSERT_EQ(visited.size(), 4u);
  EXPECT_EQ(visited[1], f.reader->getNode(plainId(10)));
  visited.clear();
  EXPECT_TRUE(f.reader->walkAncestors(
      f.node(12), [&](const NodePtr& n) { return visited.push_back(n), false; }, false));
  EXPECT_EQ(visited.size(), 1u);
  // A node the tree does not know: the visitor runs at most once.
  NodePtr stranger = testing::makeNode(testing::nodeProperty(900, 4, 0, "O"));
  visited.clear();
  EXPECT_TRUE(f.reader->walkAncestors(
      stranger, [&](const NodePtr& n) { return visited.push_back(n), true; }, true));
  EXPECT_EQ(visited, NodeList{stranger});
  visited.clear();
  EXPECT_TRUE(f.reader->walkAncestors(
      stranger, [&](const NodePtr& n) { return visited.push_back(n), true; }, false));
  EXPECT_TRUE(visited.empty());
  // An observer that removes itself and adds another does not disturb the delivery in progress.
  struct Churn : DisplayChangeObserver {
    DisplayReader* reader;
    std::shared_ptr<Recorder> added = std::make_shared<Recorder>();
    int calls = 0;
    explicit Churn(DisplayReader* r) : reader(r) {}
    void onDisplayChanged(const DisplayChange&) override {
      ++calls;
      reader->removeObserver(this);
      reader->addObserver(added);
    }
  };
  auto churn = std::make_shared<Churn>(f.reader.get());
  f.recorder->seen.clear();
  f.reader->removeObserver(f.recorder.get());
  f.reader->addObserver(churn);
  f.reader->addObserver(f.recorder);
  f.low->clear();
  EXPECT_EQ(churn->calls, 1);
  EXPECT_EQ(f.recorder->seen.size(), 1u);
  EXPECT_TRUE(churn->added->seen.empty());
  f.low->replaceAll(Values{{plainId(11), fields(11, {{8, 1}})}});
  EXPECT_EQ(churn->calls, 1);
  EXPECT_EQ(churn->added->seen.size(), 1u);
}

TEST(DisplayReaderTest, MotionOverrideRefusesNonFiniteMatricesAndDropsStaleTransforms) {
  foundation::testing::LogCapture log;
  entity::obtainGlobalEntityPools();
  auto motion = MotionGeometryOverride::instance();
  EXPECT_EQ(motion, MotionGeometryOverride::instance());
  motion->clear();
  auto extra = std::make_shared<Schema::TRSSTransform2D>();
  motion->setDriven(plainId(10), vexa::Matrix::MakeTrans(3, 4), extra, vexa::Point{20, 10});
  auto shown = motion->overrideFor(plainId(10));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(sameId(shown->nodeId(), plainId(10)));
  EXPECT_TRUE(shown->has(12, false));
  EXPECT_TRUE(shown->has(11, false));
  EXPECT_TRUE(shown->has(410, false));
  uint32_t transform = shown->get(12);
  vexa::Matrix broken = vexa::Matrix::MakeTrans(std::numeric_limits<float>::quiet_NaN(), 0);
  motion->setDriven(plainId(10), broken, nullptr, std::nullopt);
  EXPECT_TRUE(log.containsSubstring("motion: driven matrix of node is not finite, skipped"));
  EXPECT_EQ(shown->get(12), transform);
  EXPECT_TRUE(shown->has(410, false));
  motion->setDriven(plainId(10), vexa::Matrix::MakeTrans(5, 6), nullptr, std::nullopt);
  EXPECT_FALSE(shown->has(410, false));
  EXPECT_NE(shown->get(12), transform);
  EXPECT_EQ(motion->drivenIds().size(), 1u);
  motion->setDriven(nullptr, vexa::Matrix::MakeTrans(1, 1), nullptr, std::nullopt);
  EXPECT_EQ(motion->drivenIds().size(), 1u);
  motion->clear();
  EXPECT_TRUE(motion->drivenIds().empty());
  EXPECT_EQ(motion->overrideFor(plainId(10)), nullptr);
}

}  // namespace
}  // namespace dataproc
