#include "entity/src/property/schema_values.h"

#include <cmath>

#include "absl/log/log.h"
#include "entity/src/nodes/shape_defaults.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_set_builder.h"

namespace entity {
namespace {

constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kAssignmentsField = 129;
constexpr uint32_t kOverrideKeyField = 163;

}  // namespace

std::shared_ptr<Schema::Vector> make_shared_vector(float x, float y) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(x);
  v->set_y(y);
  return v;
}

std::shared_ptr<Schema::OptionalVector> make_shared_optional_vector(float x, float y) {
  auto v = std::make_shared<Schema::OptionalVector>();
  v->set_value(make_shared_vector(x, y));
  return v;
}

std::shared_ptr<Schema::Matrix> make_shared_translation(float tx, float ty) {
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1), m->set_m01(0), m->set_m02(tx);
  m->set_m10(0), m->set_m11(1), m->set_m12(ty);
  return m;
}

std::shared_ptr<Schema::Image> make_shared_image(const std::string& name, const std::vector<uint8_t>& hash) {
  auto image = std::make_shared<Schema::Image>();
  image->set_name(name);
  image->set_hash(hash);
  return image;
}

std::shared_ptr<Schema::Paint> make_shared_image_paint(const std::shared_ptr<Schema::Image>& image,
                                                       int32_t width, int32_t height) {
  auto paint = std::make_shared<Schema::Paint>();
  paint->set_type(Schema::PaintType(5));
  paint->set_blendMode(Schema::BlendMode(1));
  paint->set_visible(true);
  paint->set_opacity(1);
  paint->set_image(image);
  paint->set_origImageWidth(uint32_t(width));
  paint->set_origImageHeight(uint32_t(height));
  paint->set_imageScaleMode(2);
  paint->set_scaleFactor(0.5f);
  paint->set_transform(make_shared_translation(0, 0));
  return paint;
}

std::shared_ptr<Schema::Effect> make_shared_effect(uint32_t kind, bool visible, int32_t blendMode) {
  auto e = std::make_shared<Schema::Effect>();
  e->set_type(Schema::EffectType(kind));
  e->set_visible(visible);
  e->set_blendMode(Schema::BlendMode(blendMode));
  e->set_color(makeColor(0, 0, 0, 0.25f));
  e->set_offset(make_shared_vector(0, 0));
  e->set_spread(0);
  e->set_showShadowBehindNode(false);
  e->set_noiseType(1);
  e->set_noiseSize(make_shared_vector(0.5f, 0.5f));
  e->set_density(1);
  e->set_secondaryColor(makeColor(1, 1, 1, 0.25f));
  e->set_opacity(0.25f);
  e->set_seed(0);
  e->set_refractionRadius(20);
  e->set_specularAngle(45);
  e->set_specularIntensity(0.8f);
  e->set_bevelSize(1);
  e->set_chromaticAberration(0.5f);
  e->set_reflectionDistance(0);
  e->set_refractionIntensity(0.8f);
  e->set_count(0);
  e->set_radius(kind == 8 ? 5.0f : 0.0f);
  return e;
}

std::shared_ptr<Schema::Number> make_shared_number(float value, uint32_t units) {
  auto n = std::make_shared<Schema::Number>();
  n->set_units(units);
  n->set_value(value);
  return n;
}

std::shared_ptr<Schema::FontName> make_shared_font_name(const std::string& family, const std::string& style,
                                                        const std::string& postscriptName) {
  auto name = std::make_shared<Schema::FontName>();
  name->set_family(family);
  name->set_style(style);
  name->set_postscriptName(postscriptName);
  return name;
}

std::shared_ptr<Schema::AssetRef> make_shared_asset_ref(const std::string& assetKey,
                                                        const std::string& version) {
  auto ref = std::make_shared<Schema::AssetRef>();
  ref->set_assetKey(assetKey);
  ref->set_version(version);
  return ref;
}

std::shared_ptr<Schema::AssetRef> asset_ref_of_node(const std::shared_ptr<BaseNodeMixin>& node) {
  return node ? node->assetRef() : nullptr;
}

std::shared_ptr<SharedProperty> make_default_frame_property() {
  auto property = dataproc::make_frame_defaults();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  property->set(kFillPaintsField, pools ? pools->arrayPool().emptyArrayId() : kNoId);
  instance::set_component_prop_assignments(*property, {});
  return property;
}

std::shared_ptr<SharedProperty> instanceTypeDefaults() {
  static const std::shared_ptr<SharedProperty> defaults = make_default_frame_property();
  return defaults;
}

void fix_transform(const std::shared_ptr<Schema::Matrix>& matrix) {
  if (!matrix) return;
  for (float v : {matrix->m02(), matrix->m12(), matrix->m00(), matrix->m11(), matrix->m01(), matrix->m10()}) {
    if (std::isnan(v)) {
      LOG(ERROR) << "fix_transform: found NaN in transform matrix";
      return;
    }
  }
}

void fix_transform_values(const std::shared_ptr<Schema::Matrix>& matrix) {
  if (!matrix) return;
  if (std::isnan(matrix->m02())) matrix->set_m02(0);
  if (std::isnan(matrix->m12())) matrix->set_m12(0);
  if (std::isnan(matrix->m00()) || std::isnan(matrix->m11()) || std::isnan(matrix->m01()) ||
      std::isnan(matrix->m10())) {
    matrix->set_m00(1), matrix->set_m11(1), matrix->set_m01(0), matrix->set_m10(0);
  }
}

const ProKeyBitSet& kInstanceKeys1() {
  static const ProKeyBitSet keys{1,   3,   4,   6,   7,   12,  28,  29,  66,  69,  82,  86,  124,
                                 125, 126, 128, 129, 130, 163, 389, 390, 391, 392, 393, 394, 419};
  return keys;
}

const ProKeyBitSet& kInstanceKeys2() {
  static const ProKeyBitSet keys = [] {
    ProKeyBitSet k = kInstanceKeys1();
    k.remove(128);
    k.remove(419);
    return k;
  }();
  return keys;
}

const ProKeyBitSet& kInstanceKeys3() {
  static const ProKeyBitSet keys{4,  6,  7,  11, 12,  26,  32,  33,  34,  35,
                                 62, 63, 70, 86, 125, 128, 130, 163, 218, 419};
  return keys;
}

bool readOverrideKeyId(NodeIdPtr& out, const std::shared_ptr<const SharedPropertyGetter>& getter) {
  uint32_t id;
  if (!getter || !getter->getOwn(kOverrideKeyField, id)) return false;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return false;
  std::any value = pools->resolveAny(kOverrideKeyField, id);
  auto* guid = std::any_cast<std::shared_ptr<const Schema::GUID>>(&value);
  if (!guid || !*guid) return false;
  out = makeNodeIdHandle(NodeIdRegistry::instance().intern(**guid, nullptr));
  return true;
}

std::vector<uint32_t> componentPropAssignmentIds(
    const EntityPools& pools, uint32_t field,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list) {
  std::vector<uint32_t> ids;
  if (!std::dynamic_pointer_cast<EntityPool<Schema::ComponentPropAssignment>>(pools.poolForField(field)))
    return ids;
  ids.reserve(list.size());
  for (const auto& assignment : list) {
    if (assignment) ids.push_back(pools.internField(field, assignment));
  }
  return ids;
}

uint32_t internComponentPropAssignments(
    const EntityPools& pools, uint32_t field,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list) {
  std::vector<uint32_t> ids = componentPropAssignmentIds(pools, field, list);
  return ids.empty() ? pools.arrayPool().emptyArrayId() : pools.arrayPool().intern(ids);
}

}  // namespace entity

namespace instance {

void set_component_prop_assignments(
    entity::SharedProperty& holder,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list) {
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  holder.set(129, pools ? entity::internComponentPropAssignments(*pools, 129, list) : entity::kNoId);
}

}  // namespace instance

namespace dataproc {

void applyFrameDefaults(entity::PropertySetBuilder& builder) {
  builder.applyFrameFillDefaults();
  builder.applyExportBackgroundDefault();
  entity::SharedProperty& property = *builder.property();
  property.set(4, 4);
  property.set(41, 0);
  property.set(40, 0);
}

std::shared_ptr<entity::SharedProperty> make_frame_defaults() {
  entity::PropertySetBuilder builder;
  applyFrameDefaults(builder);
  return builder.property();
}

}  // namespace dataproc
