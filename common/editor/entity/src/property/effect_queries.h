#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "schema_gen/schema.h"

namespace entity {

// Effect types the background queries tell apart: the two exclude each other on one node.
constexpr uint32_t kBackgroundBlurEffect = 3;
constexpr uint32_t kGlassEffect = 8;

// The effect's visible flag; true when it is absent.
bool isEffectVisible(const Schema::Effect& effect);
// A visible effect of the given type (false without a type).
bool isVisibleEffectOfType(const Schema::Effect& effect, uint32_t type);
// Of background blur and glass, the type the first visible one of them suppresses: 3 when glass
// comes first, 8 when background blur does; nothing when neither is visible.
std::optional<uint32_t> suppressedExclusiveEffectType(
    const std::vector<std::shared_ptr<Schema::Effect>>& effects);
// A fraction as a percentage, clamped to 0..100; 0 for a value that is not finite.
float toPercent(float fraction);

}  // namespace entity
