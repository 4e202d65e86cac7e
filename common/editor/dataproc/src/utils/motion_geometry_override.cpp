#include "dataproc/src/utils/motion_geometry_override.h"

#include <cmath>

#include "absl/log/log.h"
#include "dataproc/src/display/display_write_lock.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {
namespace {

constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kTransform2DField = 410;

}  // namespace

std::shared_ptr<MotionGeometryOverride> MotionGeometryOverride::instance() {
  static auto* const kInstance = new std::shared_ptr<MotionGeometryOverride>(new MotionGeometryOverride());
  return *kInstance;
}

void MotionGeometryOverride::setDriven(const entity::NodeIdPtr& id, const vexa::Matrix& matrix,
                                       const std::shared_ptr<Schema::TRSSTransform2D>& extraValue,
                                       std::optional<vexa::Point> size) {
  if (!id) return;
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(matrix[i])) {
      LOG(WARNING) << "motion: driven matrix of node is not finite, skipped";
      return;
    }
  }
  DisplayWriteLock lock;
  driven_[id] = matrix;
  if (extraValue) {
    extraValues_[id] = extraValue;
  } else {
    extraValues_.erase(id);
  }
  std::shared_ptr<entity::SharedProperty>& property = overrides_[id];
  if (!property) {
    property = std::make_shared<entity::SharedProperty>();
    property->setGuid(id);
  }
  auto pools = entity::obtainGlobalEntityPools();
  property->set(kTransformField, pools->intern<Schema::Matrix>(kTransformField, to_schema_matrix(matrix)));
  if (extraValue) {
    property->set(kTransform2DField,
                  pools->internField<Schema::TRSSTransform2D>(kTransform2DField, extraValue));
  } else {
    property->erase(kTransform2DField);
  }
  if (size) property->set(kSizeField, pools->intern<Schema::Vector>(kSizeField, to_schema_vector(*size)));
}

void MotionGeometryOverride::clear() {
  DisplayWriteLock lock;
  driven_.clear();
  extraValues_.clear();
  overrides_.clear();
}

entity::NodeIdSet MotionGeometryOverride::drivenIds() const {
  entity::NodeIdSet ids;
  ids.reserve(driven_.size());
  for (const auto& [id, matrix] : driven_) ids.insert(id);
  return ids;
}

std::shared_ptr<entity::SharedProperty> MotionGeometryOverride::overrideFor(
    const entity::NodeIdPtr& id) const {
  if (!id) return nullptr;
  auto it = overrides_.find(id);
  return it == overrides_.end() ? nullptr : it->second;
}

}  // namespace dataproc
