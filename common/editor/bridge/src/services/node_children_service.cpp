#include "bridge/src/services/node_children_service.h"

#include "absl/log/log.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/src/services/editing_services.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/mutable/move_nodes_task.h"
#include "dataproc/src/node_types.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/utils/node_ancestry.h"

namespace bridge {
namespace {

constexpr uint32_t kPageType = 2;
constexpr int32_t kInsertChildren = 1;

bool isContainer(const dataproc::NodePtr& node) {
  return node && dataproc::is_container_type(node->nodeType());
}

}  // namespace

std::shared_ptr<Schema::BridgeResult> NodeChildrenService::handle(
    const std::shared_ptr<Schema::NodeChildrenServiceRequest>& request,
    const std::shared_ptr<Schema::NodeChildrenServiceResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(foundation::ThreadChannel::MainQueue, context,
             [this, request, response] { return dispatch(*request, *response); });
}

std::shared_ptr<Schema::BridgeResult> NodeChildrenService::dispatch(
    const Schema::NodeChildrenServiceRequest& request, Schema::NodeChildrenServiceResponse&) {
  if (request.method() && int32_t(*request.method()) == kInsertChildren) insertChildren(request);
  return std::make_shared<Schema::BridgeResult>();
}

void NodeChildrenService::insertChildren(const Schema::NodeChildrenServiceRequest& request) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree || !request.parentId()) return;
  dataproc::NodePtr parent = tree->getNodeImpl(entity::convertNodeId(*request.parentId()));
  if (!parent) return;
  LOG(INFO) << " insert children to parent: " << dataproc::guids_to_string(*parent->nodeId());
  dataproc::NodeList nodes;
  if (request.nodeIds()) {
    for (const std::string& text : *request.nodeIds()) {
      dataproc::NodePtr node = tree->getNodeImpl(entity::convertNodeId(text));
      if (node && !wouldCreateCycle(parent, node)) nodes.push_back(node);
    }
  }
  if (nodes.empty()) return;
  const size_t index = request.index() ? *request.index() : SIZE_MAX;
  dataproc::MoveNodesTask move(tree, parent, nodes, index);
  move.setKeepAbsolutePosition(request.keepPosition() && *request.keepPosition());
  move.perform();
  commitEdits(0);
}

bool NodeChildrenService::wouldCreateCycle(const dataproc::NodePtr& parent, const dataproc::NodePtr& node) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!isContainer(node)) return false;
  if (!isContainer(parent)) return !(parent && uint32_t(parent->nodeType()) == kPageType);
  if (dataproc::sameId(parent->nodeId(), node->nodeId())) return true;
  return tree && foundation::hasAncestorWithSameId(node, parent, *tree);
}

}  // namespace bridge
