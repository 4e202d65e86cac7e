#include "entity/src/property/effect_queries.h"

#include <algorithm>
#include <cmath>

namespace entity {

bool isEffectVisible(const Schema::Effect& effect) {
  return effect.visible() == nullptr || *effect.visible();
}

bool isVisibleEffectOfType(const Schema::Effect& effect, uint32_t type) {
  if (effect.type() == nullptr || static_cast<uint32_t>(*effect.type()) != type) return false;
  return isEffectVisible(effect);
}

std::optional<uint32_t> suppressedExclusiveEffectType(
    const std::vector<std::shared_ptr<Schema::Effect>>& effects) {
  for (const auto& effect : effects) {
    if (effect == nullptr || !isEffectVisible(*effect) || effect->type() == nullptr) continue;
    const uint32_t type = static_cast<uint32_t>(*effect->type());
    if (type == kGlassEffect) return kBackgroundBlurEffect;
    if (type == kBackgroundBlurEffect) return kGlassEffect;
  }
  return std::nullopt;
}

float toPercent(float fraction) {
  if (!std::isfinite(fraction)) return 0;
  return std::clamp(fraction, 0.0f, 1.0f) * 100;
}

}  // namespace entity
