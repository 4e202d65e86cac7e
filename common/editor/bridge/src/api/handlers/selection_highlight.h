#pragma once

#include <memory>
#include <vector>

#include "entity/src/nodes/base_node.h"

namespace interaction {
class Timer;
}  // namespace interaction
namespace dataproc {
class NodeTree;
}  // namespace dataproc
namespace foundation {
class ContextCollection;
}  // namespace foundation
namespace behavior {
class DevelopHighlightCollection;
class DevelopHighlightTrigger;
}  // namespace behavior

namespace bridge {

// Hides the current page's selection decorations now and shows them again two seconds after the
// last call made with this timer. Nothing happens without a current page.
void hideSelectionTemporarily(std::shared_ptr<interaction::Timer>& timer);

// In the develop mode, with exactly one node, highlights the outermost container around it on the
// current page.
void set_develop_highlight_action(const std::shared_ptr<dataproc::NodeTree>& tree,
                                  const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes,
                                  const std::shared_ptr<foundation::ContextCollection>& contexts,
                                  const std::shared_ptr<behavior::DevelopHighlightCollection>& highlights,
                                  const std::shared_ptr<behavior::DevelopHighlightTrigger>& trigger);

}  // namespace bridge
