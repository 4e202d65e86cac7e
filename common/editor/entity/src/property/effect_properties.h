#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace entity {

using BoundValue = std::shared_ptr<Schema::VariableData>;

// How one bindable property of an effect is bound to a variable and written.
struct EffectBindingDescriptor {
  BoundValue (*getBinding)(const Schema::Effect& effect);
  // An empty value unbinds.
  void (*setBinding)(Schema::Effect& effect, BoundValue value);
  // One of these two writes the property itself; the other is null.
  void (*setFloat)(Schema::Effect& effect, float value);
  void (*setShared)(Schema::Effect& effect, std::shared_ptr<Schema::Color> value);
  uint32_t typeMask;  // bit t: the property exists on effects of type t
};

// One float property of an effect.
struct EffectFloatProperty {
  std::optional<float> (*get)(const Schema::Effect& effect);
  void (*set)(Schema::Effect& effect, float value);
  uint32_t typeMask;
  uint8_t scalable;  // 1: a length that follows the node's scale
  // A clamp; nothing for a non-finite input. Null when the property has no range.
  std::optional<float> (*adjust)(float value);
  const EffectBindingDescriptor* binding;
};

// The 16 bindable effect properties, in a fixed order: offset x, offset y, color, radius, spread,
// refractionRadius, specularAngle, specularIntensity, chromaticAberration, reflectionDistance,
// refractionIntensity, noiseSize x, noiseSize y, density, opacity, secondaryColor.
extern const EffectBindingDescriptor effectBindingDescriptors[16];
// The 14 float properties: rows 0 to 7 are lengths (scalable), rows 8 to 13 are clamped to [0, 1].
extern const EffectFloatProperty effectFloatProperties[14];

// True when the property table row or descriptor covers effects of `type`.
inline bool coversEffectType(uint32_t typeMask, uint32_t type) {
  return type < 32 && (typeMask >> type) & 1u;
}

// Value equality of two effects (two nulls are equal).
bool effectsEqual(const std::shared_ptr<const Schema::Effect>& a,
                  const std::shared_ptr<const Schema::Effect>& b);
// Value equality of two variable bindings (two empty values are equal).
bool bindingsEqual(const std::shared_ptr<const Schema::VariableData>& a,
                   const std::shared_ptr<const Schema::VariableData>& b);

// Runs every typed effect through the clamps of its properties (a clamped copy replaces an effect
// whose value lies outside its range), interns the list for field 24 and writes its id into
// field 24 of `destination` (0xFFFFFFFF without published pools).
void emit_normalized_effects(PropertyMap& destination,
                             const std::vector<std::shared_ptr<Schema::Effect>>& effects);

}  // namespace entity

namespace motion {

// True when the bound value drives the property from an animation: a data type of 20 to 23, or an
// alias (data type 5) whose expression is the keyframe function (19).
bool is_motion_binding(const std::shared_ptr<const Schema::VariableData>& value);

}  // namespace motion
