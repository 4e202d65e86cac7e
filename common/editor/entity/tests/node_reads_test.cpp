// Node entities by type and the reads of pooled node fields, paint lists through the per-thread
// cache included.
#include "entity/src/nodes/node_reads.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/property.h"

namespace {

using entity::SharedProperty;

class NodeReadsTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }

  static std::shared_ptr<entity::BaseNodeMixin> node(uint32_t type,
                                                     const entity::PaintList* fills = nullptr) {
    auto property = std::make_shared<SharedProperty>();
    property->set(4, type);
    if (fills) property->set_fillPaints(*fills);
    return entity::create_typed_node(property);
  }
  static std::shared_ptr<Schema::Paint> solidPaint(float opacity) {
    auto paint = std::make_shared<Schema::Paint>();
    paint->set_opacity(opacity);
    return paint;
  }
};

TEST_F(NodeReadsTest, TypedNodesAndSceneViews) {
  const std::set<uint32_t> typed = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                    15, 16, 25, 28, 31, 32, 37, 38, 48, 49, 50};
  for (uint32_t type = 0; type <= 60; ++type) {
    auto n = node(type);
    EXPECT_EQ(n != nullptr, typed.count(type) == 1) << type;
    if (!n) continue;
    EXPECT_EQ(uint32_t(n->nodeType()), type);
    const bool scene =
        type != 3 && type != 1 && type != 2 && type != 28 && type != 31 && type != 49 && type != 50;
    EXPECT_EQ(entity::asSceneNode(n) != nullptr, scene) << type;
  }
  EXPECT_EQ(entity::create_typed_node(std::make_shared<SharedProperty>()), nullptr);
}

TEST_F(NodeReadsTest, PaintListsAreSharedPerThreadAndRenewedWithThePools) {
  const entity::PaintList fills = {solidPaint(0.5f), solidPaint(1.0f)};
  auto a = entity::asSceneNode(node(4, &fills));
  auto b = entity::asSceneNode(node(9, &fills));
  auto bare = entity::asSceneNode(node(4));
  ASSERT_TRUE(a && b && bare);

  const entity::PaintList* first = &entity::getFillPaints(*a);
  ASSERT_EQ(first->size(), 2u);
  ASSERT_NE((*first)[0]->opacity(), nullptr);
  EXPECT_EQ(*(*first)[0]->opacity(), 0.5f);
  EXPECT_EQ(&entity::getFillPaints(*b), first);
  EXPECT_EQ(&entity::getFillPaints(*bare), &entity::emptyPaintList());
  EXPECT_EQ(&entity::getStrokePaints(*a), &entity::emptyPaintList());

  const entity::PaintList* other = nullptr;
  std::thread([&] { other = &entity::getFillPaints(*a); }).join();
  EXPECT_NE(other, first);

  entity::PaintList copy;
  entity::getNodePaints(copy, *a, nullptr, 21);
  EXPECT_EQ(copy.size(), 2u);
  entity::getNodePaints(copy, *a, a.get(), 21);
  EXPECT_EQ(copy, *first);

  // A new registry: this thread's cache is emptied; the old id means nothing in the new pools.
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  EXPECT_TRUE(entity::getFillPaints(*a).empty());
  a->ownProperty()->set_fillPaints(fills);
  EXPECT_EQ(entity::getFillPaints(*a).size(), 2u);
}

TEST_F(NodeReadsTest, PaintsBoundToVariablesAreNeverCached) {
  auto bound = solidPaint(1.0f);
  bound->set_colorVar(std::make_shared<Schema::VariableData>());
  const entity::PaintList fills = {bound};
  auto n = entity::asSceneNode(node(4, &fills));
  const uint32_t id = n->get(21);
  EXPECT_TRUE(entity::needsNodeContext(21, id));
  const entity::PaintList* first = &entity::getFillPaints(*n);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_NE(&entity::getFillPaints(*n), first);
  EXPECT_FALSE(entity::needsNodeContext(21, 0xFFFFFFFFu));
}

TEST_F(NodeReadsTest, TextsDataAndLocalNodes) {
  auto n = node(13);
  auto text = entity::getTextData(*n);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(entity::getVectorData(*n), nullptr);
  EXPECT_EQ(entity::getNodeVersion(n), "");

  auto property = n->ownProperty();
  property->setAny(79, std::any(std::make_shared<const std::string>("v2")));
  EXPECT_EQ(entity::getNodeVersion(n), "v2");
  EXPECT_EQ(entity::getNodeVersion(n->property()), "v2");

  struct Case {
    const char* assetKey;
    bool token, flagged;
    bool local, localWithTokens, localWithFlags;
  };
  const std::vector<Case> cases = {
      {nullptr, false, false, true, true, true},  {nullptr, true, false, false, true, false},
      {nullptr, false, true, false, false, true}, {"k", false, false, false, false, false},
      {"", false, false, true, true, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto m = node(4);
    auto p = m->ownProperty();
    if (c.assetKey) p->setAny(387, std::any(std::make_shared<const std::string>(c.assetKey)));
    if (c.token) p->set(397, 0);
    if (c.flagged) p->set(398, 1);
    EXPECT_EQ(entity::hasAssetKey(m), c.assetKey && *c.assetKey) << i;
    EXPECT_EQ(entity::isLocalNode(m, {}), c.local) << i;
    EXPECT_EQ(entity::isLocalNode(m, {true, false}), c.localWithTokens) << i;
    EXPECT_EQ(entity::isLocalNode(m, {false, true}), c.localWithFlags) << i;
  }
  EXPECT_FALSE(entity::hasAssetKey(nullptr));
}

}  // namespace

namespace {

TEST(PaintListCacheTest, KeptListsStayUntilThePoolsChange) {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  const entity::PaintList* a = entity::PaintListCache::pushKeepAlive({std::make_shared<Schema::Paint>()});
  const entity::PaintList* b = entity::PaintListCache::pushKeepAlive({});
  EXPECT_NE(a, b);
  EXPECT_EQ(a->size(), 1u);  // still valid after the second push
  std::weak_ptr<Schema::Paint> held = (*a)[0];
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  entity::PaintListCache::pushKeepAlive({});  // the first use after the change empties the list
  EXPECT_TRUE(held.expired());
  entity::publishEntityPools(nullptr);
}

}  // namespace
