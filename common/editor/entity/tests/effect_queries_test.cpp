#include "entity/src/property/effect_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace entity {
namespace {

// An effect of the type (negative: none) with the visible flag (absent when not given).
std::shared_ptr<Schema::Effect> Effect(int type, std::optional<bool> visible = std::nullopt) {
  auto effect = std::make_shared<Schema::Effect>();
  if (type >= 0) effect->set_type(Schema::EffectType(type));
  if (visible.has_value()) effect->set_visible(*visible);
  return effect;
}

TEST(EffectQueriesTest, Visibility) {
  EXPECT_TRUE(isEffectVisible(*Effect(1)));
  EXPECT_TRUE(isEffectVisible(*Effect(1, true)));
  EXPECT_FALSE(isEffectVisible(*Effect(1, false)));
  EXPECT_TRUE(isVisibleEffectOfType(*Effect(3), 3));
  EXPECT_FALSE(isVisibleEffectOfType(*Effect(3, false), 3));
  EXPECT_FALSE(isVisibleEffectOfType(*Effect(8), 3));
  EXPECT_FALSE(isVisibleEffectOfType(*Effect(-1), 0));
}

TEST(EffectQueriesTest, ExclusiveBackgroundEffects) {
  using Effects = std::vector<std::shared_ptr<Schema::Effect>>;
  struct Row {
    const char* name;
    Effects effects;
    std::optional<uint32_t> suppressed;
  } rows[] = {
      {"none", {}, std::nullopt},
      {"glass first", {Effect(1), Effect(8), Effect(3)}, 3u},
      {"blur first", {nullptr, Effect(3), Effect(8)}, 8u},
      {"hidden glass, visible blur", {Effect(8, false), Effect(3)}, 8u},
      {"both hidden", {Effect(8, false), Effect(3, false)}, std::nullopt},
      {"other effects only", {Effect(0), Effect(1), Effect(-1)}, std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(suppressedExclusiveEffectType(row.effects), row.suppressed) << row.name;
}

TEST(EffectQueriesTest, ToPercent) {
  const float inf = std::numeric_limits<float>::infinity();
  const float rows[][2] = {{0.25f, 25}, {1.5f, 100}, {-0.2f, 0}, {inf, 0}, {-inf, 0}, {std::nanf(""), 0}};
  for (const auto& row : rows) EXPECT_FLOAT_EQ(toPercent(row[0]), row[1]) << row[0];
}

}  // namespace
}  // namespace entity
