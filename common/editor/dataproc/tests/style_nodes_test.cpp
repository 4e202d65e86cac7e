// Style references resolved through a small document tree: the style nodes listed and ordered
// by their position keys, the next position, soft-deleted styles, the paints a node shows through
// its fill and stroke styles, and the log label of a style.
#include "dataproc/src/styles/style_nodes.h"

#include <gtest/gtest.h>

#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/shape_defaults.h"

namespace dataproc {
namespace {

using testing::kSession;
using testing::plainId;

std::shared_ptr<Schema::StyleId> guidRef(uint32_t local) {
  auto ref = std::make_shared<Schema::StyleId>();
  ref->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(kSession, local)));
  return ref;
}

std::vector<std::shared_ptr<Schema::Paint>> solid(float red) {
  return {entity::makeSolidPaint(red, 0, 0, 1)};
}

class AssetLookup : public AssetRefResolver {
 public:
  entity::NodeIdPtr resolve(const Schema::AssetRef& ref) override {
    asked.push_back(ref.assetKey() ? *ref.assetKey() : std::string());
    return ref.assetKey() && *ref.assetKey() == "lib" ? plainId(21) : nullptr;
  }
  std::vector<std::string> asked;
};

struct StyleTree : testing::TreeFixture {
  StyleTree() {
    add(1, 1);
    add(2, 2, 1, "O");
    style(20, 1, "b");
    style(21, 1, "a");
    style(22, 3, "c");
    style(24, 1, "c", [](entity::SharedProperty& p) { p.set_isSoftDeleted(true); });
    style(25, 1, "z", [](entity::SharedProperty& p) { p.set_assetKey("published"); });
  }
  NodePtr node(uint32_t local, uint32_t type, const std::function<void(entity::SharedProperty&)>& fill) {
    auto property = testing::nodeProperty(local, type, 2, "O");
    fill(*property);
    NodePtr node = entity::create_typed_node(property);
    cache->save(node);
    tree->dataCache()->put(node->nodeId(), property);
    index->attach(node);
    return node;
  }
  NodePtr style(
      uint32_t local, uint32_t styleType, const std::string& position,
      const std::function<void(entity::SharedProperty&)>& more = [](entity::SharedProperty&) {}) {
    return node(local, 10, [&](entity::SharedProperty& p) {
      p.set_styleType(Schema::StyleType(styleType));
      p.set_sortPosition(position);
      p.set_fillPaints(solid(float(local) / 100));
      more(p);
    });
  }
  std::shared_ptr<ITree> itree() { return tree; }
};

std::vector<uint32_t> locals(const std::vector<NodePtr>& nodes) {
  std::vector<uint32_t> out;
  for (const auto& n : nodes) out.push_back(n->nodeId()->guid().localNumber());
  return out;
}

TEST(StyleNodes, ResolvesReferencesThroughTheTree) {
  StyleTree t;
  auto lookup = std::make_shared<AssetLookup>();
  t.tree->setAssetResolver(lookup);
  EXPECT_EQ(entity::resolveIdRef(t.itree(), nullptr), nullptr);
  EXPECT_TRUE(sameId(entity::resolveIdRef(t.itree(), guidRef(20)), plainId(20)));
  // A null GUID with a complete asset reference still asks the tree for the asset.
  auto asset = entity::makeEmptyIdRef();
  auto ref = std::make_shared<Schema::AssetRef>();
  ref->set_assetKey("lib");
  ref->set_version("1");
  asset->set_assetRef(ref);
  EXPECT_TRUE(sameId(entity::resolveIdRef(t.itree(), asset), plainId(21)));
  EXPECT_EQ(lookup->asked, std::vector<std::string>{"lib"});
  EXPECT_EQ(entity::styleNodeFor(t.itree(), asset)->nodeId()->guid().localNumber(), 21u);

  entity::IdRefSet refs;
  for (uint32_t local : {20u, 21u, 99u}) refs.insert(guidRef(local));
  refs.insert(asset);  // names 21 again
  EXPECT_EQ(entity::resolveIdRefs(t.itree(), refs).size(), 2u);

  EXPECT_TRUE(entity::isStyleRefSoftDeleted(guidRef(24), t.itree()));
  EXPECT_FALSE(entity::isStyleRefSoftDeleted(guidRef(20), t.itree()));
  EXPECT_FALSE(entity::isStyleRefSoftDeleted(guidRef(99), t.itree()));
  EXPECT_FALSE(entity::isStyleRefSoftDeleted(entity::makeEmptyIdRef(), t.itree()));
}

TEST(StyleNodes, CollectedByTypeInKeyOrderAndTheNextPosition) {
  StyleTree t;
  EXPECT_EQ(entity::styleNodesOfTree(t.itree()).size(), 5u);
  EXPECT_TRUE(entity::styleNodesOfTree(nullptr).empty());
  // Published styles are never listed; soft-deleted ones are.
  EXPECT_EQ(locals(entity::collectStyleNodes(1, t.itree(), true, {})), (std::vector<uint32_t>{21, 20, 24}));
  EXPECT_EQ(locals(entity::collectStyleNodes(3, t.itree(), true, {})), std::vector<uint32_t>{22});
  EXPECT_TRUE(entity::collectStyleNodes(4, t.itree(), true, {}).empty());
  EXPECT_EQ(entity::nextStylePosition(1, t.itree()).digits(), "d");
  EXPECT_EQ(entity::nextStylePosition(4, t.itree()).digits(), "\"");
  // A style without position sorts as '"'.
  t.node(26, 10, [](entity::SharedProperty& p) { p.set_styleType(Schema::StyleType(4)); });
  t.style(27, 4, "#");
  EXPECT_EQ(locals(entity::collectStyleNodes(4, t.itree(), true, {})), (std::vector<uint32_t>{26, 27}));
  EXPECT_EQ(entity::nextStylePosition(4, t.itree()).digits(), "$");
}

TEST(StyleNodes, EffectivePaintsComeFromTheStyleNode) {
  StyleTree t;
  auto red = [](const entity::PaintList& paints) {
    return paints.size() == 1 && paints[0]->color() ? paints[0]->color()->r() : -1.0f;
  };
  struct Case {
    std::string name;
    uint32_t local;
    std::function<void(entity::SharedProperty&)> fill;
    float fillRed, strokeRed;
  };
  const std::vector<Case> cases = {
      {"fill style", 30, [](auto& p) { p.set_styleIdForFill(guidRef(20)); }, 0.20f, 0.9f},
      {"stroke style takes the style's fill paints", 31,
       [](auto& p) { p.set_styleIdForStrokeFill(guidRef(21)); }, 0.8f, 0.21f},
      {"unknown style falls back", 32, [](auto& p) { p.set_styleIdForFill(guidRef(99)); }, 0.8f, 0.9f},
      {"empty reference falls back", 33, [](auto& p) { p.set_styleIdForFill(entity::makeEmptyIdRef()); },
       0.8f, 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodePtr n = t.node(c.local, 10, [&](entity::SharedProperty& p) {
      p.set_fillPaints(solid(0.8f));
      p.set_strokePaints(solid(0.9f));
      c.fill(p);
    });
    EXPECT_FLOAT_EQ(red(entity::getEffectiveFillPaints(t.itree(), n)), c.fillRed);
    EXPECT_FLOAT_EQ(red(entity::getEffectiveStrokePaints(t.itree(), n)), c.strokeRed);
    // Without a tree the node's own paints.
    EXPECT_FLOAT_EQ(red(entity::getEffectiveFillPaints(nullptr, n)), 0.8f);
  }
  EXPECT_TRUE(entity::getEffectiveFillPaints(t.itree(), nullptr).empty());
}

TEST(StyleNodes, Labels) {
  StyleTree t;
  NodePtr style = t.tree->getNodeImpl(plainId(20));
  EXPECT_EQ(entity::styleLabel(style, ""), "7:20");
  EXPECT_EQ(entity::styleLabel(style, "lib/"), "Style:lib/7:20,");
  EXPECT_EQ(entity::styleLabel(t.tree->getNodeImpl(plainId(25)), "lib/").rfind("Style:published,", 0), 0u);
  EXPECT_EQ(entity::styleLabel(t.tree->getNodeImpl(plainId(2)), "lib/"), "");
  EXPECT_EQ(entity::styleLabel(nullptr, ""), "");
}

}  // namespace
}  // namespace dataproc
