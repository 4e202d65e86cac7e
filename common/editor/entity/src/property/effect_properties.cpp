#include "entity/src/property/effect_properties.h"

#include <cmath>
#include <cstring>

#include "entity/src/pools/entity_pools.h"

namespace entity {
namespace {

constexpr uint32_t kEffectsField = 24;

constexpr uint32_t kShadows = 0x3;       // inner and drop shadow
constexpr uint32_t kShadowsBlurs = 0xF;  // the shadows and both blurs
constexpr uint32_t kNoise = 1u << 7;
constexpr uint32_t kGlass = 1u << 8;

std::optional<float> optionalOf(const float* value) {
  return value ? std::optional<float>(*value) : std::nullopt;
}

// Accessors of one float member.
#define TOVRA_EFFECT_FLOAT(member)                             \
  std::optional<float> get_##member(const Schema::Effect& e) { \
    return optionalOf(e.member());                             \
  }                                                            \
  void set_##member##_value(Schema::Effect& e, float v) {      \
    e.set_##member(v);                                         \
  }
TOVRA_EFFECT_FLOAT(radius)
TOVRA_EFFECT_FLOAT(spread)
TOVRA_EFFECT_FLOAT(refractionRadius)
TOVRA_EFFECT_FLOAT(specularAngle)
TOVRA_EFFECT_FLOAT(specularIntensity)
TOVRA_EFFECT_FLOAT(chromaticAberration)
TOVRA_EFFECT_FLOAT(reflectionDistance)
TOVRA_EFFECT_FLOAT(refractionIntensity)
TOVRA_EFFECT_FLOAT(density)
TOVRA_EFFECT_FLOAT(opacity)
#undef TOVRA_EFFECT_FLOAT

// Accessors of one component of a vector member; writing makes a new vector.
#define TOVRA_EFFECT_VECTOR(member, axis, other)                        \
  std::optional<float> get_##member##_##axis(const Schema::Effect& e) { \
    auto v = e.member();                                                \
    return v ? std::optional<float>(v->axis()) : std::nullopt;          \
  }                                                                     \
  void set_##member##_##axis(Schema::Effect& e, float value) {          \
    auto old = e.member();                                              \
    auto v = std::make_shared<Schema::Vector>();                        \
    v->set_##other(old ? old->other() : 0.0f);                          \
    v->set_##axis(value);                                               \
    e.set_##member(std::move(v));                                       \
  }
TOVRA_EFFECT_VECTOR(offset, x, y)
TOVRA_EFFECT_VECTOR(offset, y, x)
TOVRA_EFFECT_VECTOR(noiseSize, x, y)
TOVRA_EFFECT_VECTOR(noiseSize, y, x)
#undef TOVRA_EFFECT_VECTOR

// Binding accessors of one variable member.
#define TOVRA_EFFECT_BINDING(name, member)                  \
  BoundValue getBinding_##name(const Schema::Effect& e) {   \
    return e.member();                                      \
  }                                                         \
  void setBinding_##name(Schema::Effect& e, BoundValue v) { \
    e.set_##member(std::move(v));                           \
  }
TOVRA_EFFECT_BINDING(offsetX, offsetXVariable)
TOVRA_EFFECT_BINDING(offsetY, offsetYVariable)
TOVRA_EFFECT_BINDING(color, colorVariable)
TOVRA_EFFECT_BINDING(radius, radiusVariable)
TOVRA_EFFECT_BINDING(spread, spreadVariable)
TOVRA_EFFECT_BINDING(refractionRadius, refractionRadiusVariable)
TOVRA_EFFECT_BINDING(specularAngle, specularAngleVariable)
TOVRA_EFFECT_BINDING(specularIntensity, specularIntensityVariable)
TOVRA_EFFECT_BINDING(chromaticAberration, chromaticAberrationVariable)
TOVRA_EFFECT_BINDING(reflectionDistance, reflectionDistanceVariable)
TOVRA_EFFECT_BINDING(refractionIntensity, refractionIntensityVariable)
TOVRA_EFFECT_BINDING(noiseSizeX, noiseSizeXVariable)
TOVRA_EFFECT_BINDING(noiseSizeY, noiseSizeYVariable)
TOVRA_EFFECT_BINDING(density, densityVariable)
TOVRA_EFFECT_BINDING(opacity, opacityVariable)
TOVRA_EFFECT_BINDING(secondaryColor, secondaryColorVariable)
#undef TOVRA_EFFECT_BINDING

void setColor(Schema::Effect& e, std::shared_ptr<Schema::Color> v) {
  e.set_color(std::move(v));
}
void setSecondaryColor(Schema::Effect& e, std::shared_ptr<Schema::Color> v) {
  e.set_secondaryColor(std::move(v));
}

template <int kLow, int kHigh>
std::optional<float> clampTo(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (v < float(kLow)) return float(kLow);
  if (v > float(kHigh)) return float(kHigh);
  return v;
}

}  // namespace

const EffectBindingDescriptor effectBindingDescriptors[16] = {
    {getBinding_offsetX, setBinding_offsetX, set_offset_x, nullptr, kShadows},
    {getBinding_offsetY, setBinding_offsetY, set_offset_y, nullptr, kShadows},
    {getBinding_color, setBinding_color, nullptr, setColor, kShadows | kNoise},
    {getBinding_radius, setBinding_radius, set_radius_value, nullptr, kShadowsBlurs | kGlass},
    {getBinding_spread, setBinding_spread, set_spread_value, nullptr, kShadows},
    {getBinding_refractionRadius, setBinding_refractionRadius, set_refractionRadius_value, nullptr, kGlass},
    {getBinding_specularAngle, setBinding_specularAngle, set_specularAngle_value, nullptr, kGlass},
    {getBinding_specularIntensity, setBinding_specularIntensity, set_specularIntensity_value, nullptr,
     kGlass},
    {getBinding_chromaticAberration, setBinding_chromaticAberration, set_chromaticAberration_value, nullptr,
     kGlass},
    {getBinding_reflectionDistance, setBinding_reflectionDistance, set_reflectionDistance_value, nullptr,
     kGlass},
    {getBinding_refractionIntensity, setBinding_refractionIntensity, set_refractionIntensity_value, nullptr,
     kGlass},
    {getBinding_noiseSizeX, setBinding_noiseSizeX, set_noiseSize_x, nullptr, kNoise},
    {getBinding_noiseSizeY, setBinding_noiseSizeY, set_noiseSize_y, nullptr, kNoise},
    {getBinding_density, setBinding_density, set_density_value, nullptr, kNoise},
    {getBinding_opacity, setBinding_opacity, set_opacity_value, nullptr, kNoise},
    {getBinding_secondaryColor, setBinding_secondaryColor, nullptr, setSecondaryColor, kNoise},
};

const EffectFloatProperty effectFloatProperties[14] = {
    {get_offset_x, set_offset_x, kShadows, 1, nullptr, &effectBindingDescriptors[0]},
    {get_offset_y, set_offset_y, kShadows, 1, nullptr, &effectBindingDescriptors[1]},
    {get_radius, set_radius_value, kShadowsBlurs, 1, nullptr, &effectBindingDescriptors[3]},
    {get_spread, set_spread_value, kShadows, 1, nullptr, &effectBindingDescriptors[4]},
    {get_radius, set_radius_value, kGlass, 1, clampTo<0, 100>, &effectBindingDescriptors[3]},
    {get_refractionRadius, set_refractionRadius_value, kGlass, 1, clampTo<1, 100>,
     &effectBindingDescriptors[5]},
    {get_noiseSize_x, set_noiseSize_x, kNoise, 1, clampTo<0, 100>, &effectBindingDescriptors[11]},
    {get_noiseSize_y, set_noiseSize_y, kNoise, 1, clampTo<0, 100>, &effectBindingDescriptors[12]},
    {get_specularIntensity, set_specularIntensity_value, kGlass, 0, clampTo<0, 1>,
     &effectBindingDescriptors[7]},
    {get_refractionIntensity, set_refractionIntensity_value, kGlass, 0, clampTo<0, 1>,
     &effectBindingDescriptors[10]},
    {get_chromaticAberration, set_chromaticAberration_value, kGlass, 0, clampTo<0, 1>,
     &effectBindingDescriptors[8]},
    {get_reflectionDistance, set_reflectionDistance_value, kGlass, 0, clampTo<0, 1>,
     &effectBindingDescriptors[9]},
    {get_density, set_density_value, kNoise, 0, clampTo<0, 1>, &effectBindingDescriptors[13]},
    {get_opacity, set_opacity_value, kNoise, 0, clampTo<0, 1>, &effectBindingDescriptors[14]},
};

bool effectsEqual(const std::shared_ptr<const Schema::Effect>& a,
                  const std::shared_ptr<const Schema::Effect>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->poolEquals(*b);
}

bool bindingsEqual(const std::shared_ptr<const Schema::VariableData>& a,
                   const std::shared_ptr<const Schema::VariableData>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->poolEquals(*b);
}

void emit_normalized_effects(PropertyMap& destination,
                             const std::vector<std::shared_ptr<Schema::Effect>>& effects) {
  std::vector<std::shared_ptr<Schema::Effect>> out;
  out.reserve(effects.size());
  for (const auto& effect : effects) {
    std::shared_ptr<Schema::Effect> copy;
    if (effect && effect->type()) {
      const uint32_t type = uint32_t(*effect->type());
      for (const EffectFloatProperty& row : effectFloatProperties) {
        if (!row.adjust || !coversEffectType(row.typeMask, type)) continue;
        std::optional<float> value = row.get(copy ? *copy : *effect);
        if (!value) continue;
        std::optional<float> adjusted = row.adjust(*value);
        if (!adjusted || std::memcmp(&*adjusted, &*value, sizeof(float)) == 0) continue;
        if (!copy) copy = std::make_shared<Schema::Effect>(*effect);
        row.set(*copy, *adjusted);
      }
    }
    out.push_back(copy ? copy : effect);
  }
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  destination.set(kEffectsField, pools ? pools->internAny(kEffectsField, out) : kNoId);
}

}  // namespace entity

namespace motion {

bool is_motion_binding(const std::shared_ptr<const Schema::VariableData>& value) {
  if (!value || !value->dataType()) return false;
  const uint32_t type = *value->dataType();
  if (type >= 20 && type <= 23) return true;
  if (type != 5) return false;
  auto any = value->value();
  auto expression = any ? any->expression() : nullptr;
  return expression && expression->function() && *expression->function() == 19;
}

}  // namespace motion
