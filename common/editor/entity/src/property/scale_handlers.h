#pragma once

#include <any>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace entity {

class BaseNodeMixin;
class EntityPools;

// What a scale handler applies: the (absolute) factor and, for effects, whether bound properties
// whose value changes lose their binding (mode 1).
struct ScaleContext {
  float factor = 1.0f;
  int32_t mode = 0;
};

// Turns the stored word of its field into the stored word of the scaled value and writes it into
// the destination under its own field; writes nothing when there is nothing to scale.
using ScalePropertyHandler = std::function<void(const std::shared_ptr<SharedProperty>& destination,
                                                uint32_t stored, const ScaleContext&)>;
using ScalePropertyHandlers = std::unordered_map<uint32_t, ScalePropertyHandler>;

// The 30 fields whose values are lengths.
const ProKeyBitSet& scalablePropertyKeys();
// One handler per field of scalablePropertyKeys(); built on first use.
const ScalePropertyHandlers& getScalePropertyHandlers();

// True when `factor` counts as no scaling.
inline bool isUnitScale(float factor) {
  return std::abs(factor - 1.0f) < 1e-6f;
}

// Scales the own fields of `properties` that `keys` names and that are lengths, in place.
void scaleProperties(const std::shared_ptr<SharedProperty>& properties, float factor,
                     const ProKeyBitSet& keys, int32_t mode);
// The node's own scale factor times those of all its ancestors (1 for a null node).
float getAccumulatedScale(const std::shared_ptr<const BaseNodeMixin>& node);
// One value of a field scaled by the field's handler; a copy of the value when the field does not
// scale or the handler has nothing to scale.
std::any scaleValue(uint32_t field, const std::any& value, float factor, int32_t mode);
// The stored word of a scalable field scaled through the published pools; `stored` itself when
// the field's handler writes nothing.
uint32_t scaleStoredValue(uint32_t field, uint32_t stored, float factor, int32_t mode);

std::shared_ptr<Schema::Effect> cloneEffect(const Schema::Effect& effect);
// Multiplies the length properties of the effect (then clamps those with a range); the effect
// itself when the factor is 1 or the effect has no type. Mode 1 unbinds properties that changed,
// unless their binding is an animation's.
std::shared_ptr<Schema::Effect> scaleEffect(const std::shared_ptr<Schema::Effect>& effect, float factor,
                                            int32_t mode);
// The scaled effects in order, without the null elements.
std::vector<std::shared_ptr<Schema::Effect>> scaleEffects(
    const std::vector<std::shared_ptr<Schema::Effect>>& effects, float factor, int32_t mode);
inline std::vector<std::shared_ptr<Schema::Effect>> scaleEffectsUnbinding(
    const std::vector<std::shared_ptr<Schema::Effect>>& effects, float factor) {
  return scaleEffects(effects, factor, 1);
}
// A pixel number scaled; null for a null number or a unit other than pixels.
std::shared_ptr<Schema::Number> scalePixelNumber(const std::shared_ptr<const Schema::Number>& number,
                                                 float factor);
// Each finite non-zero component multiplied; null for a null input.
std::shared_ptr<Schema::OptionalVector> scaleOptionalVector(
    const std::shared_ptr<const Schema::OptionalVector>& value, float factor);
// Copies of the paths with their command coordinates scaled; null paths are dropped.
std::vector<std::shared_ptr<Schema::Path>> scalePaths(const std::vector<std::shared_ptr<Schema::Path>>& paths,
                                                      float factor);

using SharedBytes = std::shared_ptr<std::vector<uint8_t>>;
// Path command bytes (an opcode, then little-endian floats: two for 1 and 2, four for 3, six for
// 4, none for others) with every coordinate multiplied. Null stays null; empty bytes and a factor
// of 1 give the input itself. A last command whose operands do not fit is copied unchanged.
SharedBytes scalePathCommands(const SharedBytes& bytes, float factor);
// The process-wide shared copy of equal bytes; the first buffer seen with given contents is kept.
SharedBytes internSharedBytes(const SharedBytes& bytes);

}  // namespace entity
