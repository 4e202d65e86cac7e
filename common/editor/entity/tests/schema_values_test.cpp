// Schema value builders, transform repair, the frame and instance defaults, the instance key sets
// and the override key of a node.
#include "entity/src/property/schema_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/src/instance/override_key.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_set_builder.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

using entity::SharedProperty;

TEST(SchemaValues, TransformRepair) {
  const float nan = std::nanf("");
  struct Case {
    std::array<float, 6> in, out;
  };
  for (const Case& c :
       {Case{{1, 0, nan, 0, 1, 5}, {1, 0, 0, 0, 1, 5}}, Case{{nan, 2, 3, 4, 5, 6}, {1, 0, 3, 0, 1, 6}},
        Case{{2, 1, 3, 4, 5, nan}, {2, 1, 3, 4, 5, 0}}, Case{{2, 1, 3, 4, 5, 6}, {2, 1, 3, 4, 5, 6}}}) {
    auto m = std::make_shared<Schema::Matrix>();
    m->set_m00(c.in[0]), m->set_m01(c.in[1]), m->set_m02(c.in[2]);
    m->set_m10(c.in[3]), m->set_m11(c.in[4]), m->set_m12(c.in[5]);
    entity::fix_transform(m);
    entity::fix_transform_values(m);
    std::array<float, 6> got{m->m00(), m->m01(), m->m02(), m->m10(), m->m11(), m->m12()};
    EXPECT_EQ(got, c.out);
  }
  entity::fix_transform(nullptr);
  entity::fix_transform_values(nullptr);
}

TEST(SchemaValues, BuildersAndKeySets) {
  EXPECT_EQ(*entity::make_shared_effect(8, true, 1)->radius(), 5.0f);
  EXPECT_EQ(*entity::make_shared_effect(1, true, 1)->radius(), 0.0f);
  EXPECT_EQ(*entity::make_shared_effect(1, true, 1)->refractionRadius(), 20.0f);
  auto paint = entity::make_shared_image_paint(entity::make_shared_image("img", {1, 2}), 10, 20);
  ASSERT_TRUE(paint->transform());
  EXPECT_EQ(paint->transform()->m00(), 1.0f);
  EXPECT_EQ(*paint->origImageHeight(), 20u);
  EXPECT_EQ(entity::make_shared_optional_vector(1, 2)->value()->y(), 2.0f);
  EXPECT_TRUE(entity::kInstanceKeys1().test(128) && entity::kInstanceKeys1().test(419));
  EXPECT_FALSE(entity::kInstanceKeys2().test(128) || entity::kInstanceKeys2().test(419));
  EXPECT_EQ(entity::kInstanceKeys1().fields().size(), 26u);
  EXPECT_EQ(entity::kInstanceKeys2().fields().size(), 24u);
  EXPECT_EQ(entity::kInstanceKeys3().fields().size(), 20u);
}

class SchemaValuesPools : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

TEST_F(SchemaValuesPools, FrameDefaultsReadBackOneWhiteFill) {
  auto frame = dataproc::make_frame_defaults();
  EXPECT_EQ(frame->get(4), 4u);
  EXPECT_EQ(frame->get(40), 0u);
  EXPECT_EQ(frame->get(41), 0u);
  EXPECT_EQ(frame->get(145), 0u);
  EXPECT_EQ(*frame->cornerRadius(), 0.0f);
  EXPECT_EQ(*frame->cornerSmoothing(), 0.0f);
  ASSERT_TRUE(frame->fillPaints() && frame->strokePaints());
  ASSERT_EQ(frame->fillPaints()->size(), 1u);
  const auto& fill = *frame->fillPaints()->front();
  EXPECT_EQ(uint32_t(*fill.type()), 0u);
  EXPECT_TRUE(*fill.visible());
  EXPECT_EQ(*fill.opacity(), 1.0f);
  EXPECT_EQ(fill.color()->r() + fill.color()->g() + fill.color()->b() + fill.color()->a(), 4.0f);
  EXPECT_TRUE(frame->strokePaints()->empty());

  // Applying the steps again leaves the same words.
  entity::PropertySetBuilder builder(frame->clone());
  builder.applyFrameFillDefaults();
  builder.applyExportBackgroundDefault();
  for (uint32_t field : {21u, 22u, 26u, 37u, 145u})
    EXPECT_EQ(builder.property()->get(field), frame->get(field)) << field;

  // Without pools the paint lists hold no value.
  entity::publishEntityPools(nullptr);
  entity::PropertySetBuilder bare;
  bare.applyFrameFillDefaults();
  EXPECT_EQ(bare.property()->get(21), entity::kNoId);
  EXPECT_EQ(bare.property()->get(22), entity::kNoId);
}

TEST_F(SchemaValuesPools, FrameDefaultsAndOverrideKeys) {
  auto frame = entity::make_default_frame_property();
  EXPECT_EQ(frame->get(4), 4u);
  ASSERT_TRUE(frame->has(21, false));
  EXPECT_TRUE(frame->fillPaints()->empty());
  EXPECT_TRUE(frame->has(129, false));
  EXPECT_EQ(entity::instanceTypeDefaults(), entity::instanceTypeDefaults());

  auto own = std::make_shared<SharedProperty>();
  own->set_overrideKey(std::make_shared<Schema::GUID>(entity::makeGuid(5, 7)));
  entity::NodeIdPtr out = entity::convertNodeId("1:1");
  const entity::NodeIdPtr before = out;
  EXPECT_TRUE(entity::readOverrideKeyId(out, own));
  EXPECT_EQ(entity::nodeIdToString(out), "5:7");
  out = before;
  auto inheriting = std::make_shared<SharedProperty>();
  inheriting->setFallback(own);
  EXPECT_FALSE(entity::readOverrideKeyId(out, inheriting));  // only inherited
  EXPECT_FALSE(entity::readOverrideKeyId(out, nullptr));
  EXPECT_EQ(out, before);

  auto plain = std::make_shared<SharedProperty>();
  plain->setGuid(entity::convertNodeId("9:9"));
  plain->set(4, 4);
  auto node = std::make_shared<entity::BaseNodeMixin>(plain);
  EXPECT_EQ(entity::nodeIdToString(entity::resolveOverrideKeyId(node)), "9:9");
  plain->set_overrideKey(std::make_shared<Schema::GUID>(entity::makeGuid(3, 3)));
  EXPECT_EQ(entity::nodeIdToString(entity::resolveOverrideKeyId(node)), "3:3");
  EXPECT_EQ(entity::resolveOverrideKeyId(nullptr), nullptr);
}

}  // namespace
