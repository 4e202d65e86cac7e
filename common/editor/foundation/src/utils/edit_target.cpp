#include "foundation/src/utils/edit_target.h"

#include "dataproc/src/tree/editor.h"

namespace foundation {

bool snap_to_pixel_enabled(const EditorSettings& settings) {
  return settings.snapToPixel;
}

void submitEditCommand(const entity::NodeIdPtr& page, const std::shared_ptr<dataproc::Commander>& commander,
                       const entity::NodeIdPtr& node) {
  if (!commander) return;
  commander->execute(std::make_shared<NodeEditCommand>(page, node), NodeEditCommand::kOrigin);
}

void editTargetObject(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::shared_ptr<EditTargetHolder>& holder, const dataproc::NodePtr&) {
  if (!holder || !holder->target || !holder->target->node) return;
  if (tree && tree->editor()) tree->editor()->commit(commander, 0);
  holder->target.reset();
}

}  // namespace foundation
