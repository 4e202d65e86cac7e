#pragma once

#include <memory>
#include <mutex>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "geometry/src/calculate.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace geometry {

// The bounds of the rectangle (0, 0, width, height) mapped through the matrix.
vexa::Rect mapSizeBounds(const vexa::Point& size, const vexa::Matrix& matrix);
vexa::Rect mapSizeBounds3D(const vexa::Point& size, const vexa::Matrix3D& matrix);
// The quadrilateral of that rectangle (perspective divided for the 3D form).
Quad mapSizeQuad(const vexa::Point& size, const vexa::Matrix& matrix);
Quad mapSizeQuad3D(const vexa::Point& size, const vexa::Matrix3D& matrix);

// The 3D placement of a node whose independent 3D transform is on: its 2D transform's linear part
// rotated by the posture about the origin pivot, pushed by the depth, put in perspective, and
// moved so the pivot lands where the 2D transform puts it. Identity without a view. Missing
// settings count as the centre pivot, no rotation and no perspective.
vexa::Matrix3D makeIndependentTransform3D(const vexa::Matrix& matrix, const vexa::Point& size,
                                          const std::shared_ptr<const entity::SharedPropertyGetter>& view);
inline vexa::Matrix3D nodeTransform3D(const vexa::Matrix& matrix, const vexa::Point& size,
                                      const std::shared_ptr<const entity::SharedPropertyGetter>& view) {
  return makeIndependentTransform3D(matrix, size, view);
}

}  // namespace geometry

namespace foundation {

// Node ids the 3D transform code consults: tracked nodes, and frames that keep their children's
// depth. Filled by the rendering listeners; read on the main thread.
class Transform3DRegistry {
 public:
  static std::shared_ptr<Transform3DRegistry> instance();
  void trackNode(const entity::NodeIdPtr& id);
  void untrackNode(const entity::NodeIdPtr& id);
  bool isTracked(const entity::NodeIdPtr& id) const;
  void setDepthPreserving(const entity::NodeIdPtr& id, bool keep);
  bool isDepthPreserving(const entity::NodeIdPtr& id) const;
  bool isRegistered3D(const entity::NodeIdPtr& id) const { return isTracked(id); }
  bool keepsDepth(const entity::NodeIdPtr& id) const { return isDepthPreserving(id); }

 private:
  mutable std::mutex mutex_;
  entity::NodeIdSet tracked_;
  entity::NodeIdSet depthPreserving_;
};
using Node3DRegistry = Transform3DRegistry;

}  // namespace foundation
