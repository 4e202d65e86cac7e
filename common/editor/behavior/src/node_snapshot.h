#pragma once

#include <functional>
#include <memory>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema.h"

namespace dataproc {
class NodeTree;
class Commander;
}  // namespace dataproc
namespace foundation {
class ContextCollection;
}  // namespace foundation
namespace selection {
class SelectionCollection;
}  // namespace selection

namespace behavior {

// A node change holding every field of the node's own property set and its guid, detached from
// the node; null for no node.
std::shared_ptr<Schema::NodeChange> snapshot_node_property(
    const std::shared_ptr<entity::BaseNodeMixin>& node);

// Restores the main component of the single selected node (the component module installs the
// restorer); selects what it yields and commits. Nothing unless exactly one node is selected.
using ComponentRestorer = std::function<std::shared_ptr<entity::BaseNodeMixin>(
    const std::shared_ptr<dataproc::NodeTree>&, const std::shared_ptr<entity::BaseNodeMixin>&)>;
void setComponentRestorer(ComponentRestorer restorer);
void restoreComponent(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::shared_ptr<foundation::ContextCollection>& contexts,
                      const std::shared_ptr<selection::SelectionCollection>& selections);

}  // namespace behavior
