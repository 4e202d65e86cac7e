#include "dataproc/src/component_membership.h"

#include <unordered_set>
#include <vector>

#include "dataproc/src/node_kinds.h"
#include "entity/src/nodes/node_classes.h"
#include "entity/src/utils/node_id_convert.h"

namespace dataproc {
namespace {

bool isType(const NodePtr& node, Schema::NodeType type) {
  return node && node->nodeType() == type;
}

bool isNested(const NodePtr& node) {
  return node && node->hasNestedId();
}

// Steps from node to node by `next` until it gives nothing or `stop` answers; a repeat ends the
// walk with nothing.
NodePtr walkUntil(NodePtr node, const std::function<NodePtr(const NodePtr&)>& next,
                  const std::function<bool(const NodePtr&)>& stop) {
  std::unordered_set<const entity::BaseNodeMixin*> seen;
  while (node) {
    if (!seen.insert(node.get()).second) return nullptr;
    if (stop(node)) return node;
    node = next(node);
  }
  return nullptr;
}

}  // namespace

bool walk_ancestors(const TreePtr& tree, const NodePtr& node,
                    const std::function<bool(const NodePtr&)>& visitor, bool includeSelf) {
  if (!tree || !node) return true;
  std::unordered_set<const entity::BaseNodeMixin*> seen{node.get()};
  if (includeSelf && !visitor(node)) return true;
  NodePtr current = tree->parentOf(*node);
  while (current) {
    if (!seen.insert(current.get()).second) return false;
    if (!visitor(current)) return true;
    current = tree->parentOf(*current);
  }
  return true;
}

bool is_component_set(const NodePtr& node) {
  return is_state_group(node);
}

NodePtr get_variant_component_set(const TreePtr& tree, const NodePtr& node) {
  if (!tree || !isType(node, Schema::NodeType::COMPONENT)) return nullptr;
  NodePtr parent = tree->parentOf(*node);
  return is_component_set(parent) ? parent : nullptr;
}

bool is_variant_component(const TreePtr& tree, const NodePtr& node) {
  return get_variant_component_set(tree, node) != nullptr;
}

bool is_standalone_component(const TreePtr& tree, const NodePtr& node) {
  return isType(node, Schema::NodeType::COMPONENT) && !get_variant_component_set(tree, node);
}

NodePtr get_instance_variant_component_set(const TreePtr& tree, const NodePtr& node) {
  if (!tree || !isType(node, Schema::NodeType::INSTANCE)) return nullptr;
  auto scene = std::dynamic_pointer_cast<entity::SceneNode>(node);
  NodePtr main = scene ? scene->resolveMainComponent() : nullptr;
  if (!main || !main->nodeId()) return nullptr;
  NodePtr found = tree->nodeById(main->nodeId());
  return found ? get_variant_component_set(tree, found) : nullptr;
}

bool is_variant_instance(const TreePtr& tree, const NodePtr& node) {
  return get_instance_variant_component_set(tree, node) != nullptr;
}

NodePtr get_enclosing_component_of_instance(const TreePtr&, const NodePtr& node) {
  if (!isType(node, Schema::NodeType::INSTANCE)) return nullptr;
  NodePtr found = walkUntil(
      node, [](const NodePtr& n) { return n->parent(); },
      [](const NodePtr& n) {
        return isType(n, Schema::NodeType::COMPONENT) || isType(n, Schema::NodeType::PAGE);
      });
  return isType(found, Schema::NodeType::COMPONENT) ? found : nullptr;
}

NodePtr get_component_by_normal_node(const TreePtr& tree, const NodePtr& node) {
  if (!tree || !node || isNested(node)) return nullptr;
  NodePtr result;
  walk_ancestors(
      tree, node,
      [&](const NodePtr& n) {
        if (isType(n, Schema::NodeType::COMPONENT)) result = n;
        return !result && !isType(n, Schema::NodeType::PAGE);
      },
      false);
  return result;
}

bool is_belong_to_component_or_instance(const TreePtr& tree, const NodePtr& node) {
  if (!tree || !node) return false;
  bool belongs = false;
  walk_ancestors(
      tree, node,
      [&](const NodePtr& n) {
        if (isType(n, Schema::NodeType::PAGE)) return false;
        belongs = isType(n, Schema::NodeType::COMPONENT) || isType(n, Schema::NodeType::INSTANCE) ||
                  is_component_set(n);
        return !belongs;
      },
      true);
  return belongs;
}

NodePtr get_belong_to_component_node(const TreePtr& tree, const NodePtr& node) {
  if (!tree || !node || !node->nodeId()) return nullptr;
  if (isNested(node)) {
    NodePtr normal = walkUntil(
        node,
        [](const NodePtr& n) {
          NodePtr source = n->inheritFrom() ? n->inheritSource() : nullptr;
          return source ? source : n->parent();
        },
        [](const NodePtr& n) { return !isNested(n); });
    return normal ? get_belong_to_component_node(tree, normal) : nullptr;
  }
  if (isType(node, Schema::NodeType::COMPONENT) || is_component_set(node)) return nullptr;
  return get_component_by_normal_node(tree, node);
}

std::string get_belong_to_component_id(const TreePtr& tree, const NodePtr& node) {
  NodePtr component = get_belong_to_component_node(tree, node);
  if (!component || !component->nodeId()) return std::string();
  return entity::nodeIdToString(component->nodeId());
}

}  // namespace dataproc
