#include <gtest/gtest.h>

#include <set>

#include "dataproc/src/tree/document_walk.h"
#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::plainId;
using testing::TreeFixture;

// Document 1; pages 2 (name "Page 1"), 3 ("Page 4", internal only), 4 ("Page 2", divider), 5;
// frame 10 on page 2 with group 11 inside, boolean 12 inside the group, rectangle 13 in it.
struct PagesFixture : TreeFixture {
  PagesFixture() {
    add(1, 1);
    add(2, 2, 1, "A", "Page 1");
    auto internal = add(3, 2, 1, "B", "Page 4");
    internal->ownProperty()->set(kInternalOnlyField, 1);
    auto divider = add(4, 2, 1, "C", "Page 2");
    divider->ownProperty()->set(kPageDividerField, 1);
    add(5, 2, 1, "D", "Page 7x");
    add(10, 4, 2, "O", "Frame 2");
    add(11, 3, 10, "O", "Frame 10");
    add(12, 5, 11, "O", "Rectangle 30");
    add(13, 6, 12, "O", "Frame 12a");
  }
  NodePtr node(uint32_t id) { return tree->getNodeImpl(plainId(id)); }
  static std::vector<uint32_t> ids(const NodeList& nodes) {
    std::vector<uint32_t> out;
    for (const auto& n : nodes) out.push_back(n ? n->nodeId()->guid().localNumber() : 0);
    return out;
  }
};

TEST(NodeTreeTest, PagesDepthReferenceFrameAndCommonAncestors) {
  PagesFixture f;
  EXPECT_EQ(f.ids(f.tree->getPages(true)), (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(f.ids(f.tree->getPages(false)), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(f.ids(f.tree->getContentPages()), (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(f.ids({f.tree->getInternalOnlyPage()}), std::vector<uint32_t>{3});
  EXPECT_EQ(f.ids({f.tree->getNextContentPage(plainId(2))}), std::vector<uint32_t>{5});
  EXPECT_EQ(f.ids({f.tree->getNextContentPage(plainId(5))}), std::vector<uint32_t>{2});
  EXPECT_EQ(f.tree->depth(f.node(1)), 0u);
  EXPECT_EQ(f.tree->depth(f.node(2)), 1u);
  EXPECT_EQ(f.tree->depth(f.node(13)), 5u);
  EXPECT_EQ(f.tree->getReferenceFrame(f.node(13)), f.node(10));  // through the boolean and the group
  EXPECT_EQ(f.tree->getReferenceFrame(f.node(10)), f.node(2));
  EXPECT_EQ(f.tree->pageOf(plainId(13)), f.node(2));
  EXPECT_EQ(f.tree->pageOf(plainId(2)), f.node(2));
  EXPECT_EQ(f.tree->pageOf(plainId(1)), nullptr);
  EXPECT_EQ(f.tree->lowestCommonAncestor(f.node(13), f.node(13)), f.node(13));
  EXPECT_EQ(f.tree->lowestCommonAncestor(f.node(13), f.node(11)), f.node(11));
  EXPECT_EQ(f.tree->lowestCommonAncestor(f.node(13), f.node(5)), f.node(1));
  EXPECT_EQ(f.tree->indexInParent(f.node(1), f.node(4)), 2u);
  EXPECT_EQ(f.tree->indexInParent(f.node(2), f.node(4)), ~uint64_t(0));
  EXPECT_TRUE(f.tree->contains(f.node(13)));
  EXPECT_TRUE(f.tree->contains(f.node(1)));
}

TEST(NodeTreeTest, NameNumbers) {
  PagesFixture f;
  struct Case {
    const char* name;
    int32_t expected;
  };
  const Case cases[] = {{"Page 007", 7},
                        {"Page 12x", 12},
                        {"Page x12", 0},
                        {"Page 0 7", 7},
                        {"Page ", 0},
                        {"Page", 0},
                        {"Page 2147483647", 2147483647},
                        {"Page 2147483648", 0},
                        {"Pages 3", 0}};
  for (const Case& c : cases) EXPECT_EQ(parse_name_number(c.name, "Page "), c.expected) << c.name;
  // Pages counted: 2, 4, 5 (the internal one is left out): numbers 1, 2, 7 used -> 4.
  EXPECT_EQ(f.tree->nextPageNumber("Page"), 4);
  EXPECT_EQ(f.tree->maxNameNumberInSubtree(f.node(10), "Frame"), 12);
  EXPECT_EQ(f.tree->maxNameNumberInChildren(f.node(10), "Frame"), 10);
  EXPECT_EQ(f.tree->maxNameNumberInChildren(f.node(13), "Frame"), 0);  // a leaf shape
  TreeFixture empty;
  empty.add(1, 1);
  EXPECT_EQ(empty.tree->nextPageNumber("Page"), 1);
}

// Hostile structures written straight into the topology: every walk must end.
TEST(NodeTreeTest, HostileStructuresEndEveryWalk) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // child, parent
    uint32_t probe;
    bool probeInCycle;
  };
  const Case cases[] = {
      {"self parent", {{20, 20}}, 20, true},
      {"two cycle", {{20, 21}, {21, 20}}, 20, true},
      {"cycle above", {{22, 20}, {20, 21}, {21, 20}}, 22, true},
      {"dangling parent", {{20, 999}}, 20, false},
      {"long chain", {}, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeFixture f;
    f.add(1, 1);
    f.add(2, 2, 1, "O");
    foundation::testing::LogCapture log;
    for (uint32_t id = 20; id <= 60; ++id) f.add(id, 4);
    std::vector<std::pair<uint32_t, uint32_t>> links = c.links;
    if (links.empty()) {
      for (uint32_t id = 21; id <= 60; ++id) links.push_back({id, id - 1});  // 40 ancestors, no loop
      links.push_back({20, 2});
    }
    for (auto [child, parent] : links) {
      f.index->setParent(plainId(child), plainId(parent));
      f.index->mutableChildren(plainId(parent)).push_back(plainId(child));
    }
    NodePtr probe = f.tree->getNodeImpl(plainId(c.probe));
    EXPECT_EQ(f.tree->isNodeInCycle(probe), c.probeInCycle);
    EXPECT_LT(f.tree->depth(probe), 100u);
    EXPECT_EQ(f.tree->contains(probe), std::string(c.name) == "long chain");
    f.tree->pageOf(plainId(c.probe));
    f.tree->getReferenceFrame(probe);
    f.tree->lowestCommonAncestor(probe, f.tree->getNodeImpl(plainId(2)));
    size_t visits = 0;
    f.tree->depthFirstTraversal(probe, [&](const NodePtr&) { return ++visits < 1000; });
    EXPECT_LT(visits, 100u);
    EXPECT_LT(f.tree->breadthFirstTraversal(probe, true).size(), 100u);
    if (c.probeInCycle) {
      EXPECT_TRUE(log.containsSubstring("cycle detected in depthFirstTraversal, root node 7:" +
                                        std::to_string(c.probe)));
      EXPECT_TRUE(log.containsSubstring("cycle detected in breadthFirstTraversal"));
    }
  }
  // A cycle wholly below the root (the root's own chain is clean) ends as well.
  TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "O");
  f.add(30, 4, 2, "O");
  f.add(31, 4, 30, "O");
  f.add(32, 4, 31, "O");
  f.index->mutableChildren(plainId(32)).push_back(plainId(31));
  size_t visits = 0;
  f.tree->depthFirstTraversal(f.tree->getNodeImpl(plainId(2)),
                              [&](const NodePtr&) { return ++visits < 1000; });
  EXPECT_EQ(visits, 4u);
  EXPECT_EQ(f.tree->breadthFirstTraversal(f.tree->getNodeImpl(plainId(2)), false).size(), 3u);
}

TEST(NodeTreeTest, TraversalsSkipMissingNodesAndStopAtRefusedSubtrees) {
  PagesFixture f;
  f.index->mutableChildren(plainId(10)).push_back(plainId(777));  // no node behind it
  std::vector<uint32_t> visited;
  f.tree->depthFirstTraversal(f.node(1), [&](const NodePtr& n) {
    visited.push_back(n->nodeId()->guid().localNumber());
    return n->nodeId()->guid().localNumber() != 11;
  });
  EXPECT_EQ(visited, (std::vector<uint32_t>{1, 2, 10, 11, 3, 4, 5}));
  EXPECT_EQ(f.ids(f.tree->breadthFirstTraversal(f.node(10), false)), (std::vector<uint32_t>{11, 12, 13}));
  EXPECT_TRUE(f.tree->breadthFirstTraversal(f.node(13), false).empty());
  EXPECT_EQ(f.ids(f.tree->breadthFirstTraversal(f.node(13), true)), std::vector<uint32_t>{13});
}

TEST(NodeTreeTest, EvictedNodesAreRebuiltFromTheDataCache) {
  PagesFixture f;
  f.tree->setCacheEvictionLimit(4);
  f.tree->setCacheEvictionEnabled(true);
  uint64_t before = f.cache->size();
  EXPECT_GT(f.tree->evictIfEnabled(), 0u);
  EXPECT_LT(f.cache->size(), before);
  // Pages and the document stay; the rest comes back from the data cache when asked for.
  EXPECT_NE(f.tree->getNodeImpl(plainId(13)), nullptr);
  EXPECT_EQ(f.tree->getNodeImpl(plainId(13))->nodeId()->guid().localNumber(), 13u);
  EXPECT_EQ(f.tree->pageOf(plainId(13)), f.node(2));
}

TEST(NodeTreeTest, DocumentWalkVisitsEachSourceOnce) {
  PagesFixture f;
  size_t entries = 0;
  DocumentNodeVisitor visitor;
  visitor.onDataCacheEntry = [&](const entity::NodeIdPtr& id,
                                 const std::shared_ptr<entity::SharedProperty>& p) {
    EXPECT_TRUE(id && p);
    ++entries;
  };
  for_each_document_node(*f.tree, visitor);
  EXPECT_EQ(entries, f.tree->dataCache()->size());
  for_each_document_node(*f.tree, DocumentNodeVisitor{});  // nothing to call
}

}  // namespace
}  // namespace dataproc
