#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "entity/src/property/effect_properties.h"
#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"

namespace entity {

// Writes the unscaled value of its field, matching it against the reference's value.
using ScaleMatchHandler = void (*)(const std::shared_ptr<SharedProperty>& source,
                                   const std::shared_ptr<SharedProperty>& reference,
                                   const std::shared_ptr<SharedProperty>& destination, float factor);

// Copies the own fields of `source` that `excluded` does not name into `destination`, dividing the
// lengths by `factor`. Fields with a match handler that the reference holds itself are matched
// against it, so that values that went through a scale and back come out exact.
void copyUnscaledProperties(const std::shared_ptr<SharedProperty>& source,
                            const std::shared_ptr<SharedProperty>& destination, float factor,
                            const ProKeyBitSet& excluded, const std::shared_ptr<SharedProperty>& reference);

const std::unordered_map<uint32_t, ScaleMatchHandler>& getScaleMatchHandlers();
bool hasScaleMatchHandler(uint32_t field);

// The match handler of field 24: the source's effects unscaled against the reference's.
void unscaleEffectsWithReference(const std::shared_ptr<SharedProperty>& source,
                                 const std::shared_ptr<SharedProperty>& reference,
                                 const std::shared_ptr<SharedProperty>& destination, float factor);

// Which reference effect each current effect comes from: 1-based positions (0 for none), one per
// current element, valid for a reference list of `referenceCount` effects.
struct ScaleMatchHint {
  std::vector<uint32_t> referenceIndices;
  uint64_t referenceCount = 0;
};

// The current effects divided by `factor`; those that are a reference effect scaled come back as
// that reference effect itself.
std::vector<std::shared_ptr<Schema::Effect>> matchAndUnscaleEffects(
    const std::vector<std::shared_ptr<Schema::Effect>>& current,
    const std::vector<std::shared_ptr<Schema::Effect>>& reference, float factor, const ScaleMatchHint* hint);
// True when `current` is `reference` scaled by `factor`, ignoring properties both bind to the same
// variable.
bool isScaledEffect(const std::shared_ptr<Schema::Effect>& current,
                    const std::shared_ptr<Schema::Effect>& reference, float factor);
// `current` divided by `factor`, taking the reference's exact values where the current value is
// the reference value scaled or both bind the property to the same variable.
std::shared_ptr<Schema::Effect> unscaleEffectFromReference(const std::shared_ptr<Schema::Effect>& current,
                                                           const std::shared_ptr<Schema::Effect>& reference,
                                                           float factor);
bool haveSameEffectBinding(const Schema::Effect& a, const Schema::Effect& b,
                           const EffectBindingDescriptor& descriptor);

// The calling thread's hint of a field, or null.
const ScaleMatchHint* currentScaleMatchHint(uint32_t field);

// Installs a hint for a field on the calling thread for its lifetime; nests.
class ScopedScaleMatchHint {
 public:
  ScopedScaleMatchHint(int32_t field, std::vector<uint32_t> indices, uint64_t count);
  ~ScopedScaleMatchHint();
  ScopedScaleMatchHint(const ScopedScaleMatchHint&) = delete;
  ScopedScaleMatchHint& operator=(const ScopedScaleMatchHint&) = delete;

 private:
  int32_t field_;
  std::optional<ScaleMatchHint> previous_;
};

}  // namespace entity
