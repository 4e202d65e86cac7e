// Scaling of a node's length properties: the handler of every scalable field, the effect scaler
// with its clamps and unbinding, path command bytes, and scaleProperties over a property set.
#include "entity/src/property/scale_handlers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "entity/src/nodes/base_node.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/effect_properties.h"
#include "entity/src/property/schema_values.h"

namespace {

using entity::SharedProperty;
using Effects = std::vector<std::shared_ptr<Schema::Effect>>;

class ScaleHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

std::shared_ptr<Schema::Vector> vec(float x, float y) {
  return entity::make_shared_vector(x, y);
}

std::shared_ptr<Schema::Number> number(uint32_t units, float value) {
  auto n = std::make_shared<Schema::Number>();
  n->set_units(units);
  n->set_value(value);
  return n;
}

std::shared_ptr<Schema::Effect> shadow(float dx, float dy, float radius, float spread) {
  auto e = std::make_shared<Schema::Effect>();
  e->set_type(Schema::EffectType(1));
  e->set_offset(vec(dx, dy));
  e->set_radius(radius);
  e->set_spread(spread);
  return e;
}

std::shared_ptr<Schema::Effect> typed(uint32_t type) {
  auto e = std::make_shared<Schema::Effect>();
  e->set_type(Schema::EffectType(type));
  return e;
}

std::shared_ptr<Schema::VariableData> binding(uint32_t dataType) {
  auto v = std::make_shared<Schema::VariableData>();
  v->set_dataType(dataType);
  return v;
}

uint32_t bitsOf(float v) {
  return std::bit_cast<uint32_t>(v);
}

std::vector<uint8_t> commandBytes(std::initializer_list<std::pair<uint8_t, std::vector<float>>> commands) {
  std::vector<uint8_t> out;
  for (const auto& [op, floats] : commands) {
    out.push_back(op);
    for (float f : floats) {
      uint32_t b = bitsOf(f);
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(b >> (8 * i)));
    }
  }
  return out;
}

std::shared_ptr<Schema::NodeChange> override(const std::function<void(Schema::NodeChange&)>& fill) {
  auto change = std::make_shared<Schema::NodeChange>();
  fill(*change);
  return change;
}

// One case: the property set before, the factor, and what must hold of the set afterwards.
struct HandlerCase {
  std::string name;
  std::function<void(SharedProperty&)> fill;
  float factor;
  std::function<void(const SharedProperty& before, const SharedProperty& after)> check;
};

TEST_F(ScaleHandlersTest, EveryHandlerScalesItsFieldAsTabled) {
  const float inf = std::numeric_limits<float>::infinity();
  const uint32_t nanBits = 0x7fc01234u;
  const std::vector<HandlerCase> cases = {
      {"stroke weight", [](SharedProperty& p) { p.set_strokeWeight(2); }, 1.5f,
       [](auto&, auto& a) { EXPECT_EQ(*a.strokeWeight(), 3.0f); }},
      {"negative zero keeps its bits", [](SharedProperty& p) { p.set_strokeWeight(-0.0f); }, 2,
       [](auto&, auto& a) { EXPECT_EQ(a.get(15), 0x80000000u); }},
      {"infinite corner radius", [&](SharedProperty& p) { p.set_cornerRadius(inf); }, 2,
       [&](auto&, auto& a) { EXPECT_EQ(*a.cornerRadius(), inf); }},
      {"NaN keeps its bits", [&](SharedProperty& p) { p.set(26, nanBits); }, 2,
       [&](auto&, auto& a) { EXPECT_EQ(a.get(26), nanBits); }},
      {"padding and spacing", [](SharedProperty& p) { p.set_stackSpacing(4), p.set_stackPaddingRight(-3); },
       2,
       [](auto&, auto& a) {
         EXPECT_EQ(*a.stackSpacing(), 8.0f);
         EXPECT_EQ(*a.stackPaddingRight(), -6.0f);
       }},
      {"font size of the node has no lower bound", [](SharedProperty& p) { p.set_fontSize(0.5f); }, 1.5f,
       [](auto&, auto& a) { EXPECT_EQ(*a.fontSize(), 0.75f); }},
      {"pixel letter spacing", [](SharedProperty& p) { p.set_letterSpacing(number(1, 2)); }, 3,
       [](auto&, auto& a) { EXPECT_EQ(a.letterSpacing()->value(), 6.0f); }},
      {"percent line height stays", [](SharedProperty& p) { p.set_lineHeight(number(2, 10)); }, 3,
       [](auto& b, auto& a) { EXPECT_EQ(a.get(47), b.get(47)); }},
      {"min size skips zero",
       [](SharedProperty& p) {
         auto v = std::make_shared<Schema::OptionalVector>();
         v->set_value(vec(0, 50));
         p.set_minSize(v);
       },
       2,
       [](auto&, auto& a) {
         EXPECT_EQ(a.minSize()->value()->x(), 0.0f);
         EXPECT_EQ(a.minSize()->value()->y(), 100.0f);
       }},
      {"max size without a vector is rewritten equal",
       [](SharedProperty& p) { p.set_maxSize(std::make_shared<Schema::OptionalVector>()); }, 2,
       [](auto& b, auto& a) { EXPECT_EQ(a.get(237), b.get(237)); }},
      {"transform moves its translation only",
       [](SharedProperty& p) {
         auto m = std::make_shared<Schema::Matrix>();
         m->set_m00(0.5f), m->set_m01(-1), m->set_m02(10), m->set_m10(1), m->set_m11(0.5f), m->set_m12(20);
         p.set_transform(m);
       },
       2,
       [](auto&, auto& a) {
         auto m = a.transform();
         EXPECT_EQ(m->m00(), 0.5f);
         EXPECT_EQ(m->m01(), -1.0f);
         EXPECT_EQ(m->m02(), 20.0f);
         EXPECT_EQ(m->m12(), 40.0f);
       }},
      {"size", [](SharedProperty& p) { p.set_size(vec(100, 50)); }, 2,
       [](auto&, auto& a) {
         EXPECT_EQ(a.size()->x(), 200.0f);
         EXPECT_EQ(a.size()->y(), 100.0f);
       }},
      {"dash pattern",
       [](SharedProperty& p) {
         p.set_dashPattern({4, 0, 2});
       },
       0.5f,
       [](auto&, auto& a) {
         EXPECT_EQ(*a.dashPattern(), (std::vector<float>{2, 0, 1}));
       }},
      {"empty dash pattern stays", [](SharedProperty& p) { p.set_dashPattern({}); }, 0.5f,
       [](auto& b, auto& a) { EXPECT_EQ(a.get(89), b.get(89)); }},
      {"text runs: font size at least 1, pixel spacing",
       [](SharedProperty& p) {
         auto text = std::make_shared<Schema::TextData>();
         text->set_characters("ab");
         text->set_styleOverrideTable({override([](auto& c) { c.set_fontSize(0.5f); }), override([](auto& c) {
                                         c.set_fontSize(0), c.set_letterSpacing(number(1, 2));
                                       }),
                                       override([](auto& c) { c.set_fontSize(20); })});
         p.set_textData(text);
       },
       1.5f,
       [](auto&, auto& a) {
         const auto& runs = *a.textData()->styleOverrideTable();
         ASSERT_EQ(runs.size(), 3u);
         EXPECT_EQ(*runs[0]->fontSize(), 1.0f);
         EXPECT_EQ(*runs[1]->fontSize(), 1.0f);
         EXPECT_EQ(runs[1]->letterSpacing()->value(), 3.0f);
         EXPECT_EQ(*runs[2]->fontSize(), 30.0f);
         EXPECT_EQ(*a.textData()->characters(), "ab");
       }},
      {"text without runs stays",
       [](SharedProperty& p) {
         auto text = std::make_shared<Schema::TextData>();
         text->set_characters("x");
         p.set_textData(text);
       },
       2, [](auto& b, auto& a) { EXPECT_EQ(a.get(42), b.get(42)); }},
      {"vector region radius never below 0",
       [](SharedProperty& p) {
         auto data = std::make_shared<Schema::VectorData>();
         data->set_styleOverrideTable({override([](auto& c) { c.set_cornerRadius(-5); }),
                                       override([](auto& c) { c.set_cornerRadius(3); })});
         p.set_vectorData(data);
       },
       2,
       [](auto&, auto& a) {
         const auto& regions = *a.vectorData()->styleOverrideTable();
         EXPECT_EQ(*regions[0]->cornerRadius(), 0.0f);
         EXPECT_EQ(*regions[1]->cornerRadius(), 6.0f);
       }},
      {"vector regions without radius stay",
       [](SharedProperty& p) {
         auto data = std::make_shared<Schema::VectorData>();
         data->set_styleOverrideTable(
             {override([](auto& c) { c.set_cornerRadius(0), c.set_strokeWeight(2); })});
         p.set_vectorData(data);
       },
       2, [](auto& b, auto& a) { EXPECT_EQ(a.get(31), b.get(31)); }},
      {"effects drop nulls and scale lengths",
       [](SharedProperty& p) {
         p.set_effects({shadow(1, 2, 4, 0), nullptr, typed(2)});
       },
       2,
       [](auto&, auto& a) {
         const auto& e = *a.effects();
         ASSERT_EQ(e.size(), 2u);
         EXPECT_EQ(e[0]->offset()->x(), 2.0f);
         EXPECT_EQ(e[0]->offset()->y(), 4.0f);
         EXPECT_EQ(*e[0]->radius(), 8.0f);
         EXPECT_EQ(*e[0]->spread(), 0.0f);
         EXPECT_EQ(*e[1]->type(), Schema::EffectType(2));
       }},
      {"effect clamps",
       [](SharedProperty& p) {
         auto glass = typed(8);
         glass->set_radius(80);
         glass->set_refractionRadius(0.4f);
         auto noise = typed(7);
         noise->set_noiseSize(vec(60, 1));
         p.set_effects({glass, noise});
       },
       2,
       [](auto&, auto& a) {
         const auto& e = *a.effects();
         EXPECT_EQ(*e[0]->radius(), 100.0f);
         EXPECT_EQ(*e[0]->refractionRadius(), 1.0f);
         EXPECT_EQ(e[1]->noiseSize()->x(), 100.0f);
         EXPECT_EQ(e[1]->noiseSize()->y(), 2.0f);
       }},
      {"fill geometry commands",
       [](SharedProperty& p) {
         auto path = std::make_shared<Schema::Path>();
         path->set_windingRule(1);
         path->set_commands(
             std::make_shared<std::vector<uint8_t>>(commandBytes({{1, {1, 2}}, {2, {3, 4}}, {5, {}}})));
         p.set_fillGeometry({path, nullptr});
       },
       2,
       [](auto&, auto& a) {
         const auto& paths = *a.fillGeometry();
         ASSERT_EQ(paths.size(), 1u);
         EXPECT_EQ(*paths[0]->commands(), commandBytes({{1, {2, 4}}, {2, {6, 8}}, {5, {}}}));
         EXPECT_EQ(*paths[0]->windingRule(), 1u);
       }},
      {"derived text layout",
       [](SharedProperty& p) {
         auto d = std::make_shared<Schema::DerivedTextData>();
         d->set_layoutSize(vec(10, 20));
         auto b = std::make_shared<Schema::Baseline>();
         b->set_position(vec(1, 2)), b->set_width(3), b->set_lineY(4), b->set_lineHeight(5);
         b->set_contentHeight(6), b->set_field8(7), b->set_firstCharacter(9);
         auto g = std::make_shared<Schema::Glyph>();
         g->set_position(vec(1, 1)), g->set_fontSize(12), g->set_advance(3), g->set_scale(1),
             g->set_styleID(4);
         g->set_commandsBlob(std::make_shared<std::vector<uint8_t>>(commandBytes({{1, {1, 1}}})));
         auto r = std::make_shared<Schema::Rect>();
         r->set_x(1), r->set_y(2), r->set_width(3), r->set_height(4);
         auto deco = std::make_shared<Schema::Decoration>();
         deco->set_rects({r, nullptr});
         d->set_baselines({b, nullptr});
         d->set_glyphs({g});
         d->set_decorations({deco});
         d->set_truncatedHeight(8);
         d->set_truncationStartIndex(3);
         p.set_derivedTextData(d);
       },
       2,
       [](auto&, auto& a) {
         auto d = a.derivedTextData();
         EXPECT_EQ(d->layoutSize()->y(), 40.0f);
         ASSERT_EQ(d->baselines()->size(), 1u);
         auto b = (*d->baselines())[0];
         EXPECT_EQ(b->position()->x(), 2.0f);
         EXPECT_EQ(*b->width(), 6.0f);
         EXPECT_EQ(*b->lineY(), 8.0f);
         EXPECT_EQ(*b->lineHeight(), 10.0f);
         EXPECT_EQ(*b->contentHeight(), 12.0f);
         EXPECT_EQ(*b->field8(), 7.0f);
         EXPECT_EQ(*b->firstCharacter(), 9u);
         auto g = (*d->glyphs())[0];
         EXPECT_EQ(*g->fontSize(), 24.0f);
         EXPECT_EQ(*g->advance(), 6.0f);
         EXPECT_EQ(*g->scale(), 2.0f);
         EXPECT_EQ(*g->styleID(), 4u);
         EXPECT_EQ(*g->commandsBlob(), commandBytes({{1, {1, 1}}}));  // glyph outlines are not scaled
         const auto& rects = *(*d->decorations())[0]->rects();
         ASSERT_EQ(rects.size(), 1u);
         EXPECT_EQ(rects[0]->height(), 8.0f);
         EXPECT_EQ(*d->truncatedHeight(), 16.0f);
         EXPECT_EQ(*d->truncationStartIndex(), 3);
       }},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = std::make_shared<SharedProperty>();
    c.fill(*before);
    auto after = before->clone();
    entity::scaleProperties(after, c.factor, before->keys(false), 0);
    c.check(*before, *after);
  }
}

TEST_F(ScaleHandlersTest, TableAndKeysAgreeAndScalePropertiesFilters) {
  const auto& handlers = entity::getScalePropertyHandlers();
  EXPECT_EQ(handlers.size(), 30u);
  const entity::ProKeyBitSet& keys = entity::scalablePropertyKeys();
  EXPECT_EQ(keys.fields().size(), 30u);
  for (uint32_t field : keys.fields()) EXPECT_TRUE(handlers.count(field)) << field;

  auto p = std::make_shared<SharedProperty>();
  p->set_strokeWeight(2);
  p->set_cornerRadius(3);
  p->set(5, 77);  // a name id: never scaled
  entity::ProKeyBitSet only15{15, 5};
  entity::scaleProperties(p, 2, only15, 0);
  EXPECT_EQ(*p->strokeWeight(), 4.0f);
  EXPECT_EQ(*p->cornerRadius(), 3.0f);  // not among the keys asked for
  EXPECT_EQ(p->get(5), 77u);

  entity::scaleProperties(p, 1.0000005f, keys, 0);  // counts as 1
  EXPECT_EQ(*p->strokeWeight(), 4.0f);

  // Inherited values are left alone: only own entries are rewritten.
  auto inherited = std::make_shared<SharedProperty>();
  auto parent = std::make_shared<SharedProperty>();
  parent->set_strokeWeight(5);
  inherited->setFallback(parent);
  entity::scaleProperties(inherited, 2, keys, 0);
  EXPECT_FALSE(inherited->has(15, false));
  EXPECT_EQ(*parent->strokeWeight(), 5.0f);
}

TEST_F(ScaleHandlersTest, ScaleValueGoesThroughTheFieldsHandler) {
  std::any scaled = entity::scaleValue(15, std::any(2.0f), 3, 0);
  EXPECT_EQ(std::any_cast<float>(scaled), 6.0f);
  std::any size = entity::scaleValue(11, std::any(std::shared_ptr<const Schema::Vector>(vec(1, 2))), -2, 0);
  auto v = std::any_cast<std::shared_ptr<const Schema::Vector>>(size);
  EXPECT_EQ(v->y(), 4.0f);  // the absolute factor
  std::any name = entity::scaleValue(5, std::any(std::string("n")), 3, 0);
  EXPECT_EQ(std::any_cast<std::string>(name), "n");

  entity::publishEntityPools(nullptr);
  std::any word = entity::scaleValue(15, std::any(bitsOf(2.0f)), 3, 0);
  EXPECT_EQ(std::any_cast<uint32_t>(word), bitsOf(6.0f));
  auto p = std::make_shared<SharedProperty>();
  p->set(15, bitsOf(2.0f));
  entity::scaleProperties(p, 3, entity::scalablePropertyKeys(), 0);
  EXPECT_EQ(p->get(15), bitsOf(2.0f));  // nothing without pools
}

TEST_F(ScaleHandlersTest, EffectScalerUnbindsChangedPropertiesInModeOne) {
  auto e = shadow(1, 2, 4, 0);
  e->set_spreadVariable(binding(1));
  e->set_radiusVariable(binding(1));
  e->set_offsetXVariable(binding(21));  // an animation's binding
  auto scaled = entity::scaleEffect(e, 2, 1);
  EXPECT_TRUE(scaled->spreadVariable());   // 0 did not change
  EXPECT_FALSE(scaled->radiusVariable());  // 4 became 8
  EXPECT_TRUE(scaled->offsetXVariable());  // motion bindings stay
  EXPECT_TRUE(entity::scaleEffect(e, 2, 0)->radiusVariable());
  EXPECT_TRUE(e->radiusVariable());  // the input is never changed

  EXPECT_EQ(entity::scaleEffect(e, 1.0000005f, 1), e);
  auto untyped = std::make_shared<Schema::Effect>();
  untyped->set_radius(3);
  EXPECT_EQ(entity::scaleEffect(untyped, 2, 0), untyped);

  auto glass = typed(8);
  glass->set_refractionRadius(0);
  EXPECT_EQ(*entity::scaleEffect(glass, 3, 0)->refractionRadius(), 1.0f);  // clamped though not scaled
}

TEST(ScalePathCommands, CommandsAndTruncatedTails) {
  struct Case {
    std::string name;
    std::vector<uint8_t> input;
    float factor;
    std::vector<uint8_t> expected;
  };
  std::vector<uint8_t> cubic = commandBytes({{4, {1, 2, 3, 4, 5, 6}}});
  std::vector<uint8_t> truncated = commandBytes({{1, {1, 2}}, {3, {1, 2, 3, 4}}});
  truncated.resize(truncated.size() - 3);
  std::vector<uint8_t> truncatedScaled = commandBytes({{1, {2, 4}}, {3, {1, 2, 3, 4}}});
  truncatedScaled.resize(truncatedScaled.size() - 3);
  const std::vector<Case> cases = {
      {"every opcode", commandBytes({{0, {}}, {1, {1, -1}}, {2, {2, 2}}, {3, {1, 2, 3, 4}}, {9, {}}}), 0.5f,
       commandBytes({{0, {}}, {1, {0.5f, -0.5f}}, {2, {1, 1}}, {3, {0.5f, 1, 1.5f, 2}}, {9, {}}})},
      {"cubic", cubic, 2, commandBytes({{4, {2, 4, 6, 8, 10, 12}}})},
      {"truncated last command copied unchanged", truncated, 2, truncatedScaled},
      {"opcode alone at the end", {1}, 2, {1}},
      {"operands one byte short", {2, 0, 0, 128, 63, 0, 0, 128}, 2, {2, 0, 0, 128, 63, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = std::make_shared<std::vector<uint8_t>>(c.input);
    auto out = entity::scalePathCommands(input, c.factor);
    EXPECT_EQ(*out, c.expected);
    EXPECT_EQ(*input, c.input);
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>(cubic);
  EXPECT_EQ(entity::scalePathCommands(bytes, 1.0f), bytes);
  auto empty = std::make_shared<std::vector<uint8_t>>();
  EXPECT_EQ(entity::scalePathCommands(empty, 2.0f), empty);
  EXPECT_EQ(entity::scalePathCommands(nullptr, 2.0f), nullptr);
}

TEST(SharedBytes, EqualContentsShareOneBuffer) {
  auto a = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  auto b = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  auto c = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{3, 2, 1});
  auto first = entity::internSharedBytes(a);
  EXPECT_EQ(entity::internSharedBytes(b), first);
  EXPECT_NE(entity::internSharedBytes(c), first);
  EXPECT_EQ(entity::internSharedBytes(nullptr), nullptr);
}

}  // namespace

namespace {

// Parents by child address.
class ParentTable : public entity::NodeOwner {
 public:
  std::map<const entity::BaseNodeMixin*, std::shared_ptr<entity::BaseNodeMixin>> parents;
  std::shared_ptr<entity::BaseNodeMixin> parentOf(const entity::BaseNodeMixin& node) const override {
    auto it = parents.find(&node);
    return it != parents.end() ? it->second : nullptr;
  }
};

TEST(AccumulatedScale, MultipliesOwnAndAncestorFactors) {
  auto make = [](std::optional<float> factor) {
    auto node = std::make_shared<entity::BaseNodeMixin>(std::make_shared<SharedProperty>());
    if (factor) node->setScaleFactor(std::make_shared<const float>(*factor));
    return node;
  };
  auto child = make(2), parent = make(3), grandparent = make(std::nullopt);
  auto owner = std::make_shared<ParentTable>();
  owner->parents[child.get()] = parent;
  owner->parents[parent.get()] = grandparent;
  for (auto& n : {child, parent, grandparent}) n->setOwner(owner);
  EXPECT_EQ(entity::getAccumulatedScale(nullptr), 1.0f);
  EXPECT_EQ(entity::getAccumulatedScale(child), 6.0f);
  EXPECT_EQ(entity::getAccumulatedScale(grandparent), 1.0f);
  owner.reset();  // the tree has gone: the node's own factor
  EXPECT_EQ(entity::getAccumulatedScale(child), 2.0f);
}

}  // namespace
