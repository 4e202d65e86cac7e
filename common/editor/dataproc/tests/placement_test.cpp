#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dataproc/src/placement/paging_delegate.h"
#include "dataproc/src/placement/side_space.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {
namespace {

using testing::plainId;

void place(const NodePtr& node, float x, float y, float w, float h) {
  auto pools = entity::obtainGlobalEntityPools();
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  node->ownProperty()->set(12, pools->intern<Schema::Matrix>(12, m));
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(w);
  v->set_y(h);
  node->ownProperty()->set(11, pools->intern<Schema::Vector>(11, v));
}

std::vector<uint32_t> locals(const entity::NodeIdSet& ids) {
  std::vector<uint32_t> out;
  for (uint32_t local = 1; local < 100; ++local)
    if (ids.count(plainId(local))) out.push_back(local);
  return out;
}

// document 1 > page 2 (content) and page 3 (internal only)
//   page 2 > frame 10 > component 11 > frame 12 > rectangle 13
//   page 2 > frame 20 (component set) > rectangle 21
//   page 2 > rectangle 30; frame 40 > instance 41 > rectangle 42, and rectangle 43
//   page 3 > rectangle 50
struct PagingTree : testing::TreeFixture {
  PagingTree() {
    add(1, 1);
    add(2, 2, 1, "A");
    add(3, 2, 1, "B")->ownProperty()->set(kInternalOnlyField, 1);
    add(10, 4, 2, "A");
    add(11, 15, 10, "A");
    add(12, 4, 11, "A");
    add(13, 10, 12, "A");
    add(20, 4, 2, "B")->ownProperty()->set(107, 1);
    add(21, 10, 20, "A");
    add(30, 10, 2, "C");
    add(40, 4, 2, "D");
    add(41, 16, 40, "A");
    add(42, 10, 41, "A");
    add(43, 10, 40, "B");
    add(50, 10, 3, "A");
  }
  NodePtr node(uint32_t local) { return tree->getNodeImpl(plainId(local)); }
};

TEST(PagingDelegateTest, AncestorsAndSkeleton) {
  PagingTree f;
  struct Row {
    uint32_t node;
    std::vector<uint32_t> ancestors;
    bool skeleton;
  };
  const Row rows[] = {
      {13, {10, 11, 12}, true},  // inside a component
      {21, {20}, true},          // inside a component set
      {30, {}, false},           // directly on a content page
      {50, {}, true},            // on an internal-only page
      {42, {40, 41}, false},     // inside an instance, not a component
      {11, {10}, false},         // the component itself is not inside one
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.node);
    entity::NodeIdSet ids;
    PagingDelegate::collectAncestorsToPage(f.tree, f.node(row.node), ids);
    EXPECT_EQ(locals(ids), row.ancestors);
    EXPECT_EQ(PagingDelegate::isInsideSkeleton(f.tree, f.node(row.node)), row.skeleton);
  }
  entity::NodeIdSet ids;
  PagingDelegate::collectAncestorsToPage(nullptr, f.node(13), ids);
  PagingDelegate::collectAncestorsToPage(f.tree, nullptr, ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(PagingDelegate::isInsideSkeleton(nullptr, f.node(13)));
  EXPECT_FALSE(PagingDelegate::isInsideSkeleton(f.tree, nullptr));
}

TEST(PagingDelegateTest, SubtreeStopsAtInstancesAndKnownIds) {
  PagingTree f;
  entity::NodeIdSet ids;
  PagingDelegate::collectSubtreeIds(f.tree, f.node(40), ids);
  EXPECT_EQ(locals(ids), (std::vector<uint32_t>{40, 41, 43}));

  // A child already in the set is neither added again nor entered.
  entity::NodeIdSet seeded{plainId(12)};
  PagingDelegate::collectSubtreeIds(f.tree, f.node(10), seeded);
  EXPECT_EQ(locals(seeded), (std::vector<uint32_t>{10, 11, 12}));

  entity::NodeIdSet whole;
  PagingDelegate::collectSubtreeIds(f.tree, f.node(2), whole);
  EXPECT_EQ(locals(whole), (std::vector<uint32_t>{2, 10, 11, 12, 13, 20, 21, 30, 40, 41, 43}));
}

struct SideSpaceTree : testing::TreeFixture {
  NodePtr page;
  SideSpaceTree() {
    add(1, 1);
    page = add(2, 2, 1, "A");
  }
  NodePtr child(uint32_t local, const std::string& position, float x, float y, float w, float h) {
    NodePtr node = add(local, 10, 2, position);
    place(node, x, y, w, h);
    return node;
  }
};

void expectRect(const vexa::Rect& r, float l, float t, float rr, float b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

TEST(SideSpaceTest, StepsOutwardUntilFree) {
  SideSpaceTree f;
  NodePtr reference = f.child(10, "A", 0, 0, 100, 100);
  struct Row {
    int direction;
    vexa::Rect expected;
  };
  // Alone on the page: the first try beside the reference is free.
  const Row alone[] = {
      {4, {200, 0, 700, 500}},
      {2, {0, 200, 500, 700}},
      {1, {0, -600, 500, -100}},
      {3, {-600, 0, -100, 500}},
      {0, {0, 0, 500, 500}},  // unknown direction: the origin, even though it
                              // collides
      {9, {0, 0, 500, 500}},
  };
  for (const Row& row : alone) {
    SCOPED_TRACE(row.direction);
    vexa::Rect r = find_node_side_space(f.tree, f.page, 500, 500, 100, row.direction, reference);
    expectRect(r, row.expected.left, row.expected.top, row.expected.right, row.expected.bottom);
  }
  // Another child in the way moves the spot one step further.
  f.child(11, "B", 200, 0, 200, 400);
  expectRect(find_node_side_space(f.tree, f.page, 500, 500, 100, 4, reference), 800, 0, 1300, 500);
  // A child only touching the candidate's edge does not collide.
  f.child(12, "C", 1300, 0, 50, 50);
  expectRect(find_node_side_space(f.tree, f.page, 500, 500, 100, 4, reference), 800, 0, 1300, 500);
  // Without a reference the page's whole content is the anchor.
  expectRect(find_node_side_space(f.tree, f.page, 10, 10, 5, 2), 0, 405, 10, 415);
}

TEST(SideSpaceTest, EmptyPagesAndEndlessCollisions) {
  SideSpaceTree f;
  expectRect(find_node_side_space(f.tree, f.page, 50, 50, 10, 4), 0, 0, 0, 0);
  f.child(10, "A", 0, 0, 0, 100);  // no area: not an obstacle
  expectRect(find_node_side_space(f.tree, f.page, 50, 50, 10, 4, f.page), 0, 0, 0, 0);
  // An obstacle wider than 200 steps: the 200th step is returned untested.
  NodePtr reference = f.child(11, "B", 0, 0, 10, 10);
  f.child(12, "C", 0, 0, 100000, 10);
  expectRect(find_node_side_space(f.tree, f.page, 10, 10, 0, 4, reference), 2010, 0, 2020, 10);
}

}  // namespace
}  // namespace dataproc
