#include "dataproc/src/paint_lists.h"

namespace dataproc {

const entity::PaintList& get_fill_paints(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  auto scene = std::dynamic_pointer_cast<entity::SceneNode>(node);
  return scene ? entity::getFillPaints(*scene) : entity::emptyPaintList();
}

const entity::PaintList& get_stroke_paints(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  auto scene = std::dynamic_pointer_cast<entity::SceneNode>(node);
  return scene ? entity::getStrokePaints(*scene) : entity::emptyPaintList();
}

}  // namespace dataproc
