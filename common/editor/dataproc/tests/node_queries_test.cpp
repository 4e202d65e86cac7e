// Questions asked of nodes: kinds that need the node, component membership, the override key,
// paint lists, variable maps, the spin lock and the digest's output form.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "dataproc/src/component_membership.h"
#include "dataproc/src/node_kinds.h"
#include "dataproc/src/override_key.h"
#include "dataproc/src/paint_lists.h"
#include "dataproc/src/tree/node_tree_utils.h"
#include "dataproc/src/utils/sha256.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/src/utils/node_id_convert.h"
#include "entity/tests/node_test_tree.h"

namespace {

using entity::NodeIdPtr;
using entity::SharedProperty;
using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

using Tree = entity::testing::TestTree;
using entity::testing::idOf;
using entity::testing::props;

NodePtr node(uint32_t type, const NodeIdPtr& id,
             std::initializer_list<std::pair<uint32_t, uint32_t>> fields = {}) {
  return entity::make_scene_node(props(type, id, fields));
}

class NodeQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entity::publishEntityPools(std::make_shared<entity::EntityPools>());
    dataproc::PropertyViewCache::invalidateAll();
  }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

TEST_F(NodeQueriesTest, KindPredicatesOverNodes) {
  auto frame = node(4, idOf(50, 1));
  auto set = node(4, idOf(50, 2), {{107, 1}});
  auto falseSet = node(4, idOf(50, 3), {{107, 0}});
  auto component = node(15, idOf(50, 4), {{107, 1}});
  auto group = node(3, idOf(50, 5));
  auto vector = node(6, idOf(50, 6));
  auto slide = node(32, idOf(50, 7));
  auto page = node(2, idOf(50, 8));

  struct Row {
    const char* name;
    NodePtr n;
    bool stateGroup, groupLike, slideOrPlainFrame, readStateGroup, unclassified;
    uint32_t effectiveType;
  };
  const Row rows[] = {
      {"frame", frame, false, true, true, false, false, 4},
      {"component set", set, true, false, false, true, false, 47},
      {"frame with 107 false", falseSet, false, true, true, false, false, 4},
      {"component with 107", component, false, false, false, true, false, 15},
      {"group", group, false, true, false, false, true, 3},
      {"vector", vector, false, false, false, false, false, 6},
      {"slide", slide, false, false, true, false, false, 32},
      {"page", page, false, false, false, false, true, 2},
      {"null", nullptr, false, false, false, false, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dataproc::is_state_group(row.n), row.stateGroup);
    EXPECT_EQ(dataproc::is_component_set(row.n), row.stateGroup);
    EXPECT_EQ(dataproc::is_group_like_node(row.n), row.groupLike);
    EXPECT_EQ(dataproc::is_slide_or_plain_frame(row.n), row.slideOrPlainFrame);
    EXPECT_EQ(dataproc::read_is_state_group(row.n), row.readStateGroup);
    EXPECT_EQ(dataproc::is_unclassified_node(row.n), row.unclassified);
    EXPECT_EQ(uint32_t(dataproc::effective_node_type(row.n)), row.effectiveType);
  }
  EXPECT_TRUE(dataproc::is_state_group_properties(props(4, nullptr, {{107, 1}})));
  EXPECT_FALSE(dataproc::is_state_group_properties(props(15, nullptr, {{107, 1}})));
  EXPECT_FALSE(dataproc::is_state_group_properties(nullptr));
}

TEST_F(NodeQueriesTest, StyleReservedGuidAndSpecialFills) {
  NodeIdPtr instance = idOf(51, 1);
  EXPECT_TRUE(dataproc::is_style_node(node(9, idOf(51, 2), {{76, 1}})));
  EXPECT_FALSE(dataproc::is_style_node(node(9, idOf(51, 3))));
  EXPECT_FALSE(dataproc::is_style_node(node(9, idOf(51, 4, instance), {{76, 1}})));
  EXPECT_FALSE(dataproc::is_style_node(std::make_shared<entity::FrameNode>(nullptr)));

  struct GuidRow {
    uint32_t session, local;
    bool reserved;
  };
  for (const GuidRow& row :
       {GuidRow{0, 0xFFFFFF, true}, GuidRow{1, 0xFFFFFF, false}, GuidRow{0, 0xFFFFFE, false}}) {
    NodePtr n = node(2, idOf(row.session, row.local));
    EXPECT_EQ(dataproc::has_reserved_guid(&n), row.reserved) << row.session << ":" << row.local;
  }
  NodePtr none;
  EXPECT_FALSE(dataproc::has_reserved_guid(&none));
  EXPECT_FALSE(dataproc::has_reserved_guid(nullptr));

  auto paint = [](uint32_t type) {
    auto p = std::make_shared<Schema::Paint>();
    p->set_type(Schema::PaintType(type));
    return p;
  };
  auto special = props(9, idOf(51, 5));
  special->set_fillPaints({paint(0), paint(5)});
  auto plain = props(9, idOf(51, 6));
  plain->set_fillPaints({paint(0)});
  auto specialRect = entity::make_scene_node(special);
  EXPECT_TRUE(dataproc::has_special_fill_paint(specialRect));
  EXPECT_FALSE(dataproc::has_special_fill_paint(entity::make_scene_node(plain)));
  EXPECT_FALSE(dataproc::has_special_fill_paint(nullptr));
  EXPECT_EQ(dataproc::get_fill_paints(specialRect).size(), 2u);
  EXPECT_TRUE(dataproc::get_fill_paints(nullptr).empty());
  EXPECT_TRUE(dataproc::get_stroke_paints(specialRect).empty());
  EXPECT_TRUE(dataproc::get_fill_paints(node(2, idOf(51, 7))).empty());
}

TEST_F(NodeQueriesTest, Real3dNodes) {
  auto posture = [](float a, float b) {
    auto p = std::make_shared<Schema::Posture>();
    p->set_field1(a);
    p->set_field2(b);
    return p;
  };
  struct Row {
    bool independent;
    std::shared_ptr<Schema::Posture> posture;
    bool real;
  };
  const Row rows[] = {
      {true, posture(0, 0), false},     {true, posture(0.5f, 0), true}, {true, posture(0, -0.01f), true},
      {false, posture(0.5f, 0), false}, {true, nullptr, false},
  };
  for (const Row& row : rows) {
    auto p = props(4, idOf(52, 1));
    if (row.independent) p->set(389, 1);
    if (row.posture) p->set_transform3DPosture(row.posture);
    EXPECT_EQ(dataproc::is_real_3d_node(entity::make_scene_node(p)), row.real);
  }
  EXPECT_FALSE(dataproc::is_real_3d_node(node(2, idOf(52, 2), {{389, 1}})));
}

// page
//   set (component set)
//     variant (component)
//       frame
//         deepComponent (component)
//   standalone (component)
//     inner (component)
//       text
//     placed (instance of variant)
//   loose (frame)
TEST_F(NodeQueriesTest, ComponentMembership) {
  auto tree = std::make_shared<Tree>();
  auto page = tree->add(node(2, idOf(53, 1)));
  auto set = tree->add(node(4, idOf(53, 2), {{107, 1}}), page);
  auto variant = tree->add(node(15, idOf(53, 3)), set);
  auto frame = tree->add(node(4, idOf(53, 4)), variant);
  auto deepComponent = tree->add(node(15, idOf(53, 5)), frame);
  auto standalone = tree->add(node(15, idOf(53, 6)), page);
  auto inner = tree->add(node(15, idOf(53, 7)), standalone);
  auto text = tree->add(node(13, idOf(53, 8)), inner);
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_componentId(std::make_shared<Schema::GUID>(entity::makeGuid(53, 3)));
  auto placedProps = props(16, idOf(53, 9));
  placedProps->set_componentData(data);
  auto placed = tree->add(entity::make_scene_node(placedProps), standalone);
  auto loose = tree->add(node(4, idOf(53, 10)), page);
  auto onPage = tree->add(node(16, idOf(53, 11)), page);
  // A sub-node of the placed instance mirroring the frame inside the variant.
  auto sub = tree->add(node(4, idOf(53, 4, placed->nodeId())), placed);
  sub->setInheritFrom(frame);
  tree->attach(tree);

  using dataproc::get_belong_to_component_node;
  EXPECT_EQ(dataproc::get_variant_component_set(tree, variant), set);
  EXPECT_TRUE(dataproc::is_variant_component(tree, variant));
  EXPECT_FALSE(dataproc::is_variant_component(tree, deepComponent));
  EXPECT_TRUE(dataproc::is_standalone_component(tree, standalone));
  EXPECT_FALSE(dataproc::is_standalone_component(tree, frame));
  EXPECT_EQ(dataproc::get_instance_variant_component_set(tree, placed), set);
  EXPECT_TRUE(dataproc::is_variant_instance(tree, placed));
  EXPECT_FALSE(dataproc::is_variant_instance(tree, onPage));

  EXPECT_EQ(dataproc::get_enclosing_component_of_instance(tree, placed), standalone);
  EXPECT_FALSE(dataproc::get_enclosing_component_of_instance(tree, onPage));
  EXPECT_FALSE(dataproc::get_enclosing_component_of_instance(tree, frame));

  EXPECT_EQ(dataproc::get_component_by_normal_node(tree, inner), standalone);
  EXPECT_EQ(dataproc::get_component_by_normal_node(tree, text), inner);
  EXPECT_FALSE(dataproc::get_component_by_normal_node(tree, sub));

  struct Row {
    NodePtr n;
    bool belongs;
    NodePtr component;
  };
  const Row rows[] = {
      {page, false, nullptr},  {loose, false, nullptr},     {set, true, nullptr}, {variant, true, nullptr},
      {frame, true, variant},  {standalone, true, nullptr}, {text, true, inner},  {placed, true, standalone},
      {onPage, true, nullptr}, {sub, true, variant},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(entity::nodeIdToString(row.n->nodeId()));
    EXPECT_EQ(dataproc::is_belong_to_component_or_instance(tree, row.n), row.belongs);
    EXPECT_EQ(get_belong_to_component_node(tree, row.n), row.component);
    EXPECT_EQ(dataproc::get_belong_to_component_id(tree, row.n),
              row.component ? entity::nodeIdToString(row.component->nodeId()) : "");
  }
  EXPECT_FALSE(dataproc::is_belong_to_component_or_instance(nullptr, text));
  EXPECT_FALSE(get_belong_to_component_node(tree, nullptr));
}

TEST_F(NodeQueriesTest, ParentCyclesEndEveryWalk) {
  auto tree = std::make_shared<Tree>();
  auto a = tree->add(node(4, idOf(54, 1)));
  auto b = tree->add(node(4, idOf(54, 2)), a);
  auto instance = tree->add(node(16, idOf(54, 3)), b);
  tree->setParent(a, instance);
  tree->attach(tree);
  // The node's own owner walk (instance -> b -> a -> instance) stops at the repeat.
  EXPECT_FALSE(dataproc::get_enclosing_component_of_instance(tree, instance));
  EXPECT_TRUE(dataproc::is_belong_to_component_or_instance(tree, a))
      << "the instance comes before the repeat";
  EXPECT_FALSE(dataproc::get_component_by_normal_node(tree, a));
  EXPECT_FALSE(dataproc::get_belong_to_component_node(tree, b));

  // A nested node whose inherit sources form a cycle gives no component.
  auto x = tree->add(node(4, idOf(54, 4, instance->nodeId())));
  auto y = tree->add(node(4, idOf(54, 5, instance->nodeId())));
  x->setInheritFrom(y);
  y->setInheritFrom(x);
  tree->attach(tree);
  EXPECT_FALSE(dataproc::get_belong_to_component_node(tree, x));
  int visits = 0;
  EXPECT_FALSE(dataproc::walk_ancestors(
      tree, a,
      [&](const NodePtr&) {
        ++visits;
        return true;
      },
      true));
  EXPECT_EQ(visits, 3);
}

TEST_F(NodeQueriesTest, OverrideKeyIds) {
  auto pools = entity::globalEntityPools();
  auto keyWord = [&](uint32_t local) {
    return pools->intern(163, std::make_shared<Schema::GUID>(entity::makeGuid(55, local)));
  };
  auto plain = node(4, idOf(55, 1));
  EXPECT_EQ(dataproc::get_override_key_id(plain), plain->nodeId());
  EXPECT_EQ(*dataproc::get_override_key_id(node(4, idOf(55, 2), {{163, keyWord(90)}})), *idOf(55, 90));

  auto withKeeper = node(4, idOf(55, 3), {{163, keyWord(91)}});
  auto keeper = std::make_shared<entity::PropertyChainKeeper>(withKeeper->nodeId());
  keeper->baseLevel()->set(163, keyWord(92));
  withKeeper->setOverrideKeeper(keeper);
  EXPECT_EQ(*dataproc::get_override_key_id(withKeeper), *idOf(55, 92));

  // A key whose pool word does not resolve interns nothing: the node's own id answers.
  auto dangling = node(4, idOf(55, 4), {{163, 0xFFFFFFF0u}});
  EXPECT_EQ(dataproc::get_override_key_id(dangling), dangling->nodeId());
  entity::publishEntityPools(nullptr);
  EXPECT_EQ(dataproc::get_override_key_id(withKeeper), withKeeper->nodeId());
  EXPECT_FALSE(dataproc::get_override_key_id(nullptr));
}

TEST_F(NodeQueriesTest, VariableMapsThroughTheView) {
  auto entry = [](uint32_t field) {
    auto e = std::make_shared<Schema::VariableDataMapEntry>();
    e->set_field1(field);
    return e;
  };
  auto variables = std::make_shared<Schema::VariableDataMap>();
  variables->set_entries({entry(28), entry(32)});
  auto parameters = std::make_shared<Schema::VariableDataMap>();
  parameters->set_entries({entry(36)});
  auto p = props(13, idOf(56, 1));
  auto n = entity::make_scene_node(p);
  EXPECT_FALSE(dataproc::get_variable_consumption_map(n));
  EXPECT_FALSE(dataproc::get_variable_mode_by_set_map(n));
  p->set_variableConsumptionMap(variables);
  ASSERT_TRUE(dataproc::get_variable_consumption_map(n));
  EXPECT_EQ(dataproc::get_variable_consumption_map(n)->entries()->size(), 2u);
  p->set_parameterConsumptionMap(parameters);
  auto combined = dataproc::get_variable_consumption_map(n);
  ASSERT_TRUE(combined && combined->entries());
  std::vector<uint32_t> fields;
  for (const auto& e : *combined->entries()) fields.push_back(*e->field1());
  EXPECT_EQ(fields, (std::vector<uint32_t>{28, 32, 36}));

  auto modes = std::make_shared<Schema::VariableModeBySetMap>();
  p->set_variableModeBySetMap(modes);
  EXPECT_TRUE(dataproc::get_variable_mode_by_set_map(n));
  entity::publishEntityPools(nullptr);
  EXPECT_FALSE(dataproc::get_variable_mode_by_set_map(n));
  EXPECT_FALSE(dataproc::get_variable_consumption_map(n));
}

TEST(NodeTreeUtilsTest, RunLockedSerialisesCallables) {
  std::atomic<uint8_t> flag{0};
  int inside = 0;
  int maxInside = 0;
  long total = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      dataproc::run_locked(flag, [&] {
        maxInside = std::max(maxInside, ++inside);
        ++total;
        --inside;
      });
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(total, 40000);
  EXPECT_EQ(maxInside, 1);
  EXPECT_EQ(flag.load(), 0);
}

TEST(NodeTreeUtilsTest, DigestIntoCallerBuffer) {
  uint8_t out[32];
  dataproc::sha256(out, "abc", 3);
  const uint8_t abcHead[4] = {0xba, 0x78, 0x16, 0xbf};
  EXPECT_EQ(0, memcmp(out, abcHead, 4));
  const auto whole = dataproc::sha256("abc", 3);
  EXPECT_EQ(0, memcmp(out, whole.data(), 32));
}

TEST_F(NodeQueriesTest, DescriptionUsesTypeNames) {
  // Installed when the module is loaded; nothing here installs them.
  auto n = node(10, idOf(57, 1));
  const std::string text = n->description();
  EXPECT_EQ(text.substr(0, text.find('(')), "57:1|RECTANGLE|");
  EXPECT_EQ(entity::nodeTypeUpperName(Schema::NodeType(16)), "INSTANCE");
}

}  // namespace
