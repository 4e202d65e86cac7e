#pragma once

#include <memory>
#include <vector>

#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/point.h"

namespace entity {
class BaseNodeMixin;
}  // namespace entity
namespace dataproc {
class NodeTree;
}  // namespace dataproc

namespace ui {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// True when one of the nodes or their descendants shows through: a layer opacity below 1, or no
// visible fill with an opacity of 1. False for an empty list.
bool hasTransparentArea(const std::shared_ptr<dataproc::NodeTree>& tree, const std::vector<NodePtr>& nodes);

// The first text node's text style reference (field 83) that is set but names no style.
std::shared_ptr<Schema::StyleId> firstResetStyleIdForText(const std::vector<NodePtr>& textNodes,
                                                          const std::shared_ptr<dataproc::NodeTree>& tree);

// Finds the layers of a page under a point of the canvas.
class HitDetector {
 public:
  struct Hit {
    NodePtr node;
  };

  HitDetector(std::shared_ptr<dataproc::NodeTree> tree, entity::NodeIdSet selected, NodePtr page, float zoom)
      : tree_(std::move(tree)), selected_(std::move(selected)), page_(std::move(page)), zoom_(zoom) {}

  // Every visible scene node whose bounds meet the square of half-side 4 / zoom around the point,
  // topmost first.
  std::vector<Hit> hitAllLayers(const vexa::Point& canvasPoint) const;
  float searchHalfSide() const { return 4 / (zoom_ > 0 ? zoom_ : 1); }

 private:
  std::shared_ptr<dataproc::NodeTree> tree_;
  entity::NodeIdSet selected_;
  NodePtr page_;
  float zoom_;
};

}  // namespace ui
