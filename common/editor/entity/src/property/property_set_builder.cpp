#include "entity/src/property/property_set_builder.h"

#include <vector>

#include "entity/src/nodes/shape_defaults.h"
#include "entity/src/pools/entity_pools.h"

namespace entity {

namespace {

constexpr uint32_t kCornerRadiusField = 26;
constexpr uint32_t kCornerSmoothingField = 37;
constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kStrokePaintsField = 22;
constexpr uint32_t kExportBackgroundDisabledField = 145;

}  // namespace

void PropertySetBuilder::applyCommonDefaults() {
  applyShapeDefaults(*property_);
}

void PropertySetBuilder::applyFrameFillDefaults() {
  applyCommonDefaults();
  property_->set(kCornerRadiusField, 0);
  property_->set(kCornerSmoothingField, 0);
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) {
    property_->set(kFillPaintsField, kNoId);
    property_->set(kStrokePaintsField, kNoId);
    return;
  }
  std::vector<std::shared_ptr<Schema::Paint>> fills{makeSolidPaint(1, 1, 1, 1)};
  property_->set(kFillPaintsField, pools->internAny(kFillPaintsField, fills));
  property_->set(kStrokePaintsField,
                 pools->internAny(kStrokePaintsField, std::vector<std::shared_ptr<Schema::Paint>>{}));
}

void PropertySetBuilder::applyExportBackgroundDefault() {
  property_->set(kExportBackgroundDisabledField, 0);
}

}  // namespace entity
