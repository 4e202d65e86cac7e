#include "entity/src/property/unscaled_copy.h"

#include <cmath>
#include <exception>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/scale_handlers.h"

namespace entity {
namespace {

constexpr uint32_t kEffectsField = 24;

using EffectList = std::vector<std::shared_ptr<Schema::Effect>>;

// No division happens for a factor of (nearly) 0 or 1.
bool copiesUnchanged(float factor) {
  return std::abs(factor) < 1e-6f || std::abs(factor - 1.0f) < 1e-6f;
}

struct FieldHash {
  size_t operator()(uint32_t field) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i) h = (h ^ ((field >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return size_t(h);
  }
};
using HintMap = std::unordered_map<uint32_t, ScaleMatchHint, FieldHash>;

HintMap& scaleMatchHints() {
  thread_local HintMap hints = [] {
    HintMap map(8);
    map.max_load_factor(1.0f);
    return map;
  }();
  return hints;
}

EffectList effectsOf(const std::shared_ptr<SharedProperty>& property, const EntityPools* pools) {
  uint32_t id;
  if (!pools || !property || !property->getInto(kEffectsField, id)) return {};
  std::any value = pools->resolveAny(kEffectsField, id);
  if (auto* list = std::any_cast<EffectList>(&value)) return std::move(*list);
  return {};
}

bool sameFloat(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameTypes(const Schema::Effect* a, const Schema::Effect* b) {
  return a && b && a->type() && b->type() && *a->type() == *b->type();
}

}  // namespace

const std::unordered_map<uint32_t, ScaleMatchHandler>& getScaleMatchHandlers() {
  static const std::unordered_map<uint32_t, ScaleMatchHandler> handlers{
      {kEffectsField, unscaleEffectsWithReference}};
  return handlers;
}

bool hasScaleMatchHandler(uint32_t field) {
  return getScaleMatchHandlers().count(field) != 0;
}

void copyUnscaledProperties(const std::shared_ptr<SharedProperty>& source,
                            const std::shared_ptr<SharedProperty>& destination, float factor,
                            const ProKeyBitSet& excluded, const std::shared_ptr<SharedProperty>& reference) {
  if (!source || !destination) return;
  const ProKeyBitSet fields = source->keys(false);
  if (copiesUnchanged(factor)) {
    fields.forEach([&](uint32_t field) {
      if (!excluded.test(field)) destination->set(field, source->get(field));
    });
    return;
  }
  const float inverse = 1.0f / factor;
  const bool pools = globalEntityPools() != nullptr;
  const ProKeyBitSet& scalable = scalablePropertyKeys();
  const auto& matchers = getScaleMatchHandlers();
  fields.forEach([&](uint32_t field) {
    if (excluded.test(field)) return;
    if (reference && reference->has(field, false)) {
      auto it = matchers.find(field);
      if (it != matchers.end()) {
        it->second(source, reference, destination, factor);
        return;
      }
    }
    const uint32_t stored = source->get(field);
    const bool divide = pools && scalable.test(field);
    destination->set(field, divide ? scaleStoredValue(field, stored, inverse, 0) : stored);
  });
}

void unscaleEffectsWithReference(const std::shared_ptr<SharedProperty>& source,
                                 const std::shared_ptr<SharedProperty>& reference,
                                 const std::shared_ptr<SharedProperty>& destination, float factor) {
  if (!destination) return;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  EffectList current = effectsOf(source, pools.get());
  EffectList referenceList = effectsOf(reference, pools.get());
  EffectList result =
      matchAndUnscaleEffects(current, referenceList, factor, currentScaleMatchHint(kEffectsField));
  emit_normalized_effects(*destination, result);
}

std::vector<std::shared_ptr<Schema::Effect>> matchAndUnscaleEffects(const EffectList& current,
                                                                    const EffectList& reference, float factor,
                                                                    const ScaleMatchHint* hint) {
  EffectList out;
  out.reserve(current.size());
  if (copiesUnchanged(factor)) {
    for (const auto& effect : current) {
      if (effect) out.push_back(effect);
    }
    return out;
  }
  const float inverse = 1.0f / factor;
  if (hint && hint->referenceIndices.size() == current.size() && hint->referenceCount == reference.size()) {
    for (size_t i = 0; i < current.size(); ++i) {
      if (!current[i]) continue;
      const uint32_t c = hint->referenceIndices[i];
      if (c == 0 || c > reference.size()) {
        out.push_back(scaleEffect(current[i], inverse, 0));
        continue;
      }
      const auto& r = reference[c - 1];
      out.push_back(
          isScaledEffect(current[i], r, factor) ? r : unscaleEffectFromReference(current[i], r, factor));
    }
    return out;
  }
  constexpr size_t kNone = size_t(-1);
  std::vector<size_t> candidate(current.size(), kNone);
  for (size_t i = 0; i < current.size(); ++i) {
    if (!current[i]) continue;
    size_t found = kNone;
    for (size_t j = 0; j < reference.size(); ++j) {
      if (!isScaledEffect(current[i], reference[j], factor)) continue;
      if (found != kNone) {
        found = kNone;
        break;
      }
      found = j;
    }
    candidate[i] = found;
  }
  std::vector<bool> taken(reference.size(), false);
  std::vector<size_t> matched(current.size(), kNone);
  for (size_t i = 0; i < current.size(); ++i) {
    const size_t j = candidate[i];
    if (j != kNone && !taken[j]) {
      matched[i] = j;
      taken[j] = true;
    }
  }
  const bool sameLength = current.size() == reference.size();
  for (size_t i = 0; i < current.size(); ++i) {
    if (!current[i]) continue;
    if (matched[i] != kNone) {
      out.push_back(reference[matched[i]]);
    } else if (sameLength && !taken[i]) {
      out.push_back(unscaleEffectFromReference(current[i], reference[i], factor));
    } else {
      out.push_back(scaleEffect(current[i], inverse, 0));
    }
  }
  return out;
}

bool haveSameEffectBinding(const Schema::Effect& a, const Schema::Effect& b,
                           const EffectBindingDescriptor& descriptor) {
  BoundValue bound = descriptor.getBinding(a);
  if (!bound || motion::is_motion_binding(bound)) return false;
  return bindingsEqual(bound, descriptor.getBinding(b));
}

bool isScaledEffect(const std::shared_ptr<Schema::Effect>& current,
                    const std::shared_ptr<Schema::Effect>& reference, float factor) {
  if (!sameTypes(current.get(), reference.get())) return false;
  const uint32_t* seedA = current->seed();
  const uint32_t* seedB = reference->seed();
  if (bool(seedA) != bool(seedB) || (seedA && *seedA != *seedB)) return false;
  for (const EffectBindingDescriptor& d : effectBindingDescriptors) {
    if (!bindingsEqual(d.getBinding(*current), d.getBinding(*reference))) return false;
  }
  std::shared_ptr<Schema::Effect> a = cloneEffect(*unscaleEffectFromReference(current, reference, factor));
  std::shared_ptr<Schema::Effect> b = cloneEffect(*reference);
  const uint32_t type = uint32_t(*reference->type());
  for (const EffectBindingDescriptor& d : effectBindingDescriptors) {
    if (!coversEffectType(d.typeMask, type) || !haveSameEffectBinding(*current, *reference, d)) continue;
    if (d.setFloat) {
      d.setFloat(*a, 0.0f);
      d.setFloat(*b, 0.0f);
    }
    if (d.setShared) {
      d.setShared(*a, nullptr);
      d.setShared(*b, nullptr);
    }
  }
  return effectsEqual(a, b);
}

std::shared_ptr<Schema::Effect> unscaleEffectFromReference(const std::shared_ptr<Schema::Effect>& current,
                                                           const std::shared_ptr<Schema::Effect>& reference,
                                                           float factor) {
  std::shared_ptr<Schema::Effect> unscaled = scaleEffect(current, 1.0f / factor, 0);
  if (!sameTypes(current.get(), reference.get()) || !unscaled) return unscaled;
  std::shared_ptr<Schema::Effect> forward = scaleEffect(reference, factor, 0);
  const uint32_t type = uint32_t(*current->type());
  std::shared_ptr<Schema::Effect> written;
  for (const EffectFloatProperty& row : effectFloatProperties) {
    if (!row.scalable || !coversEffectType(row.typeMask, type)) continue;
    std::optional<float> vC = row.get(*current);
    std::optional<float> vR = row.get(*reference);
    std::optional<float> vS = row.get(*forward);
    if (!vC || !vR || !vS || !row.get(*unscaled)) continue;
    const bool keepReference =
        sameFloat(*vS, *vC) || (row.binding && haveSameEffectBinding(*current, *reference, *row.binding));
    if (!keepReference) continue;
    if (!written) written = cloneEffect(*unscaled);
    row.set(*written, *vR);
  }
  return written ? written : unscaled;
}

const ScaleMatchHint* currentScaleMatchHint(uint32_t field) {
  HintMap& hints = scaleMatchHints();
  auto it = hints.find(field);
  return it != hints.end() ? &it->second : nullptr;
}

ScopedScaleMatchHint::ScopedScaleMatchHint(int32_t field, std::vector<uint32_t> indices, uint64_t count)
    : field_(field) {
  HintMap& hints = scaleMatchHints();
  auto it = hints.find(uint32_t(field));
  if (it != hints.end()) previous_ = it->second;
  hints[uint32_t(field)] = ScaleMatchHint{std::move(indices), count};
}

ScopedScaleMatchHint::~ScopedScaleMatchHint() {
  try {
    HintMap& hints = scaleMatchHints();
    if (previous_) {
      hints[uint32_t(field_)] = std::move(*previous_);
    } else {
      hints.erase(uint32_t(field_));
    }
  } catch (...) {
    std::terminate();
  }
}

}  // namespace entity
