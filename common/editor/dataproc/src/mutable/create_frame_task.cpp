#include "dataproc/src/mutable/create_frame_task.h"

#include <cmath>

#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/rect.h"

namespace dataproc {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kFrameType = 4;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
const char* const kDefaultFrameName = "Frame";

float finiteOrZero(float value) {
  return std::isnan(value) ? 0.0f : value;
}

// Strict overlap on both axes: rectangles that only touch do not overlap.
bool overlaps(const vexa::Rect& a, const vexa::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void CreateFrameTask::perform() {
  std::shared_ptr<ITree> view = tree();
  if (!view || !editor_ || !page_ || !guids_) return;
  auto pools = entity::obtainGlobalEntityPools();
  auto property = std::make_shared<entity::SharedProperty>();
  property->setGuid(guids_->generateNodeId());
  std::string name = name_;
  if (name.empty()) {
    int32_t highest = maxPrefixNumberInSubtree(*view, page_->nodeId(), kDefaultFrameName);
    name = std::string(kDefaultFrameName) + " " + std::to_string(int64_t(highest) + 1);
  }
  entity::set_node_name(*property, name);
  property->set(kTypeField, kFrameType);
  property->set(kSizeField, pools->intern<Schema::Vector>(kSizeField, to_schema_vector({width_, height_})));

  float x = anchor_.x - width_ / 2;
  float y = anchor_.y - height_ / 2;
  NodeList children = view->getChildren(page_).toVector();
  for (size_t i = 0; i < children.size();) {
    vexa::Rect frame = vexa::Rect::MakeXYWH(x, y, width_, height_);
    vexa::Rect other =
        children[i] ? NodeBounding(children[i], view).absoluteBounds() : vexa::Rect::MakeEmpty();
    if (children[i] && overlaps(frame, other)) {
      x = other.right + kGap;
      i = 0;
      continue;
    }
    ++i;
  }
  vexa::Matrix placement = vexa::Matrix::MakeTrans(finiteOrZero(x), finiteOrZero(y));
  property->set(kTransformField, pools->intern<Schema::Matrix>(kTransformField, to_schema_matrix(placement)));

  NodePtr node = nodeTree_ ? nodeTree_->makeNode(property) : nullptr;
  if (!node) node = entity::make_scene_node(property);
  if (!node) return;
  InsertNodesTask insert(editor_, page_, NodeList{node}, index_);
  insert.perform();
  created_ = node;
}

}  // namespace dataproc
