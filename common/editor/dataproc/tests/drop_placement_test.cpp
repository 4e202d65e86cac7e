#include "dataproc/src/mutable/drop_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

// Page 2 holds the free frame 10 with frame 11 (rectangle 12 inside), frame 13 and text 14
// (rectangle 15 under it); page 3 holds frame 17 with rectangle 18.
struct DropFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  DropFixture() {
    add(1, 1);
    add(2, 2, 1, "A");
    add(3, 2, 1, "B");
    add(10, 4, 2, "A");
    add(11, 4, 10, "A");
    add(12, 6, 11, "O");
    add(13, 4, 10, "C");
    add(14, 13, 10, "D");
    add(15, 6, 14, "O");
    add(17, 4, 3, "A");
    add(18, 6, 17, "O");
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  std::vector<uint32_t> children(uint32_t id) {
    std::vector<uint32_t> out;
    for (const auto& c : tree->childIdsOf(plainId(id))) out.push_back(c->guid().localNumber());
    return out;
  }
};

TEST(DropPlacementTest, NodesLandBesideTheirBranchOrAtTheirRememberedPlace) {
  struct Case {
    const char* what;
    std::vector<uint32_t> dragged;
    const char* rememberedKey;  // the key of the first dragged node in frame 10, or none
    std::vector<uint32_t> children;
  };
  for (const Case& c : {
           Case{"out of a child frame: just after it", {12}, nullptr, {11, 12, 13, 14}},
           Case{"from a parent that holds no children: appended", {15}, nullptr, {11, 13, 14, 15}},
           Case{"from another page: after the last child", {18}, nullptr, {11, 13, 14, 18}},
           Case{"back where it was", {12}, "B", {11, 12, 13, 14}},
           Case{"back before the first", {12}, "0", {12, 11, 13, 14}},
           Case{"back after the last", {12}, "z", {11, 13, 14, 12}},
       }) {
    SCOPED_TRACE(c.what);
    DropFixture f;
    NodeList dragged;
    for (uint32_t id : c.dragged) dragged.push_back(f.node(id));
    DropPlacement::RememberedPositions remembered;
    if (c.rememberedKey) remembered[f.node(10)][dragged[0]] = entity::Decimal(c.rememberedKey);
    DropPlacement placement(f.editor, f.node(10), dragged, remembered);
    if (c.rememberedKey)
      placement.restoreRememberedPositions();
    else
      placement.placeByOriginalParents();
    f.editor->commit(f.commander, 3);
    EXPECT_EQ(f.children(10), c.children);
  }
}

}  // namespace
}  // namespace dataproc
