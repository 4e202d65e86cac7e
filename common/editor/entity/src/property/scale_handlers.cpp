#include "entity/src/property/scale_handlers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "entity/src/nodes/base_node.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/effect_properties.h"
#include "entity/src/utils/property.h"

namespace entity {
namespace {

constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kEffectsField = 24;
constexpr uint32_t kCornerRadiusField = 26;
constexpr uint32_t kVectorDataField = 31;
constexpr uint32_t kTextDataField = 42;
constexpr uint32_t kFontSizeField = 45;
constexpr uint32_t kLetterSpacingField = 46;
constexpr uint32_t kLineHeightField = 47;
constexpr uint32_t kDashField = 89;
constexpr uint32_t kStrokeGeometryField = 90;
constexpr uint32_t kFillGeometryField = 134;
constexpr uint32_t kDerivedTextField = 165;
constexpr uint32_t kMinSizeField = 236;
constexpr uint32_t kMaxSizeField = 237;
constexpr uint32_t kPixelUnits = 1;

float floatOf(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
uint32_t bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Finite non-zero values are multiplied; zero, infinities and NaN keep their bits.
float scaleLength(float v, float factor) {
  return std::isfinite(v) && v != 0.0f ? v * factor : v;
}

bool sameFloat(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

std::shared_ptr<Schema::Vector> scaledVector(const Schema::Vector& v, float factor) {
  auto out = std::make_shared<Schema::Vector>();
  out->set_x(v.x() * factor);
  out->set_y(v.y() * factor);
  return out;
}

// The pooled value of a stored word, through the field's restore handler.
template <class T>
std::shared_ptr<const T> resolveStored(const EntityPools& pools, uint32_t field, uint32_t stored) {
  std::any value = pools.resolveAny(field, stored);
  if (auto* p = std::any_cast<std::shared_ptr<const T>>(&value)) return *p;
  if (auto* p = std::any_cast<std::shared_ptr<T>>(&value)) return *p;
  return nullptr;
}
template <class T>
std::vector<std::shared_ptr<T>> resolveStoredList(const EntityPools& pools, uint32_t field, uint32_t stored) {
  std::any value = pools.resolveAny(field, stored);
  if (auto* p = std::any_cast<std::vector<std::shared_ptr<T>>>(&value)) return std::move(*p);
  return {};
}

// Interns a new value for the field and writes its id (0xFFFFFFFF when it cannot be interned).
void writeInterned(EntityPools& pools, SharedProperty& destination, uint32_t field, const std::any& value) {
  destination.set(field, pools.internAny(field, value));
}

// The handlers over pooled values run only with published pools.
template <class Fn>
ScalePropertyHandler pooled(Fn fn) {
  return
      [fn](const std::shared_ptr<SharedProperty>& destination, uint32_t stored, const ScaleContext& context) {
        std::shared_ptr<EntityPools> pools = globalEntityPools();
        if (pools && destination) fn(*pools, *destination, stored, context);
      };
}

ScalePropertyHandler createFloatScaleHandler(uint32_t field) {
  return [field](const std::shared_ptr<SharedProperty>& destination, uint32_t stored,
                 const ScaleContext& context) {
    if (destination) destination->set(field, bitsOf(scaleLength(floatOf(stored), context.factor)));
  };
}

ScalePropertyHandler createNumberScaleHandler(uint32_t field) {
  return pooled(
      [field](EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
        auto scaled = scalePixelNumber(resolveStored<Schema::Number>(pools, field, stored), c.factor);
        if (scaled) writeInterned(pools, destination, field, scaled);
      });
}

ScalePropertyHandler createOptionalVectorHandler(uint32_t field) {
  return pooled([field](EntityPools& pools, SharedProperty& destination, uint32_t stored,
                        const ScaleContext& c) {
    auto scaled = scaleOptionalVector(resolveStored<Schema::OptionalVector>(pools, field, stored), c.factor);
    if (scaled) writeInterned(pools, destination, field, scaled);
  });
}

ScalePropertyHandler createGeometryHandler(uint32_t field) {
  return pooled(
      [field](EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
        auto paths = resolveStoredList<Schema::Path>(pools, field, stored);
        if (!paths.empty()) writeInterned(pools, destination, field, scalePaths(paths, c.factor));
      });
}

void scaleDash(EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
  std::any value = pools.resolveAny(kDashField, stored);
  auto* dashes = std::any_cast<std::vector<float>>(&value);
  if (!dashes || dashes->empty()) return;
  std::vector<float> scaled;
  scaled.reserve(dashes->size());
  for (float d : *dashes) scaled.push_back(d * c.factor);
  writeInterned(pools, destination, kDashField, scaled);
}

// A pixel number field of an override set, scaled in place.
void scaleNumberField(EntityPools& pools, SharedProperty& set, uint32_t field, float factor) {
  uint32_t id;
  if (!set.getOwn(field, id)) return;
  auto scaled = scalePixelNumber(resolveStored<Schema::Number>(pools, field, id), factor);
  if (scaled) set.set(field, pools.internAny(field, scaled));
}

// Rebuilds an override list through `edit` (which returns whether it changed the set); null when
// the list is empty or no element changed and `onlyWhenChanged` is set.
template <class Edit>
std::optional<std::vector<std::shared_ptr<Schema::NodeChange>>> editOverrides(
    const std::vector<std::shared_ptr<Schema::NodeChange>>* overrides, bool onlyWhenChanged, Edit edit) {
  if (!overrides || overrides->empty()) return std::nullopt;
  std::vector<std::shared_ptr<Schema::NodeChange>> out;
  out.reserve(overrides->size());
  bool changed = false;
  for (const auto& element : *overrides) {
    auto set = std::make_shared<SharedProperty>();
    copy_shared_property_fields(element, set);
    changed |= edit(*set);
    auto map = std::make_shared<Schema::NodeChange>();
    copy_effective_fields(set, map);
    out.push_back(std::move(map));
  }
  if (onlyWhenChanged && !changed) return std::nullopt;
  return out;
}

void scaleText(EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
  auto text = resolveStored<Schema::TextData>(pools, kTextDataField, stored);
  if (!text) return;
  auto overrides = editOverrides(text->styleOverrideTable(), false, [&](SharedProperty& set) {
    uint32_t bits;
    if (set.getOwn(kFontSizeField, bits)) {
      float size = floatOf(bits) * c.factor;
      if (std::isfinite(size)) set.set(kFontSizeField, bitsOf(std::max(1.0f, size)));
    }
    scaleNumberField(pools, set, kLetterSpacingField, c.factor);
    scaleNumberField(pools, set, kLineHeightField, c.factor);
    return true;
  });
  if (!overrides) return;
  auto copy = std::make_shared<Schema::TextData>(*text);
  copy->set_styleOverrideTable(*overrides);
  writeInterned(pools, destination, kTextDataField, copy);
}

void scaleVectorData(EntityPools& pools, SharedProperty& destination, uint32_t stored,
                     const ScaleContext& c) {
  auto data = resolveStored<Schema::VectorData>(pools, kVectorDataField, stored);
  if (!data) return;
  auto overrides = editOverrides(data->styleOverrideTable(), true, [&](SharedProperty& set) {
    uint32_t bits;
    if (!set.getOwn(kCornerRadiusField, bits)) return false;
    const float r = floatOf(bits);
    if (r == 0.0f || std::isinf(r)) return false;
    const float scaled = r * c.factor;
    if (std::isfinite(scaled)) set.set(kCornerRadiusField, bitsOf(std::max(0.0f, scaled)));
    return true;
  });
  if (!overrides) return;
  auto copy = std::make_shared<Schema::VectorData>(*data);
  copy->set_styleOverrideTable(*overrides);
  writeInterned(pools, destination, kVectorDataField, copy);
}

void scaleDerivedText(EntityPools& pools, SharedProperty& destination, uint32_t stored,
                      const ScaleContext& c) {
  auto derived = resolveStored<Schema::DerivedTextData>(pools, kDerivedTextField, stored);
  if (!derived) return;
  const float f = c.factor;
  auto copy = std::make_shared<Schema::DerivedTextData>(*derived);
  if (auto size = derived->layoutSize()) copy->set_layoutSize(scaledVector(*size, f));
  if (const auto* baselines = derived->baselines(); baselines && !baselines->empty()) {
    std::vector<std::shared_ptr<Schema::Baseline>> out;
    out.reserve(baselines->size());
    for (const auto& b : *baselines) {
      if (!b) continue;
      auto nb = std::make_shared<Schema::Baseline>(*b);
      if (auto p = b->position()) nb->set_position(scaledVector(*p, f));
      if (const float* v = b->width()) nb->set_width(*v * f);
      if (const float* v = b->lineY()) nb->set_lineY(*v * f);
      if (const float* v = b->lineHeight()) nb->set_lineHeight(*v * f);
      if (const float* v = b->contentHeight()) nb->set_contentHeight(*v * f);
      out.push_back(std::move(nb));
    }
    copy->set_baselines(out);
  }
  if (const auto* glyphs = derived->glyphs(); glyphs && !glyphs->empty()) {
    std::vector<std::shared_ptr<Schema::Glyph>> out;
    out.reserve(glyphs->size());
    for (const auto& g : *glyphs) {
      if (!g) continue;
      auto ng = std::make_shared<Schema::Glyph>(*g);
      if (auto blob = g->commandsBlob()) ng->set_commandsBlob(internSharedBytes(blob));
      if (auto p = g->position()) ng->set_position(scaledVector(*p, f));
      if (const float* v = g->fontSize()) ng->set_fontSize(*v * f);
      if (const float* v = g->advance()) ng->set_advance(*v * f);
      if (const float* v = g->scale()) ng->set_scale(*v * f);
      out.push_back(std::move(ng));
    }
    copy->set_glyphs(out);
  }
  if (const auto* decorations = derived->decorations(); decorations && !decorations->empty()) {
    std::vector<std::shared_ptr<Schema::Decoration>> out;
    out.reserve(decorations->size());
    for (const auto& d : *decorations) {
      if (!d) continue;
      auto nd = std::make_shared<Schema::Decoration>(*d);
      if (const auto* rects = d->rects(); rects && !rects->empty()) {
        std::vector<std::shared_ptr<Schema::Rect>> scaled;
        scaled.reserve(rects->size());
        for (const auto& r : *rects) {
          if (!r) continue;
          auto nr = std::make_shared<Schema::Rect>();
          nr->set_x(r->x() * f);
          nr->set_y(r->y() * f);
          nr->set_width(r->width() * f);
          nr->set_height(r->height() * f);
          scaled.push_back(std::move(nr));
        }
        nd->set_rects(scaled);
      }
      out.push_back(std::move(nd));
    }
    copy->set_decorations(out);
  }
  if (const float* v = derived->truncatedHeight()) copy->set_truncatedHeight(*v * f);
  writeInterned(pools, destination, kDerivedTextField, copy);
}

void scaleEffectList(EntityPools& pools, SharedProperty& destination, uint32_t stored,
                     const ScaleContext& c) {
  auto effects = resolveStoredList<Schema::Effect>(pools, kEffectsField, stored);
  if (!effects.empty())
    writeInterned(pools, destination, kEffectsField, scaleEffects(effects, c.factor, c.mode));
}

void scaleSize(EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
  if (auto size = resolveStored<Schema::Vector>(pools, kSizeField, stored)) {
    writeInterned(pools, destination, kSizeField, scaledVector(*size, c.factor));
  }
}

void scaleTransform(EntityPools& pools, SharedProperty& destination, uint32_t stored, const ScaleContext& c) {
  auto matrix = resolveStored<Schema::Matrix>(pools, kTransformField, stored);
  if (!matrix) return;
  auto copy = std::make_shared<Schema::Matrix>(*matrix);
  copy->set_m02(matrix->m02() * c.factor);
  copy->set_m12(matrix->m12() * c.factor);
  writeInterned(pools, destination, kTransformField, copy);
}

constexpr uint32_t kFloatFields[] = {15, 26, 45, 60, 61, 67, 68, 59, 73, 32, 33, 34, 35, 95, 96, 97, 98};

ScalePropertyHandlers buildHandlers() {
  ScalePropertyHandlers table;
  table.reserve(32);
  for (uint32_t field : kFloatFields) table.emplace(field, createFloatScaleHandler(field));
  table.emplace(kLetterSpacingField, createNumberScaleHandler(kLetterSpacingField));
  table.emplace(kLineHeightField, createNumberScaleHandler(kLineHeightField));
  table.emplace(kMinSizeField, createOptionalVectorHandler(kMinSizeField));
  table.emplace(kMaxSizeField, createOptionalVectorHandler(kMaxSizeField));
  table.emplace(kDashField, pooled(scaleDash));
  table.emplace(kTextDataField, pooled(scaleText));
  table.emplace(kDerivedTextField, pooled(scaleDerivedText));
  table.emplace(kEffectsField, pooled(scaleEffectList));
  table.emplace(kSizeField, pooled(scaleSize));
  table.emplace(kTransformField, pooled(scaleTransform));
  table.emplace(kStrokeGeometryField, createGeometryHandler(kStrokeGeometryField));
  table.emplace(kFillGeometryField, createGeometryHandler(kFillGeometryField));
  table.emplace(kVectorDataField, pooled(scaleVectorData));
  return table;
}

// Runs the field's handler on a stored word; the new word when the handler wrote one.
std::optional<uint32_t> runHandler(uint32_t field, uint32_t stored, const ScaleContext& context) {
  const ScalePropertyHandlers& handlers = getScalePropertyHandlers();
  auto it = handlers.find(field);
  if (it == handlers.end()) return std::nullopt;
  auto destination = std::make_shared<SharedProperty>();
  it->second(destination, stored, context);
  uint32_t out;
  if (!destination->getOwn(field, out)) return std::nullopt;
  return out;
}

uint32_t readFloatLE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void writeFloatLE(uint8_t* p, uint32_t bits) {
  p[0] = uint8_t(bits);
  p[1] = uint8_t(bits >> 8);
  p[2] = uint8_t(bits >> 16);
  p[3] = uint8_t(bits >> 24);
}

size_t operandCount(uint8_t opcode) {
  switch (opcode) {
    case 1:
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

const ProKeyBitSet& scalablePropertyKeys() {
  static const ProKeyBitSet keys{15, 89, 95, 96,  97, 98, 26, 32, 33, 34, 35,  11,  12, 24,  45,
                                 46, 47, 42, 165, 60, 61, 67, 68, 73, 59, 236, 237, 90, 134, 31};
  return keys;
}

const ScalePropertyHandlers& getScalePropertyHandlers() {
  static const ScalePropertyHandlers handlers = buildHandlers();
  return handlers;
}

uint32_t scaleStoredValue(uint32_t field, uint32_t stored, float factor, int32_t mode) {
  if (isUnitScale(factor) || !scalablePropertyKeys().test(field)) return stored;
  return runHandler(field, stored, ScaleContext{std::abs(factor), mode}).value_or(stored);
}

std::any scaleValue(uint32_t field, const std::any& value, float factor, int32_t mode) {
  if (isUnitScale(factor) || !scalablePropertyKeys().test(field)) return value;
  if (!getScalePropertyHandlers().count(field)) return value;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  uint32_t stored = 0;
  if (pools) {
    stored = pools->internAny(field, value);
  } else if (const auto* word = std::any_cast<uint32_t>(&value)) {
    stored = *word;
  }
  std::optional<uint32_t> scaled = runHandler(field, stored, ScaleContext{std::abs(factor), mode});
  if (!scaled) return value;
  if (!pools) return *scaled;
  return pools->resolveAny(field, *scaled);
}

void scaleProperties(const std::shared_ptr<SharedProperty>& properties, float factor,
                     const ProKeyBitSet& keys, int32_t mode) {
  if (!properties || isUnitScale(factor)) return;
  if (!globalEntityPools()) return;
  const ProKeyBitSet& scalable = scalablePropertyKeys();
  keys.forEach([&](uint32_t field) {
    if (!scalable.test(field) || !properties->has(field, false)) return;
    properties->set(field, scaleStoredValue(field, properties->get(field), factor, mode));
  });
}

float getAccumulatedScale(const std::shared_ptr<const BaseNodeMixin>& node) {
  if (!node) return 1.0f;
  float scale = optional_float_or_one(*node);
  for (std::shared_ptr<BaseNodeMixin> parent = node->parent(); parent; parent = parent->parent()) {
    scale *= optional_float_or_one(*parent);
  }
  return scale;
}

std::shared_ptr<Schema::Effect> cloneEffect(const Schema::Effect& effect) {
  return std::make_shared<Schema::Effect>(effect);
}

std::shared_ptr<Schema::Effect> scaleEffect(const std::shared_ptr<Schema::Effect>& effect, float factor,
                                            int32_t mode) {
  if (!effect || isUnitScale(factor) || !effect->type()) return effect;
  const uint32_t type = uint32_t(*effect->type());
  std::shared_ptr<Schema::Effect> copy = cloneEffect(*effect);
  for (const EffectFloatProperty& row : effectFloatProperties) {
    if (!row.scalable || !coversEffectType(row.typeMask, type)) continue;
    std::optional<float> value = row.get(*copy);
    if (!value) continue;
    float scaled = scaleLength(*value, factor);
    if (row.adjust) {
      if (std::optional<float> adjusted = row.adjust(scaled)) scaled = *adjusted;
    }
    row.set(*copy, scaled);
    if (mode == 1 && row.binding && !sameFloat(scaled, *value)) {
      BoundValue bound = row.binding->getBinding(*copy);
      if (bound && !motion::is_motion_binding(bound)) row.binding->setBinding(*copy, nullptr);
    }
  }
  return copy;
}

std::vector<std::shared_ptr<Schema::Effect>> scaleEffects(
    const std::vector<std::shared_ptr<Schema::Effect>>& effects, float factor, int32_t mode) {
  std::vector<std::shared_ptr<Schema::Effect>> out;
  out.reserve(effects.size());
  for (const auto& effect : effects) {
    if (effect) out.push_back(scaleEffect(effect, factor, mode));
  }
  return out;
}

std::shared_ptr<Schema::Number> scalePixelNumber(const std::shared_ptr<const Schema::Number>& number,
                                                 float factor) {
  if (!number || number->units() != kPixelUnits) return nullptr;
  auto out = std::make_shared<Schema::Number>();
  out->set_units(kPixelUnits);
  out->set_value(number->value() * factor);
  return out;
}

std::shared_ptr<Schema::OptionalVector> scaleOptionalVector(
    const std::shared_ptr<const Schema::OptionalVector>& value, float factor) {
  if (!value) return nullptr;
  auto out = std::make_shared<Schema::OptionalVector>();
  if (auto v = value->value()) {
    auto scaled = std::make_shared<Schema::Vector>();
    auto component = [&](float c) { return c != 0.0f && !std::isinf(c) ? c * factor : c; };
    scaled->set_x(component(v->x()));
    scaled->set_y(component(v->y()));
    out->set_value(std::move(scaled));
  }
  return out;
}

std::vector<std::shared_ptr<Schema::Path>> scalePaths(const std::vector<std::shared_ptr<Schema::Path>>& paths,
                                                      float factor) {
  std::vector<std::shared_ptr<Schema::Path>> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    if (!path) continue;
    auto copy = std::make_shared<Schema::Path>(*path);
    if (auto commands = path->commands()) copy->set_commands(scalePathCommands(commands, factor));
    out.push_back(std::move(copy));
  }
  return out;
}

SharedBytes scalePathCommands(const SharedBytes& bytes, float factor) {
  if (!bytes || bytes->empty() || isUnitScale(factor)) return bytes;
  auto out = std::make_shared<std::vector<uint8_t>>(*bytes);
  uint8_t* data = out->data();
  const size_t size = out->size();
  size_t at = 0;
  while (at < size) {
    const size_t operands = operandCount(data[at]);
    // A command whose operands run past the end stays as it is, and so does everything after it.
    if (operands * 4 > size - at - 1) break;
    ++at;
    for (size_t i = 0; i < operands; ++i, at += 4) {
      writeFloatLE(data + at, bitsOf(floatOf(readFloatLE(data + at)) * factor));
    }
  }
  return out;
}

SharedBytes internSharedBytes(const SharedBytes& bytes) {
  if (!bytes) return nullptr;
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<uint64_t, std::vector<SharedBytes>>();
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : *bytes) hash = (hash ^ b) * 0x100000001b3ull;
  std::lock_guard lock(mutex);
  // Buffers of equal hash but other contents each keep their own entry.
  std::vector<SharedBytes>& candidates = (*cache)[hash];
  for (const SharedBytes& candidate : candidates) {
    if (*candidate == *bytes) return candidate;
  }
  candidates.push_back(bytes);
  return bytes;
}

}  // namespace entity
