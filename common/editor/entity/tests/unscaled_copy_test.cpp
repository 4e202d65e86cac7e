// The unscaled copy of a scaled property set: plain division, effects matched against a reference
// (exact reference values back after a scale and its inverse), per-thread match hints.
#include "entity/src/property/unscaled_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/scale_handlers.h"
#include "entity/src/property/schema_values.h"

namespace {

using entity::SharedProperty;
using Effects = std::vector<std::shared_ptr<Schema::Effect>>;

class UnscaledCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override { entity::publishEntityPools(nullptr); }
};

std::shared_ptr<Schema::Vector> vec(float x, float y) {
  return entity::make_shared_vector(x, y);
}

std::shared_ptr<Schema::Effect> shadow(float dx, float dy, float radius, uint32_t type = 1) {
  auto e = std::make_shared<Schema::Effect>();
  e->set_type(Schema::EffectType(type));
  e->set_offset(vec(dx, dy));
  e->set_radius(radius);
  e->set_spread(0);
  return e;
}

std::shared_ptr<Schema::VariableData> binding(uint32_t dataType) {
  auto v = std::make_shared<Schema::VariableData>();
  v->set_dataType(dataType);
  return v;
}

TEST_F(UnscaledCopyTest, DividesLengthsAndCopiesTheRest) {
  auto source = std::make_shared<SharedProperty>();
  source->set_strokeWeight(4);
  source->set_cornerRadius(0);
  source->set(5, 1234);  // a name id
  source->set_size(vec(10, 20));
  const entity::ProKeyBitSet excluded{11};
  for (float factor : {0.0f, 1e-7f, 1.0f, 1.0000005f}) {
    auto destination = std::make_shared<SharedProperty>();
    entity::copyUnscaledProperties(source, destination, factor, excluded, nullptr);
    EXPECT_EQ(*destination->strokeWeight(), 4.0f) << factor;
    EXPECT_FALSE(destination->has(11, false));
  }
  auto destination = std::make_shared<SharedProperty>();
  entity::copyUnscaledProperties(source, destination, 2, excluded, nullptr);
  EXPECT_EQ(*destination->strokeWeight(), 2.0f);
  EXPECT_EQ(*destination->cornerRadius(), 0.0f);
  EXPECT_EQ(destination->get(5), 1234u);
  EXPECT_FALSE(destination->has(11, false));
  auto all = std::make_shared<SharedProperty>();
  entity::copyUnscaledProperties(source, all, 2, {}, nullptr);
  EXPECT_EQ(all->size()->y(), 10.0f);
}

TEST_F(UnscaledCopyTest, EffectsMatchedAgainstTheReference) {
  auto reference = shadow(1, 2, 4);
  auto referenceSet = std::make_shared<SharedProperty>();
  referenceSet->set_effects({reference});
  auto source = std::make_shared<SharedProperty>();
  source->set_effects({shadow(2, 4, 8)});
  auto destination = std::make_shared<SharedProperty>();
  entity::copyUnscaledProperties(source, destination, 2, {}, referenceSet);
  EXPECT_EQ(destination->get(24), referenceSet->get(24));  // the very same pooled list

  // Radius changed by the user: offsets still come from the reference, the radius is divided.
  auto r = entity::unscaleEffectFromReference(shadow(2, 4, 10), reference, 2);
  EXPECT_EQ(r->offset()->x(), 1.0f);
  EXPECT_EQ(r->offset()->y(), 2.0f);
  EXPECT_EQ(*r->radius(), 5.0f);
  EXPECT_FALSE(entity::isScaledEffect(shadow(2, 4, 10), reference, 2));
}

TEST_F(UnscaledCopyTest, MatchingCases) {
  auto a1 = shadow(1, 1, 1), b1 = shadow(3, 3, 3, 0);
  auto a = entity::scaleEffect(a1, 3, 0), b = entity::scaleEffect(b1, 3, 0);
  auto noHint = entity::matchAndUnscaleEffects({a, b}, {b1, a1}, 3, nullptr);
  ASSERT_EQ(noHint.size(), 2u);
  EXPECT_EQ(noHint[0], a1);
  EXPECT_EQ(noHint[1], b1);

  // Two equal references both match: no candidate; same lengths, so unscaled against its own slot.
  auto twin1 = shadow(1, 1, 1), twin2 = shadow(1, 1, 1);
  auto matched =
      entity::matchAndUnscaleEffects({entity::scaleEffect(twin1, 2, 0), nullptr}, {twin1, twin2}, 2, nullptr);
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_NE(matched[0], twin1);
  EXPECT_TRUE(entity::effectsEqual(matched[0], twin1));

  // A hint pairs X with R2 only and divides Y; a hint of the wrong size is ignored.
  auto r1 = shadow(1, 1, 1), r2 = shadow(5, 5, 5);
  auto x = entity::scaleEffect(r1, 2, 0), y = entity::scaleEffect(r2, 2, 0);
  entity::ScaleMatchHint hint{{2, 0}, 2};
  auto hinted = entity::matchAndUnscaleEffects({x, y}, {r1, r2}, 2, &hint);
  EXPECT_NE(hinted[0], r1);
  EXPECT_NE(hinted[1], r2);
  EXPECT_EQ(*hinted[1]->radius(), 5.0f);
  entity::ScaleMatchHint wrong{{1, 2, 0}, 2};
  auto unhinted = entity::matchAndUnscaleEffects({x, y}, {r1, r2}, 2, &wrong);
  EXPECT_EQ(unhinted[0], r1);
  EXPECT_EQ(unhinted[1], r2);

  // Null current elements are left out but still counted by the hint.
  entity::ScaleMatchHint withNull{{0, 1}, 1};
  auto skipping = entity::matchAndUnscaleEffects({nullptr, x}, {r1}, 2, &withNull);
  ASSERT_EQ(skipping.size(), 1u);
  EXPECT_EQ(skipping[0], r1);

  // The same variable on the radius matches whatever the radii; a motion binding does not.
  auto boundRef = shadow(1, 1, 4);
  boundRef->set_radiusVariable(binding(1));
  auto boundCur = shadow(2, 2, 30);
  boundCur->set_radiusVariable(binding(1));
  EXPECT_TRUE(entity::isScaledEffect(boundCur, boundRef, 2));
  boundRef->set_radiusVariable(binding(20));
  boundCur->set_radiusVariable(binding(20));
  EXPECT_FALSE(entity::isScaledEffect(boundCur, boundRef, 2));

  auto seeded = shadow(1, 1, 1);
  seeded->set_seed(4);
  EXPECT_FALSE(entity::isScaledEffect(entity::scaleEffect(r1, 2, 0), seeded, 2));
  EXPECT_FALSE(entity::isScaledEffect(shadow(2, 2, 2, 0), r1, 2));  // other type
}

TEST_F(UnscaledCopyTest, HintGuardsNestPerThread) {
  EXPECT_EQ(entity::currentScaleMatchHint(24), nullptr);
  {
    entity::ScopedScaleMatchHint outer(24, {1}, 1);
    {
      entity::ScopedScaleMatchHint inner(24, {2, 0}, 2);
      EXPECT_EQ(entity::currentScaleMatchHint(24)->referenceCount, 2u);
      std::thread([] { EXPECT_EQ(entity::currentScaleMatchHint(24), nullptr); }).join();
    }
    ASSERT_NE(entity::currentScaleMatchHint(24), nullptr);
    EXPECT_EQ(entity::currentScaleMatchHint(24)->referenceIndices, std::vector<uint32_t>{1});
  }
  EXPECT_EQ(entity::currentScaleMatchHint(24), nullptr);
}

// For random property sets: scaling by f and copying back unscaled by f against the original as
// reference gives every effect back bit for bit and the other lengths within float tolerance.
TEST_F(UnscaledCopyTest, ScaleThenUnscaleRoundTrips) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> len(0.1f, 200.0f);
  const float factors[] = {1.5f, 0.25f, 3.0f, 0.7f};
  const entity::ProKeyBitSet& keys = entity::scalablePropertyKeys();
  for (int round = 0; round < 300; ++round) {
    const float f = factors[round % 4];
    auto original = std::make_shared<SharedProperty>();
    original->set_strokeWeight(len(rng));
    original->set_cornerRadius(len(rng));
    original->set_stackSpacing(len(rng));
    original->set_size(vec(len(rng), len(rng)));
    Effects effects;
    for (int i = 0, n = int(rng() % 4); i < n; ++i) {
      auto e = shadow(len(rng), len(rng), len(rng) / 4, rng() % 2);
      if (rng() % 3 == 0) e->set_radiusVariable(binding(1));
      effects.push_back(e);
    }
    if (rng() % 2) {
      auto blur = std::make_shared<Schema::Effect>();
      blur->set_type(Schema::EffectType(2));
      blur->set_radius(len(rng));
      effects.push_back(blur);
    }
    original->set_effects(effects);

    auto scaled = original->clone();
    entity::scaleProperties(scaled, f, keys, 0);
    auto reference = std::make_shared<SharedProperty>();
    reference->set(24, original->get(24));
    auto back = std::make_shared<SharedProperty>();
    entity::copyUnscaledProperties(scaled, back, f, {}, reference);

    ASSERT_EQ(back->get(24), original->get(24)) << "round " << round;
    for (uint32_t field : {15u, 26u, 59u}) {
      float a, b;
      uint32_t wa = original->get(field), wb = back->get(field);
      std::memcpy(&a, &wa, 4);
      std::memcpy(&b, &wb, 4);
      EXPECT_NEAR(b, a, std::abs(a) * 1e-5f) << field;
    }
    EXPECT_NEAR(back->size()->x(), original->size()->x(), original->size()->x() * 1e-5f);
  }
}

}  // namespace
