// Node objects: the id-bound reader, the layers of the property view and its per-thread memo, the
// node base's links and capability rules, the description dump and the node classes.
#include <gtest/gtest.h>

#include <any>
#include <bit>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "entity/src/nodes/id_bound_property_reader.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/src/property/schema_values.h"
#include "entity/src/utils/property.h"
#include "entity/tests/node_test_tree.h"

namespace {

using entity::BaseNodeMixin;
using entity::NodeIdPtr;
using entity::ProKeyBitSet;
using entity::SharedProperty;
using NodePtr = std::shared_ptr<BaseNodeMixin>;

constexpr uint32_t kNoWord = 0xFFFFFFFFu;

uint32_t floatWord(float f) {
  return std::bit_cast<uint32_t>(f);
}

using entity::testing::idOf;
using entity::testing::props;
using entity::testing::TestTree;

// Adds 1000 to every word it is offered and counts the offers.
class AddingResolver : public entity::NodeValueResolver {
 public:
  void adjustFieldValue(const NodeIdPtr&, uint32_t field, uint32_t* value) override {
    fields.push_back(field);
    *value += 1000;
  }
  bool resolveFieldValue(const NodeIdPtr&, uint32_t field, uint32_t index, std::any* out) override {
    *out = field * 10 + index;
    return true;
  }
  std::vector<uint32_t> fields;
};

class NodeViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entity::publishEntityPools(std::make_shared<entity::EntityPools>());
    dataproc::PropertyViewCache::invalidateAll();
  }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

TEST_F(NodeViewsTest, IdBoundReaderAnswersIdFieldsAndDelegatesTheRest) {
  NodeIdPtr top = idOf(7, 1);
  NodeIdPtr nested = idOf(7, 2, top);
  entity::IdBoundPropertyReader bare(nested);
  EXPECT_TRUE(bare.has(1, false));
  EXPECT_TRUE(bare.has(82, false));
  EXPECT_FALSE(bare.has(5, true));
  EXPECT_EQ(bare.keys(true), (ProKeyBitSet{1, 82}));

  auto parent = props(6, nullptr, {{26, floatWord(2)}, {15, floatWord(1)}});
  auto provider = std::make_shared<SharedProperty>();
  provider->set(15, floatWord(9));
  auto reader = std::make_shared<entity::IdBoundPropertyReader>(nested);
  EXPECT_TRUE(reader->bindsNodeId());
  EXPECT_FALSE(parent->bindsNodeId());
  reader->setParentSet(parent);
  reader->setProvider(ProKeyBitSet{15}, provider);
  EXPECT_EQ(reader->get(15), floatWord(9));
  EXPECT_EQ(reader->get(26), floatWord(2));
  EXPECT_EQ(reader->getterFor(15), provider);
  EXPECT_EQ(reader->getterFor(26), parent);
  uint32_t word = 0;
  EXPECT_FALSE(reader->getOwn(26, word));
  EXPECT_TRUE(reader->getOwn(1, word));

  // guid and guidPath are the id's own GUID and its parents, interned into their pools.
  auto pools = entity::globalEntityPools();
  auto guid = entity::resolve<Schema::GUID>(*pools, 1, reader->get(1));
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->localNumber(), 2u);
  auto path = entity::resolve<Schema::GUIDPath>(*pools, 82, reader->get(82));
  ASSERT_TRUE(path && path->nodeIds());
  ASSERT_EQ(path->nodeIds()->size(), 1u);
  EXPECT_EQ((*path->nodeIds())[0]->localNumber(), 1u);
  EXPECT_EQ(entity::IdBoundPropertyReader(top).get(82), kNoWord);

  auto copy = reader->clone();
  EXPECT_EQ(copy->keys(false), (ProKeyBitSet{1, 4, 15, 26, 82}));
  EXPECT_EQ(copy->get(15), floatWord(9)) << "copied values are read as getInto reads them";
  EXPECT_EQ(copy->nodeId(), nested);
  EXPECT_THROW(entity::IdBoundPropertyReader(nullptr).clone(), std::runtime_error);

  entity::publishEntityPools(nullptr);
  EXPECT_EQ(reader->get(1), 0u);
  EXPECT_EQ(reader->get(82), 0u);
}

TEST_F(NodeViewsTest, ConstructionBindsNestedIdsAndKeepsOtherSets) {
  NodeIdPtr instance = idOf(8, 1);
  auto topLevel = props(10, idOf(8, 2));
  auto plain = std::make_shared<SharedProperty>();
  plain->set(4, 10);
  auto nested = props(10, idOf(8, 3, instance));
  auto parentSet = props(10, nullptr, {{26, floatWord(4)}});
  nested->setFallback(parentSet);

  EXPECT_EQ(entity::make_node_by_type(topLevel, false)->committedProperty(), topLevel);
  EXPECT_EQ(entity::make_node_by_type(plain, false)->committedProperty(), plain);
  NodePtr bound = entity::make_node_by_type(nested, false);
  ASSERT_NE(bound->committedProperty(), nested);
  auto reader = std::dynamic_pointer_cast<entity::IdBoundPropertyReader>(bound->committedProperty());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->parentSet(), parentSet);
  EXPECT_EQ(bound->nodeId(), nested->nodeId());
  EXPECT_TRUE(bound->hasNestedId());
  EXPECT_EQ(*bound->enclosingId(), *instance);
  EXPECT_EQ(bound->committedProperty()->get(26), floatWord(4));
}

// One scene per row: a small tree, the node read, and the word each field reads (absent: no value).
struct LayerCase {
  const char* name;
  std::function<NodePtr(TestTree&)> build;
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> expected;
};

TEST_F(NodeViewsTest, LayerStacksGiveTheWinningValuePerField) {
  const std::vector<LayerCase> cases = {
      {"committed over type defaults",
       [](TestTree& t) {
         auto node = entity::make_node_by_type(props(10, idOf(20, 1), {{26, floatWord(5)}}), false);
         auto defaults = props(10, nullptr, {{26, floatWord(9)}, {6, 1}});
         node->setPrototype(defaults);
         return t.add(node);
       },
       {{26, floatWord(5)}, {6, 1}, {7, std::nullopt}}},
      {"derived layer over committed",
       [](TestTree& t) {
         auto node = t.add(entity::make_node_by_type(props(10, idOf(20, 2), {{26, floatWord(5)}}), false));
         node->setDerivedProperty(props(10, nullptr, {{26, floatWord(11)}}));
         return node;
       },
       {{26, floatWord(11)}, {4, 10}}},
      {"inheriting node: keeper's own fields, then the source; own-set fields from the committed set",
       [](TestTree& t) {
         auto component = t.add(entity::make_node_by_type(
             props(15, idOf(21, 1), {{15, floatWord(7)}, {26, floatWord(8)}, {6, 1}, {126, 42}}), false));
         auto instance = t.add(entity::make_node_by_type(props(4, idOf(21, 2), {{26, floatWord(1)}}), false));
         auto keeper = std::make_shared<entity::PropertyChainKeeper>(instance->nodeId());
         keeper->baseLevel()->set(15, floatWord(3));
         instance->setOverrideKeeper(keeper);
         instance->setInheritFrom(component);
         return instance;
       },
       {{15, floatWord(3)}, {26, floatWord(8)}, {6, 1}, {126, std::nullopt}}},
      {"nested copy: reader, then its source; position fields from the position source",
       [](TestTree& t) {
         NodeIdPtr instance = idOf(22, 1);
         auto source = t.add(entity::make_node_by_type(
             props(9, idOf(22, 2), {{26, floatWord(6)}, {7, 1}, {15, floatWord(2)}}), false));
         auto position = t.add(entity::make_node_by_type(props(9, idOf(22, 3), {{7, 0}, {6, 1}}), false));
         auto copy = t.add(entity::make_node_by_type(props(9, idOf(22, 2, instance)), false));
         auto keeper = std::make_shared<entity::PropertyChainKeeper>(copy->nodeId());
         keeper->baseLevel()->set(15, floatWord(4));
         copy->setOverrideKeeper(keeper);
         copy->setInheritFrom(source);
         copy->setPositionInheritFrom(position);
         return copy;
       },
       {{15, floatWord(4)}, {26, floatWord(6)}, {7, 0}, {6, 1}}},
      {"inherit cycle reads as absent",
       [](TestTree& t) {
         auto a = t.add(entity::make_node_by_type(props(9, idOf(23, 1)), false));
         auto b = t.add(entity::make_node_by_type(props(9, idOf(23, 2)), false));
         a->setInheritFrom(b);
         b->setInheritFrom(a);
         return a;
       },
       {{26, std::nullopt}, {4, 9}}},
      {"no committed set, no defaults",
       [](TestTree& t) { return t.add(std::make_shared<entity::FrameNode>(nullptr)); },
       {{4, std::nullopt}, {26, std::nullopt}}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = std::make_shared<TestTree>();
    NodePtr node = c.build(*tree);
    tree->attach(tree);
    dataproc::PropertyViewCache::invalidateAll();
    entity::PropertyReaderPtr view = node->propertyView();
    ASSERT_TRUE(view);
    for (auto [field, want] : c.expected) {
      uint32_t word = 0;
      const bool present = view->getInto(field, word);
      EXPECT_EQ(present, want.has_value()) << "field " << field;
      EXPECT_EQ(view->has(field, true), want.has_value()) << "field " << field;
      if (want) EXPECT_EQ(word, *want) << "field " << field;
    }
  }
}

TEST_F(NodeViewsTest, DefaultsCountOnlyWithInheritedPresence) {
  auto node = entity::make_node_by_type(props(10, idOf(24, 1), {{26, floatWord(5)}}), true);
  node->setPrototype(props(10, nullptr, {{6, 1}}));
  auto view = node->propertyView();
  EXPECT_FALSE(view->has(6, false));
  EXPECT_TRUE(view->has(6, true));
  EXPECT_TRUE(view->has(26, false));
}

TEST_F(NodeViewsTest, ScaleAppliesToScalableFieldsOfInheritingNodes) {
  auto tree = std::make_shared<TestTree>();
  auto component = tree->add(entity::make_node_by_type(props(15, idOf(25, 1), {{15, floatWord(3)}}), false));
  auto instance = tree->add(entity::make_node_by_type(props(4, idOf(25, 2)), false));
  auto keeper = std::make_shared<entity::PropertyChainKeeper>(instance->nodeId());
  entity::set_node_name(*keeper->baseLevel(), "Label");
  instance->setOverrideKeeper(keeper);
  instance->setInheritFrom(component);
  instance->setScaleFactor(std::make_shared<const float>(2.0f));
  auto pools = entity::globalEntityPools();
  component->ownProperty()->set(11, pools->internField(11, entity::make_shared_vector(10, 20)));
  component->ownProperty()->set(12, kNoWord);
  tree->attach(tree);
  EXPECT_EQ(instance->getField(15), floatWord(6));
  EXPECT_EQ(instance->name(), "Label");
  EXPECT_EQ(component->getField(15), floatWord(3));
  // Pooled lengths are scaled through their pools; a word without value stays as it is.
  auto size = entity::resolve<Schema::Vector>(*pools, 11, instance->getField(11));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->x(), 20.0f);
  EXPECT_EQ(size->y(), 40.0f);
  auto own = entity::resolve<Schema::Vector>(*pools, 11, component->getField(11));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->x(), 10.0f);
  EXPECT_EQ(instance->getField(12), kNoWord);
}

TEST_F(NodeViewsTest, LayoutViewIsWhatTheNodeStores) {
  auto tree = std::make_shared<TestTree>();
  // A plain node: its committed set, without type defaults or derived values.
  auto plain = tree->add(entity::make_node_by_type(props(10, idOf(40, 1), {{26, floatWord(5)}}), false));
  plain->setPrototype(props(10, nullptr, {{6, 1}}));
  plain->setDerivedProperty(props(10, nullptr, {{26, floatWord(8)}}));
  // A nested copy of a source that stores 15 and 26 and derives another 15.
  NodeIdPtr instance = idOf(40, 9);
  auto source = tree->add(
      entity::make_node_by_type(props(9, idOf(40, 2), {{26, floatWord(6)}, {15, floatWord(2)}}), false));
  source->setDerivedProperty(props(9, nullptr, {{15, floatWord(9)}}));
  auto copy = tree->add(entity::make_node_by_type(props(9, idOf(40, 2, instance)), false));
  auto keeper = std::make_shared<entity::PropertyChainKeeper>(copy->nodeId());
  keeper->baseLevel()->set(15, floatWord(4));
  copy->setOverrideKeeper(keeper);
  copy->setInheritFrom(source);
  tree->attach(tree);

  struct Row {
    const char* name;
    NodePtr node;
    uint32_t field;
    std::optional<uint32_t> property;
    std::optional<uint32_t> layout;
  };
  const Row rows[] = {
      {"plain: derived value only in the property view", plain, 26, floatWord(8), floatWord(5)},
      {"plain: type default only in the property view", plain, 6, 1, std::nullopt},
      {"nested copy: override only in the property view", copy, 15, floatWord(4), floatWord(2)},
      {"nested copy: the source's stored value", copy, 26, floatWord(6), floatWord(6)},
      {"nested copy: own identity", copy, 1, copy->committedProperty()->get(1),
       copy->committedProperty()->get(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (auto [view, want] :
         {std::pair{row.node->propertyView(), row.property}, std::pair{row.node->layoutView(), row.layout}}) {
      ASSERT_TRUE(view);
      uint32_t word = 0;
      EXPECT_EQ(view->getInto(row.field, word), want.has_value());
      if (want) EXPECT_EQ(word, *want);
    }
  }
  EXPECT_EQ(plain->layoutView(), plain->committedProperty());
  EXPECT_FALSE(std::make_shared<entity::FrameNode>(nullptr)->layoutView());
  auto fixed = props(10, nullptr);
  plain->setLayoutViewCache(fixed);
  EXPECT_EQ(plain->layoutView(), fixed);
}

TEST_F(NodeViewsTest, ReadHookAndBlobHookRewriteTheirFieldsOnce) {
  auto tree = std::make_shared<TestTree>();
  auto resolver = std::make_shared<AddingResolver>();
  tree->context = resolver;
  auto node = tree->add(entity::make_node_by_type(props(4, idOf(26, 1), {{24, 1}, {26, 2}}), false));
  tree->attach(tree);
  auto view = node->propertyView();
  EXPECT_EQ(view->get(24), 1001u) << "the view's blob hook rewrites effects";
  EXPECT_EQ(view->get(26), 2u) << "the view leaves other fields alone";
  resolver->fields.clear();
  EXPECT_EQ(node->getField(24), 1001u) << "the node's read hook leaves blob fields to the view";
  EXPECT_EQ(node->getField(26), 1002u);
  uint32_t word = 0;
  resolver->fields.clear();
  EXPECT_FALSE(node->getFieldInto(27, &word));
  EXPECT_TRUE(resolver->fields.empty());
  EXPECT_EQ(node->getField(27), 1000u) << "an absent field still passes the read hook";

  std::any out;
  EXPECT_TRUE(node->resolveFieldValue(21, 3, &out));
  EXPECT_EQ(std::any_cast<uint32_t>(out), 213u);
  EXPECT_FALSE(node->resolveFieldValue(21, kNoWord, &out));
  EXPECT_FALSE(node->resolveFieldValue(21, 3, nullptr));
  tree->context.reset();
  resolver.reset();
  EXPECT_FALSE(node->resolveFieldValue(21, 3, &out)) << "a dead context resolves nothing";
  EXPECT_EQ(node->getField(26), 2u);
}

TEST_F(NodeViewsTest, MemoKeepsOneViewPerNodeUntilAnInputChanges) {
  auto node = entity::make_node_by_type(props(4, idOf(27, 1)), false);
  auto first = node->propertyView();
  EXPECT_EQ(node->propertyView(), first);
  node->setDerivedProperty(std::make_shared<SharedProperty>());
  auto second = node->propertyView();
  EXPECT_NE(second, first);
  EXPECT_EQ(node->propertyView(), second);
  dataproc::PropertyViewCache::invalidate(node->nodeId());
  EXPECT_NE(node->propertyView(), second);

  // Another thread's invalidation reaches this thread's memo at its next lookup.
  auto third = node->propertyView();
  std::thread([] { dataproc::PropertyViewCache::invalidateAll(); }).join();
  EXPECT_NE(node->propertyView(), third);

  dataproc::PropertyViewCache::invalidateAll();
  for (uint32_t i = 0; i < dataproc::PropertyViewCache::kMaxEntries; ++i) {
    entity::make_node_by_type(props(4, idOf(28, i)), false)->propertyView();
  }
  EXPECT_EQ(dataproc::PropertyViewCache::threadEntryCount(), dataproc::PropertyViewCache::kMaxEntries);
  auto extra = entity::make_node_by_type(props(4, idOf(29, 1), {{26, 5}}), false);
  EXPECT_EQ(extra->getField(26), 5u);
  EXPECT_EQ(dataproc::PropertyViewCache::threadEntryCount(), 1u);
}

class CountingFrame : public entity::SceneNodeOf<4> {
 public:
  using SceneNodeOf::SceneNodeOf;
  void onLinksChanged() override { ++changes; }
  int changes = 0;
};

TEST_F(NodeViewsTest, LinksAndOverrideLevels) {
  NodeIdPtr instance = idOf(30, 1);
  auto nested = std::make_shared<CountingFrame>(props(4, idOf(30, 2, instance)));
  nested->setInheritFrom(nested);
  EXPECT_EQ(nested->changes, 0);
  EXPECT_FALSE(nested->inheritFrom());

  auto keeper = std::make_shared<entity::PropertyChainKeeper>(nested->nodeId());
  auto level0 = std::make_shared<SharedProperty>();
  level0->set(11, 1);
  entity::set_node_name(*level0, "n");
  keeper->setLevel(level0, 0);
  nested->setOverrideKeeper(keeper);
  EXPECT_FALSE(keeper->baseLevel()->has(11, false));
  EXPECT_TRUE(keeper->baseLevel()->has(5, false));
  nested->editOwnOverrides([](SharedProperty& own) {
    own.set(12, 1);
    own.set(26, 1);
  });
  EXPECT_FALSE(keeper->baseLevel()->has(12, false));
  EXPECT_TRUE(keeper->baseLevel()->has(26, false));

  auto source = entity::make_node_by_type(props(4, idOf(30, 3)), false);
  keeper->setLevel(props(4, nullptr, {{26, 2}}), 1);
  nested->setDerivedProperty(std::make_shared<SharedProperty>());
  nested->setInheritFrom(source);
  EXPECT_EQ(nested->inheritFrom(), source->nodeId());
  nested->setInheritFrom(nullptr);
  EXPECT_FALSE(nested->inheritFrom());
  EXPECT_FALSE(nested->derivedProperty());
  ASSERT_EQ(keeper->levels().size(), 1u);
  EXPECT_TRUE(entity::isKeySetEmpty(*keeper->baseLevel()));
  EXPECT_EQ(nested->changes, 4);

  EXPECT_EQ(nested->scaleFactor(), 1.0f);
  EXPECT_EQ(entity::optional_float_or_one(*nested), 1.0f);
}

TEST_F(NodeViewsTest, CapabilitiesAndLockedFields) {
  NodeIdPtr instance = idOf(31, 1);
  auto nestedSection = entity::make_node_by_type(props(25, idOf(31, 2, instance)), false);
  const uint32_t caps = nestedSection->capabilities();
  EXPECT_EQ(caps & (512 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 1024 | 2048), 0u);
  EXPECT_EQ(caps & 256, 0u);
  EXPECT_TRUE(caps & 1);

  auto frame = entity::make_node_by_type(props(4, idOf(31, 3)), false);
  auto componentSet = entity::make_node_by_type(props(4, idOf(31, 4), {{107, 1}}), false);
  auto slide = entity::make_node_by_type(props(32, idOf(31, 5)), false);
  auto section = entity::make_node_by_type(props(25, idOf(31, 6)), false);
  EXPECT_TRUE(frame->supports(4096));
  EXPECT_FALSE(componentSet->supports(4096));
  EXPECT_TRUE(slide->supports(4096));
  EXPECT_FALSE(section->supports(512));
  EXPECT_TRUE(frame->supports(512));
  EXPECT_TRUE(frame->supports(1 << 20));
  entity::FrameNode onStack(props(4, idOf(31, 7)));
  EXPECT_THROW(onStack.supports(4096), std::bad_weak_ptr);

  // A node without id, or with an empty id handle, counts as not nested.
  auto idless = std::make_shared<entity::FrameNode>(nullptr);
  EXPECT_EQ(idless->capabilities() & 2, 2u);

  struct Row {
    NodePtr node;
    ProKeyBitSet mask;
    bool untouched;
    ProKeyBitSet after;
  };
  auto nested = entity::make_node_by_type(props(4, idOf(31, 8, instance)), false);
  const Row rows[] = {
      {nested, {5}, true, {5}},        {nested, {5, 12}, false, {5}}, {nested, {3, 149, 395, 6}, false, {6}},
      {frame, {5, 12}, true, {5, 12}}, {idless, {12}, true, {12}},
  };
  for (const Row& row : rows) {
    ProKeyBitSet mask = row.mask;
    EXPECT_EQ(row.node->removeNestedLockedFields(mask), row.untouched);
    EXPECT_EQ(mask, row.after);
  }
}

TEST_F(NodeViewsTest, PooledReadsOfTheBase) {
  auto p = props(4, idOf(32, 1));
  auto node = entity::make_node_by_type(p, false);
  EXPECT_EQ(node->name("fallback"), "fallback");
  entity::set_node_name(*p, "Frame 1");
  EXPECT_EQ(node->name("fallback"), "Frame 1");
  node->clearName();
  EXPECT_EQ(node->name("fallback"), "fallback");

  auto index = std::make_shared<Schema::ParentIndex>();
  index->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(32, 9)));
  index->set_position("Q");
  p->set_parentIndex(index);
  ASSERT_TRUE(node->parentId());
  EXPECT_EQ(*node->parentId(), *idOf(32, 9));
  EXPECT_EQ(node->positionKey(), entity::Decimal(std::string("Q")));
  auto orphanIndex = std::make_shared<Schema::ParentIndex>();
  orphanIndex->set_position("R");
  p->set_parentIndex(orphanIndex);
  EXPECT_FALSE(node->parentId()) << "a parent index without GUID names no parent";
  EXPECT_EQ(node->positionKey(), entity::Decimal(std::string("R")));

  p->set(387, entity::globalEntityPools()->intern(387, std::make_shared<std::string>("key")));
  EXPECT_EQ(node->assetKey(), "key");
  EXPECT_FALSE(node->assetRef());
  p->set(79, entity::globalEntityPools()->intern(79, std::make_shared<std::string>("v1")));
  ASSERT_TRUE(node->assetRef());
  EXPECT_EQ(*node->assetRef()->version(), "v1");
}

TEST_F(NodeViewsTest, DescriptionDump) {
  entity::setNodeTypeNameFunction([](Schema::NodeType type) { return "T" + std::to_string(uint32_t(type)); });
  auto p = props(4, idOf(33, 1));
  auto node = entity::make_node_by_type(p, false);
  EXPECT_EQ(node->description(),
            "33:1|T4|(0,0,0,0)(sx:0,kx:0,sy:0,ky:0)\ncommited_property:" + p->toDebugString() + "\n")
      << "missing transform and size print as zeros";

  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  auto size = std::make_shared<Schema::Vector>();
  size->set_x(100);
  size->set_y(50);
  p->set_transform(m);
  p->set_size(size);
  const std::string text = node->description();
  EXPECT_EQ(text.substr(0, text.find('\n')), "33:1|T4|(0,0,100,50)(sx:1,kx:0,sy:0,ky:1)");

  auto empty = std::make_shared<entity::FrameNode>(std::make_shared<SharedProperty>());
  EXPECT_EQ(empty->description(), "nullptr|T4|(0,0,0,0)(sx:0,kx:0,sy:0,ky:0)\n");
  entity::setNodeTypeNameFunction(nullptr);
}

TEST_F(NodeViewsTest, NodeClassesByType) {
  const std::set<uint32_t> withClass = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                        15, 16, 25, 28, 31, 32, 37, 38, 48, 49, 50};
  for (uint32_t type = 0; type <= 52; ++type) {
    auto bare = entity::make_node_without_proto(props(type, nullptr));
    auto proto = entity::make_scene_node(props(type, nullptr));
    EXPECT_EQ(bare != nullptr, withClass.count(type) == 1) << type;
    EXPECT_EQ(proto != nullptr, withClass.count(type) == 1) << type;
    if (!bare) continue;
    EXPECT_EQ(uint32_t(bare->nodeType()), type);
    EXPECT_FALSE(bare->prototype());
    EXPECT_EQ(proto->prototype(), entity::node_prototype(type));
    EXPECT_EQ(proto->prototype()->get(4), type);
  }
  auto noType = std::make_shared<SharedProperty>();
  EXPECT_FALSE(entity::make_scene_node(noType));
  EXPECT_FALSE(entity::make_node_without_proto(noType));

  auto row = props(38, nullptr);
  auto slideRow = entity::make_scene_node(row);
  row->set(4, 4);
  EXPECT_EQ(uint32_t(slideRow->nodeType()), 38u);
  EXPECT_TRUE(std::dynamic_pointer_cast<entity::SlideRowNode>(slideRow));

  auto frame = entity::asSceneNode(entity::make_scene_node(props(4, nullptr, {{388, 1}})));
  EXPECT_TRUE(frame->isDevAsset());
  EXPECT_FALSE(frame->locked());
  EXPECT_FALSE(frame->size());
  EXPECT_EQ(frame->stackChildAlignSelf(), 0u);
  EXPECT_FALSE(entity::make_scene_node(props(2, nullptr, {{388, 1}}))->isDevAsset());
  EXPECT_FALSE(entity::make_scene_node(props(4, nullptr))->isDevAsset());
}

TEST_F(NodeViewsTest, InstanceNodeReadersScaleAndDelegate) {
  static int resolutions = 0;
  // The resolution reads other nodes' views while the instance's own view is being built.
  static std::vector<NodePtr> others;
  for (uint32_t i = 0; i < 64; ++i) others.push_back(entity::make_node_by_type(props(4, idOf(36, i)), false));
  entity::InstanceNodeState::setResolution([](entity::InstanceNodeState& state) {
    ++resolutions;
    for (const NodePtr& other : others) other->propertyView();
    state.setReaders(props(16, nullptr, {{26, 77}}), nullptr);
  });
  auto top = std::dynamic_pointer_cast<entity::InstanceNode>(entity::make_scene_node(props(16, idOf(34, 1))));
  ASSERT_TRUE(top);
  // Gathering the view's inputs resolves the state, which reads other views through the memo.
  auto view = top->propertyView();
  EXPECT_EQ(resolutions, 1);
  EXPECT_EQ(top->propertyView(), view);
  EXPECT_EQ(top->reader()->get(26), 77u);
  EXPECT_EQ(resolutions, 1);
  top->reader();
  EXPECT_EQ(resolutions, 1);
  top->state().invalidateResolved();
  EXPECT_EQ(top->state().resolvedIndex(), -1);
  top->readerNoRefresh();
  EXPECT_EQ(resolutions, 1);
  top->reader();
  EXPECT_EQ(resolutions, 2);

  auto nested = std::dynamic_pointer_cast<entity::InstanceNode>(
      entity::make_scene_node(props(16, idOf(34, 2, top->nodeId()))));
  auto keeper = std::make_shared<entity::PropertyChainKeeper>(nested->nodeId());
  nested->setOverrideKeeper(keeper);
  EXPECT_EQ(nested->reader(), std::static_pointer_cast<const entity::PropertyReader>(keeper));
  EXPECT_EQ(resolutions, 2);
  entity::InstanceNodeState::setResolution(nullptr);
  others.clear();

  struct ScaleRow {
    std::optional<float> scale;
    bool has;
  };
  for (const ScaleRow& row :
       {ScaleRow{std::nullopt, false}, ScaleRow{1.0000005f, false}, ScaleRow{1.01f, true}}) {
    auto node = std::make_shared<entity::InstanceNode>(props(16, nullptr));
    if (row.scale) node->setScale(*row.scale);
    EXPECT_EQ(node->hasScale(), row.has);
  }

  EXPECT_FALSE(std::make_shared<entity::InstanceNode>(nullptr)->headGuid());
  auto a = top->headGuid();
  auto b = top->headGuid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->localNumber(), 1u);
  EXPECT_EQ(top->propertyHolder(), top->committedProperty());
  auto fixed = props(16, nullptr);
  top->setPropertyViewCache(fixed);
  EXPECT_EQ(top->propertyHolder(), fixed);
  EXPECT_EQ(&top->nodeIdRef(), &top->nodeId());
  ASSERT_TRUE(top->builtinDefaults());
  EXPECT_EQ(top->builtinDefaults(), nested->builtinDefaults());
}

TEST_F(NodeViewsTest, TypedViewsFindTheirGroupsByType) {
  using View = std::function<bool(const NodePtr&)>;
  struct Row {
    const char* name;
    View view;
    std::set<uint32_t> types;
  };
  const std::set<uint32_t> scene{3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 25, 32, 37, 38, 48};
  const Row rows[] = {
      {"geometry", [](const NodePtr& n) { return bool(entity::asGeometryMixin(n)); }, scene},
      {"3D transform", [](const NodePtr& n) { return bool(entity::asSceneNodeBase(n)); }, scene},
      {"corner radius",
       [](const NodePtr& n) { return bool(entity::asTypedNode(n)); },
       {4, 15, 16, 25, 32, 5, 7, 10, 11, 6, 9}},
      {"rectangle corners",
       [](const NodePtr& n) { return bool(entity::asContainerNode(n)); },
       {4, 15, 16, 25, 32, 10}},
      {"stack container",
       [](const NodePtr& n) { return bool(entity::asStackContainer(n)); },
       {4, 15, 16, 25, 32, 37, 38}},
      {"stroke weights", [](const NodePtr& n) { return bool(entity::asFrameNode(n)); }, {4, 15, 16, 32, 10}},
      {"export background",
       [](const NodePtr& n) { return bool(entity::asExportBackgroundView(n)); },
       {2, 4, 15, 16}},
  };
  const uint32_t classTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                 15, 16, 25, 28, 31, 32, 37, 38, 48, 49, 50};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.view(nullptr));
    for (uint32_t type : classTypes) {
      NodePtr node = entity::make_node_by_type(props(type, idOf(41, type)), false);
      ASSERT_TRUE(node);
      EXPECT_EQ(row.view(node), row.types.count(type) == 1) << "type " << type;
    }
  }

  // Every group reads the node's one view.
  NodePtr frame = entity::make_node_by_type(props(4, idOf(42, 1), {{58, 1}, {69, 3}}), false);
  EXPECT_EQ(entity::asStackContainer(frame)->propertyView(), frame->propertyView());
  EXPECT_EQ(entity::asStackContainer(frame)->propertyView()->get(58), 1u);
  EXPECT_EQ(entity::asExportBackgroundView(frame)->propertyView(), frame->propertyView());
  EXPECT_EQ(std::dynamic_pointer_cast<entity::SceneNode>(frame)->stackChildAlignSelf(), 3u);
  NodePtr line = entity::make_node_by_type(props(8, idOf(42, 2)), false);
  EXPECT_EQ(std::dynamic_pointer_cast<entity::SceneNode>(line)->stackChildAlignSelf(), 0u);
}

TEST_F(NodeViewsTest, MainComponentFollowsInheritSources) {
  auto tree = std::make_shared<TestTree>();
  auto component = tree->add(entity::make_scene_node(props(15, idOf(35, 1))));
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_componentId(std::make_shared<Schema::GUID>(entity::makeGuid(35, 1)));
  auto instanceProps = props(16, idOf(35, 2));
  instanceProps->set_componentData(data);
  auto instance = tree->add(entity::make_scene_node(instanceProps));
  auto sub = tree->add(entity::make_scene_node(props(16, idOf(35, 2, idOf(35, 3)))));
  sub->setInheritFrom(instance);
  tree->attach(tree);
  auto scene = [](const NodePtr& n) { return std::dynamic_pointer_cast<entity::SceneNode>(n); };
  EXPECT_EQ(scene(instance)->resolveMainComponent(), component);
  EXPECT_EQ(scene(sub)->resolveMainComponent(), component);
  EXPECT_FALSE(scene(component)->resolveMainComponent());
}

}  // namespace
