#include "dataproc/src/node_kinds.h"

#include <cmath>

#include "dataproc/src/node_types.h"
#include "entity/src/nodes/node_classes.h"
#include "entity/src/nodes/node_reads.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kStyleTypeField = 76;
constexpr uint32_t kStateGroupField = 107;
constexpr uint32_t kTransformIndependentField = 389;
constexpr uint32_t kPostureField = 390;

bool stateGroupFlag(const entity::PropertyReader& view) {
  uint32_t word;
  return view.has(kStateGroupField, true) && view.getInto(kStateGroupField, word) && (word & 1);
}

bool isSpecialPaintType(const std::shared_ptr<Schema::Paint>& paint) {
  const Schema::PaintType* type = paint ? paint->type() : nullptr;
  return type && (uint32_t(*type) == 5 || uint32_t(*type) == 7);
}

}  // namespace

bool is_state_group(const NodePtr& node) {
  if (!node || node->nodeType() != Schema::NodeType::FRAME) return false;
  entity::PropertyReaderPtr view = node->propertyView();
  return view && stateGroupFlag(*view);
}

Schema::NodeType effective_node_type(const NodePtr& node) {
  if (is_state_group(node)) return Schema::NodeType(kStateGroupNodeType);
  return node ? node->nodeType() : Schema::NodeType(0);
}

bool is_state_group_properties(const std::shared_ptr<const entity::PropertyReader>& properties) {
  return properties && properties->get(kTypeField) == 4 && stateGroupFlag(*properties);
}

bool is_group_like_node(const NodePtr& node) {
  if (!node) return false;
  switch (node->nodeType()) {
    case Schema::NodeType::GROUP:
    case Schema::NodeType::BOOLEAN_OPERATION:
    case Schema::NodeType::SECTION:
      return true;
    case Schema::NodeType::FRAME:
      return !is_state_group(node);
    default:
      return false;
  }
}

bool is_style_node(const NodePtr& node) {
  if (!node) return false;
  const entity::NodeIdPtr& id = node->nodeId();
  if (!id || !id->record() || id->parent()) return false;
  entity::PropertyReaderPtr view = node->propertyView();
  return view && view->has(kStyleTypeField, true);
}

bool has_special_fill_paint(const NodePtr& node) {
  std::shared_ptr<entity::SceneNode> scene = entity::asSceneNode(node);
  if (!scene) return false;
  for (const auto& paint : entity::getFillPaints(*scene)) {
    if (isSpecialPaintType(paint)) return true;
  }
  return false;
}

bool is_unclassified_node(const NodePtr& node) {
  if (!node) return false;
  const Schema::NodeType type = node->nodeType();
  if (is_text_type(type) || is_frame_like_type(type) || is_shape_type(type)) return false;
  return !has_special_fill_paint(node);
}

bool has_reserved_guid(const NodePtr* node) {
  if (!node || !*node) return false;
  const entity::NodeIdPtr& id = (*node)->nodeId();
  if (!id) return false;
  const Schema::GUID guid = id->record() ? id->guid() : Schema::GUID();
  return guid.sessionNumber() == 0 && guid.localNumber() == 0xFFFFFF;
}

bool is_slide_or_plain_frame(const NodePtr& node) {
  if (!node) return false;
  const Schema::NodeType type = node->nodeType();
  if (type == Schema::NodeType::SLIDE) return true;
  return type == Schema::NodeType::FRAME && !is_state_group(node);
}

bool read_is_state_group(const NodePtr& node) {
  if (!node) return false;
  entity::PropertyReaderPtr view = node->propertyView();
  return view && stateGroupFlag(*view);
}

bool is_real_3d_node(const NodePtr& node) {
  if (!node || !is_scene_node_type(node->nodeType())) return false;
  std::shared_ptr<entity::SceneNode> scene = std::dynamic_pointer_cast<entity::SceneNode>(node);
  if (!scene) return false;
  entity::PropertyReaderPtr view = scene->propertyView();
  uint32_t word;
  if (!view || !view->getInto(kTransformIndependentField, word) || word != 1) return false;
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  if (!pools || !view->getInto(kPostureField, word)) return false;
  auto posture = entity::resolve<Schema::Posture>(*pools, kPostureField, word);
  if (!posture) return false;
  const bool firstFlat = std::fabs(posture->field1() - 0.00001f) < 0.001f;
  const bool secondFlat = std::fabs(posture->field2() - 0.00001f) < 0.001f;
  return !firstFlat || !secondFlat;
}

}  // namespace dataproc
