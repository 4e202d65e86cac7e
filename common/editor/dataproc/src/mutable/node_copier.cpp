#include "dataproc/src/mutable/node_copier.h"

#include <unordered_map>
#include <vector>

#include "dataproc/src/channels/data_channel.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/tree/editor.h"
#include "entity/src/nodes/base_node.h"

namespace dataproc {

namespace {

constexpr uint32_t kTableCellType = 30;
constexpr uint32_t kDataChannelWithinDocument = 2;

// The page copier differs from the default one only by its registry place: what lies under a
// page is its children, as for any other node.
class PageNodeCopier : public NodeCopier {};

const std::unordered_map<uint32_t, std::shared_ptr<NodeCopier>>& copiers() {
  static const std::unordered_map<uint32_t, std::shared_ptr<NodeCopier>> registry{
      {kPageNodeType, std::make_shared<PageNodeCopier>()},
      {0, std::make_shared<NodeCopier>()},
  };
  return registry;
}

}  // namespace

std::shared_ptr<entity::SharedProperty> NodeCopier::copyProperties(const NodePtr& source) {
  auto own = source->ownProperty();
  auto property = own ? own->clone() : std::make_shared<entity::SharedProperty>();
  if (!property->has(4, false)) property->set(4, nodeTypeOf(source));
  return property;
}

void NodeCopier::assignFreshId(GUIDGenerator& ids, entity::SharedProperty& property) {
  property.setGuid(ids.generateNodeId());
}

NodePtr NodeCopier::copyNode(GUIDGenerator& ids, const NodePtr& source) {
  if (!source) return nullptr;
  auto property = copyProperties(source);
  assignFreshId(ids, *property);
  NodePtr copy = entity::make_scene_node(property);
  return copy ? copy : std::make_shared<entity::BaseNodeMixin>(property);
}

void NodeCopier::copyContent(const DuplicationContext& context, const std::shared_ptr<GUIDGenerator>& ids,
                             const NodePtr& source, const NodePtr& copy) {
  if (!context.tree || !source || !copy) return;
  std::vector<entity::NodeIdPtr> children = context.tree->childIdsOf(source->nodeId());
  if (children.empty()) return;
  auto channel = build_channel_data(context.tree, context.tree, ids, kDataChannelWithinDocument);
  collect_channel_nodes(channel, children, copy);
}

const std::shared_ptr<NodeCopier>& node_copier_for(uint32_t type) {
  auto it = copiers().find(type);
  return it != copiers().end() ? it->second : copiers().at(0);
}

NodePtr duplicate_node(const DuplicationContext& context, const NodePtr& node,
                       std::optional<int64_t> position) {
  uint32_t type = nodeTypeOf(node);
  if (!node || type == kTableCellType || type == kDocumentNodeType || !context.tree || !context.ids)
    return nullptr;
  const std::shared_ptr<NodeCopier>& copier = node_copier_for(type);
  NodePtr copy = copier->copyNode(*context.ids, node);
  NodePtr parent;
  if (type == kPageNodeType) {
    parent = context.tree->getParent(node);
  } else if (context.currentPage) {
    parent = context.currentPage();
  }
  if (!parent || !copy) return nullptr;
  int64_t at = position ? *position : int64_t(context.tree->getChildren(parent).size());
  InsertNodesTask insert(context.tree, parent, {copy}, at);
  insert.perform();
  copier->copyContent(context, context.ids, node, copy);
  if (NodeTreeEditor* editor = context.tree->editor()) editor->commit(context.commander, 0);
  return copy;
}

void clear_library_identity(const std::shared_ptr<entity::SharedProperty>& property) {
  if (!property) return;
  for (uint32_t field : {386u, 387u, 119u, 163u}) property->erase(field);
  property->set(80, 1);
}

}  // namespace dataproc
