#include "dataproc/src/mutable/create_frame_task.h"

#include <cmath>

#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/schema_values.h"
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
  return std::isfinite(value) ? value : 0.0f;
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
  // The requested name (the default frame name without one) numbered one past the largest number
  // that names of the target's subtree already carry after it.
  const std::string base = name_.empty() ? std::string(kDefaultFrameName) : name_;
  int32_t highest = maxPrefixNumberInSubtree(*view, page_->nodeId(), base);
  entity::set_node_name(*property, base + " " + std::to_string(int64_t(highest) + 1));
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
  std::shared_ptr<Schema::Matrix> transform = to_schema_matrix(placement);
  entity::fix_transform(transform);
  property->set(kTransformField, pools->intern<Schema::Matrix>(kTransformField, transform));

  NodePtr node = nodeTree_ ? nodeTree_->makeNode(property) : nullptr;
  if (!node) node = entity::make_scene_node(property);
  if (!node) return;
  InsertNodesTask insert(editor_, page_, NodeList{node}, index_);
  insert.perform();
  created_ = node;
}

}  // namespace dataproc
