#include "dataproc/src/mutable/node_copier.h"

#include <gtest/gtest.h>

#include <vector>

#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "dataproc/tests/support/tree_script.h"

namespace dataproc {
namespace {

using testing::plainId;

// Page 2 holds frame 10 (rectangle 11 inside), text 12 and table cell 13; page 3 is empty.
struct CopyFixture : testing::TreeFixture {
  std::shared_ptr<NodeTreeEditor> editor = NodeTreeEditor::attachTo(*tree);
  DuplicationContext context;
  CopyFixture(bool withPage) {
    add(1, 1);
    add(2, 2, 1, "A", "Page");
    add(3, 2, 1, "B", "Other");
    add(10, 4, 2, "A", "Frame");
    add(11, 6, 10, "O", "Rect");
    add(12, 13, 2, "B", "Text");
    add(13, 30, 2, "C", "Cell");
    context.tree = tree;
    context.commander = std::make_shared<Commander>();
    context.ids = std::make_shared<GUIDGenerator>();
    context.ids->onSessionChanged(testing::kSession + 2);
    if (withPage) context.currentPage = [this] { return tree->getNodeImpl(plainId(2)); };
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  std::vector<std::string> names(const NodePtr& parent) {
    std::vector<std::string> out;
    for (const NodePtr& child : tree->getChildren(parent).toVector()) out.push_back(child->name());
    return out;
  }
};

TEST(NodeCopierTest, DuplicationPlacesTheCopyAndItsSubtreeInOneStep) {
  struct Case {
    const char* what;
    bool withPage;
    uint32_t node;
    std::optional<int64_t> position;
    uint32_t parent;  // 0: no copy
    std::vector<std::string> siblings;
    std::vector<std::string> copiedChildren;
  };
  for (const Case& c : {
           Case{"frame appended", true, 10, std::nullopt, 2, {"Frame", "Text", "Cell", "Frame"}, {"Rect"}},
           Case{"frame first", true, 10, 0, 2, {"Frame", "Frame", "Text", "Cell"}, {"Rect"}},
           Case{"page after the last page",
                false,
                2,
                std::nullopt,
                1,
                {"Page", "Other", "Page"},
                {"Frame", "Text", "Cell"}},
           Case{"no current page", false, 12, std::nullopt, 0, {}, {}},
           Case{"table cell", true, 13, std::nullopt, 0, {}, {}},
           Case{"document", true, 1, std::nullopt, 0, {}, {}},
       }) {
    SCOPED_TRACE(c.what);
    CopyFixture f(c.withPage);
    std::string before = testing::ScriptRunner::dump(*f.tree);
    NodePtr copy = duplicate_node(f.context, f.node(c.node), c.position);
    if (c.parent == 0) {
      EXPECT_FALSE(copy);
      EXPECT_EQ(f.context.commander->undoCount(), 0u);
      EXPECT_EQ(testing::ScriptRunner::dump(*f.tree), before);
      continue;
    }
    ASSERT_TRUE(copy);
    NodePtr committed = f.tree->getNodeImpl(copy->nodeId());
    ASSERT_TRUE(committed);
    EXPECT_FALSE(sameId(copy->nodeId(), plainId(c.node)));
    NodePtr parent = f.tree->getParent(committed);
    ASSERT_TRUE(parent) << testing::ScriptRunner::dump(*f.tree);
    EXPECT_TRUE(sameId(parent->nodeId(), plainId(c.parent)));
    EXPECT_EQ(f.names(f.node(c.parent)), c.siblings);
    EXPECT_EQ(f.names(committed), c.copiedChildren);
    for (const NodePtr& child : f.tree->getChildren(committed).toVector())
      EXPECT_EQ(child->nodeId()->guid().sessionNumber(), testing::kSession + 2);  // a fresh copy
    EXPECT_EQ(f.context.commander->undoCount(), 1u);
    f.context.commander->undo();
    EXPECT_EQ(testing::ScriptRunner::dump(*f.tree), before);
  }
}

TEST(NodeCopierTest, DetachedNodesLoseTheirLibraryIdentity) {
  auto property = std::make_shared<entity::SharedProperty>();
  for (uint32_t field : {386u, 387u, 119u, 163u, 5u}) property->set(field, 7);
  clear_library_identity(property);
  for (uint32_t field : {386u, 387u, 119u, 163u}) EXPECT_FALSE(property->has(field, false)) << field;
  EXPECT_EQ(property->get(5), 7u);
  EXPECT_EQ(property->get(80), 1u);
  clear_library_identity(nullptr);
}

}  // namespace
}  // namespace dataproc
