#pragma once

#include <functional>
#include <memory>
#include <string>

#include "entity/src/nodes/base_node.h"

// Where a node stands with respect to components. The tree is the node owner that knows every
// node's parent; a null node gives false or empty everywhere, as does a cycle among parents.
namespace dataproc {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;
using TreePtr = std::shared_ptr<entity::NodeOwner>;

// Visits the node (when includeSelf) and then each ancestor until the visitor answers false or
// there is no parent; false only when a node repeats (a cycle).
bool walk_ancestors(const TreePtr& tree, const NodePtr& node,
                    const std::function<bool(const NodePtr&)>& visitor, bool includeSelf);

bool is_component_set(const NodePtr& node);
// The component set that is the parent of a COMPONENT; empty otherwise.
NodePtr get_variant_component_set(const TreePtr& tree, const NodePtr& node);
bool is_variant_component(const TreePtr& tree, const NodePtr& node);
bool is_standalone_component(const TreePtr& tree, const NodePtr& node);
// The component set of an INSTANCE's main component.
NodePtr get_instance_variant_component_set(const TreePtr& tree, const NodePtr& node);
bool is_variant_instance(const TreePtr& tree, const NodePtr& node);
// The COMPONENT an INSTANCE is placed in, walking the node's own parents up to its page.
NodePtr get_enclosing_component_of_instance(const TreePtr& tree, const NodePtr& node);
// The nearest COMPONENT above a node that is not inside an instance's expansion.
NodePtr get_component_by_normal_node(const TreePtr& tree, const NodePtr& node);
// The node or one of its ancestors below the page is a COMPONENT, an INSTANCE or a component set.
bool is_belong_to_component_or_instance(const TreePtr& tree, const NodePtr& node);
// The component the node belongs to; for an instance sub-node, the component its source lies in.
NodePtr get_belong_to_component_node(const TreePtr& tree, const NodePtr& node);
// The text of that component's id; empty when there is none.
std::string get_belong_to_component_id(const TreePtr& tree, const NodePtr& node);

}  // namespace dataproc
