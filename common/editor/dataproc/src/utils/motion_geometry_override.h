#pragma once

#include <memory>
#include <optional>

#include "dataproc/src/display/display_reader.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"

namespace dataproc {

// The geometry animation playback drives (transform, size and field 410 of animated nodes), shown
// over the document by the display reader. One per process; the motion controller writes it with
// setDriven and empties it with clear().
class MotionGeometryOverride : public DisplayProvider {
 public:
  static std::shared_ptr<MotionGeometryOverride> instance();

  // Refuses a matrix that is not finite with a warning and changes nothing then.
  void setDriven(const entity::NodeIdPtr& id, const vexa::Matrix& matrix,
                 const std::shared_ptr<Schema::TRSSTransform2D>& extraValue, std::optional<vexa::Point> size);
  void clear();
  entity::NodeIdSet drivenIds() const;
  std::shared_ptr<entity::SharedProperty> overrideFor(const entity::NodeIdPtr& id) const;
  entity::PropertyReaderPtr getOverlay(const entity::NodeIdPtr& id) const override { return overrideFor(id); }

 private:
  MotionGeometryOverride() = default;

  entity::NodeIdMap<vexa::Matrix> driven_;
  entity::NodeIdMap<std::shared_ptr<Schema::TRSSTransform2D>> extraValues_;
  entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>> overrides_;
};

}  // namespace dataproc
