// Id references (emptiness, equality and hash against a Python model of the hash), the style-type
// tables, style nodes, and the style references collected from nodes, nested changes and instance
// overrides.
#include "entity/src/property/style_refs.h"

#include <gtest/gtest.h>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

using entity::IdRef;
using entity::SharedProperty;

std::shared_ptr<Schema::StyleId> ref(
    std::optional<std::pair<uint32_t, uint32_t>> guid,
    std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> asset) {
  auto r = std::make_shared<Schema::StyleId>();
  if (guid) r->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(guid->first, guid->second)));
  if (asset) {
    auto a = std::make_shared<Schema::AssetRef>();
    if (asset->first) a->set_assetKey(*asset->first);
    if (asset->second) a->set_version(*asset->second);
    r->set_assetRef(a);
  }
  return r;
}

TEST(IdRefs, EmptinessEqualityAndHash) {
  const uint32_t n = 0xFFFFFFFFu;
  struct Case {
    std::string name;
    IdRef a, b;
    bool emptyA, equal, sameHash;
  };
  auto shared =
      ref(std::nullopt, std::pair{std::optional<std::string>("k"), std::optional<std::string>("v")});
  const std::vector<Case> cases = {
      {"two nulls", nullptr, nullptr, true, true, true},
      {"null GUID with a complete asset is empty", ref(std::pair{n, n}, std::pair{"k", "v"}), nullptr, true,
       true, false},
      {"asset without its second string",
       ref(std::nullopt, std::pair{std::optional<std::string>("k"), std::nullopt}), entity::makeEmptyIdRef(),
       true, true, false},
      {"empty strings still count", ref(std::nullopt, std::pair{"", ""}), nullptr, false, false, false},
      {"same GUID", ref(std::pair{1u, 2u}, std::nullopt), ref(std::pair{1u, 2u}, std::nullopt), false, true,
       true},
      {"GUID with and without asset", ref(std::pair{1u, 2u}, std::nullopt),
       ref(std::pair{1u, 2u}, std::pair{"k", "v"}), false, false, false},
      {"equal assets", ref(std::nullopt, std::pair{"k", "v"}), ref(std::nullopt, std::pair{"k", "v"}), false,
       true, true},
      {"other version", ref(std::nullopt, std::pair{"k", "v"}), ref(std::nullopt, std::pair{"k", "w"}), false,
       false, false},
      {"one asset object", shared, shared, false, true, true},
  };
  entity::IdRefHash hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entity::isIdRefUnresolved(c.a), c.emptyA);
    EXPECT_EQ(entity::idRefsEqual(c.a, c.b), c.equal);
    EXPECT_EQ(entity::idRefsEqual(c.b, c.a), c.equal);
    EXPECT_EQ(hash(c.a) == hash(c.b), c.sameHash);
  }
  // Values of an independent model of the hash (FNV-1a over the two 64-bit halves).
  EXPECT_EQ(hash(nullptr), 0u);
  EXPECT_EQ(hash(ref(std::pair{1u, 2u}, std::nullopt)), 0x62bd5be6e9b998a0ull);
  EXPECT_EQ(hash(ref(std::pair{1u, 2u}, std::pair{"k", "v"})), 0x96429cd789e1f9cbull);
  EXPECT_EQ(hash(ref(std::nullopt, std::pair{"key", "1"})), 0x7fb30cd2528eafc4ull);
  EXPECT_TRUE(entity::isIdRefUnresolved(entity::makeEmptyIdRef()));
}

TEST(IdRefs, StyleTypeTables) {
  struct Row {
    uint32_t type;
    std::optional<uint32_t> field;
    uint32_t holder, listed;
  };
  for (const Row& r : {Row{1, 19, 10, 1}, Row{2, 20, 10, 1}, Row{3, 83, 13, 3}, Row{4, 84, 10, 4},
                       Row{5, std::nullopt, 0, 5}, Row{6, 85, 4, 6}, Row{9, std::nullopt, 0, 9}}) {
    EXPECT_EQ(entity::styleIdField(r.type), r.field) << r.type;
    EXPECT_EQ(entity::styleHolderNodeType(r.type), r.holder) << r.type;
    EXPECT_EQ(entity::styleListType(r.type), r.listed) << r.type;
  }
  EXPECT_TRUE(entity::touchesStyleRefs(entity::ProKeyBitSet{85}));
  EXPECT_TRUE(entity::touchesStyleRefs(entity::ProKeyBitSet{42}));
  EXPECT_FALSE(entity::touchesStyleRefs(entity::ProKeyBitSet{21}));
  EXPECT_TRUE(entity::keySetsIntersect(entity::ProKeyBitSet{3, 10004}, entity::ProKeyBitSet{1, 2, 10004}));
  EXPECT_FALSE(entity::keySetsIntersect(entity::ProKeyBitSet{3}, entity::ProKeyBitSet{}));
  EXPECT_TRUE(entity::isAssetRefIncomplete(nullptr));
  auto asset = std::make_shared<Schema::AssetRef>();
  asset->set_assetKey("k");
  asset->set_version("");
  EXPECT_TRUE(entity::isAssetRefIncomplete(asset));
  asset->set_version("1");
  EXPECT_FALSE(entity::isAssetRefIncomplete(asset));
}

class StyleRefsTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }

  static std::shared_ptr<entity::BaseNodeMixin> node(uint32_t type, const std::string& id,
                                                     const std::function<void(SharedProperty&)>& fill) {
    auto p = std::make_shared<SharedProperty>();
    p->set(4, type);
    p->setGuid(entity::convertNodeId(id));
    fill(*p);
    return entity::create_typed_node(p);
  }
  static std::shared_ptr<Schema::NodeChange> nested(const std::function<void(Schema::NodeChange&)>& fill) {
    auto c = std::make_shared<Schema::NodeChange>();
    fill(*c);
    return c;
  }
};

TEST_F(StyleRefsTest, CollectedFromNodesNestedChangesAndInstanceOverrides) {
  const auto fill = ref(std::pair{1u, 1u}, std::nullopt), text = ref(std::pair{1u, 3u}, std::nullopt),
             deep = ref(std::pair{1u, 4u}, std::nullopt), vectorStyle = ref(std::pair{1u, 5u}, std::nullopt),
             overrideStyle = ref(std::pair{1u, 6u}, std::nullopt);
  auto rectangle = node(10, "2:1", [&](SharedProperty& p) {
    p.set_styleIdForFill(fill);
    p.set_styleIdForStrokeFill(ref(std::pair{1u, 1u}, std::nullopt));  // the same style again
    p.set_styleIdForText(text);                                        // not a text node: ignored
    p.set_styleIdForEffect(entity::makeEmptyIdRef());                  // detached: not counted
  });
  EXPECT_EQ(entity::collectNodeStyleRefs(rectangle, false).size(), 1u);
  EXPECT_EQ(entity::styleIdOfNode(rectangle, 3), nullptr);
  EXPECT_EQ(entity::styleIdOfNode(rectangle, 5), nullptr);
  EXPECT_TRUE(entity::idRefsEqual(entity::styleIdOfNode(rectangle, 2), fill));

  auto textNode = node(13, "2:2", [&](SharedProperty& p) {
    p.set_styleIdForText(text);
    auto data = std::make_shared<Schema::TextData>();
    auto inner = std::make_shared<Schema::VectorData>();
    inner->set_styleOverrideTable({nested([&](auto& c) { c.set_styleIdForEffect(deep); })});
    data->set_styleOverrideTable(
        {nested([&](auto& c) { c.set_styleIdForText(text), c.set_vectorData(inner); })});
    p.set_textData(data);
  });
  auto refs = entity::collectNodeStyleRefs(textNode, false);
  EXPECT_EQ(refs.size(), 2u);
  EXPECT_TRUE(refs.count(deep));
  EXPECT_TRUE(entity::hasNestedStyleRef(textNode->committedProperty(), 83));
  EXPECT_FALSE(entity::hasNestedStyleRef(textNode->committedProperty(), 20));

  auto vectorNode = node(6, "2:3", [&](SharedProperty& p) {
    auto data = std::make_shared<Schema::VectorData>();
    data->set_styleOverrideTable({nested([&](auto& c) { c.set_styleIdForFill(vectorStyle); })});
    p.set_vectorData(data);
  });
  EXPECT_TRUE(entity::collectNodeStyleRefs(vectorNode, false).count(vectorStyle));
  EXPECT_TRUE(entity::hasStyleRefs(vectorNode->committedProperty()));

  auto instanceNode = node(16, "2:4", [](SharedProperty&) {});
  auto* instance = dynamic_cast<entity::InstanceNode*>(instanceNode.get());
  ASSERT_NE(instance, nullptr);
  instance->state().subNodeStore = std::make_shared<entity::InstanceSubNodeStore>(instance);
  auto layer = std::make_shared<SharedProperty>();
  layer->set_styleIdForFill(overrideStyle);
  instance->state().subNodeStore->keeperFor(entity::convertNodeId("3:3"))->setLevel(layer, 0);
  EXPECT_FALSE(entity::collectNodeStyleRefs(instanceNode, false).count(overrideStyle));
  EXPECT_TRUE(entity::collectNodeStyleRefs(instanceNode, true).count(overrideStyle));

  auto changes = std::vector<std::shared_ptr<Schema::NodeChange>>{
      nullptr, nested([&](auto& c) { c.set_textData(entity::getTextData(*textNode)); })};
  EXPECT_TRUE(entity::hasChangeStyleRefs(changes));
  EXPECT_EQ(entity::collectChangeStyleRefs(changes).size(), 2u);
  EXPECT_FALSE(
      entity::collectNodeStyleRefs(node(2, "2:5", [&](auto& p) { p.set_styleIdForFill(fill); }), true)
          .size());
}

TEST_F(StyleRefsTest, StyleNodes) {
  auto style = node(10, "4:1", [](SharedProperty& p) { p.set(76, 1); });
  EXPECT_TRUE(entity::isStyleNode(*style));
  EXPECT_FALSE(entity::isPublishedStyleNode(*style));
  EXPECT_TRUE(entity::isListedLocalStyle(style, {}));
  auto published = node(10, "4:2", [](SharedProperty& p) { p.set(76, 1), p.set(345, 0); });
  EXPECT_TRUE(entity::isPublishedStyleNode(*published));
  EXPECT_FALSE(entity::isListedLocalStyle(published, {}));
  auto seenThroughInstance = node(10, "4:3;5:5", [](SharedProperty& p) { p.set(76, 1); });
  EXPECT_FALSE(entity::isStyleNode(*seenThroughInstance));
  auto deleted = node(10, "4:4", [](SharedProperty& p) { p.set(76, 1), p.set(81, 1); });
  EXPECT_TRUE(entity::isSoftDeletedStyle(*deleted));

  // With its owner alive a reference counts while the owner holds the node; afterwards while it
  // is not empty.
  struct Entries : entity::NodeOwner {
    std::shared_ptr<entity::BaseNodeMixin> held;
    std::shared_ptr<entity::BaseNodeMixin> entryOf(const entity::BaseNodeMixin&) const override {
      return held;
    }
  };
  auto owner = std::make_shared<Entries>();
  style->setOwner(owner);
  const auto live = ref(std::pair{1u, 1u}, std::nullopt);
  EXPECT_FALSE(entity::hasLiveStyleRef(style, live));
  owner->held = style;
  EXPECT_TRUE(entity::hasLiveStyleRef(style, entity::makeEmptyIdRef()));
  owner.reset();
  EXPECT_TRUE(entity::hasLiveStyleRef(style, live));
  EXPECT_FALSE(entity::hasLiveStyleRef(style, entity::makeEmptyIdRef()));
  EXPECT_FALSE(entity::hasLiveStyleRef(nullptr, live));
  EXPECT_FALSE(entity::isSoftDeletedStyle(*style));
}

}  // namespace
