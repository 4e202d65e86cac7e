#include "bridge/src/services/node_property_service.h"

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/src/services/editing_services.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/paint_lists.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "dataproc/src/utils/schema_vector.h"
#include "entity/src/property/interned_values.h"
#include "entity/src/utils/node_id_convert.h"
#include "geometry/src/calculate.h"

namespace bridge {
namespace {

constexpr int32_t kRead = 0;
constexpr int32_t kWrite = 1;
constexpr uint32_t kPageType = 2;

int32_t accessOf(const Schema::NodePropertyServiceRequest& request) {
  return request.access() ? int32_t(*request.access()) : -1;
}

dataproc::NodePtr nodeOf(const Schema::NodePropertyServiceRequest& request) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  return tree && request.nodeId() ? tree->getNodeImpl(entity::convertNodeId(*request.nodeId())) : nullptr;
}

}  // namespace

std::shared_ptr<Schema::BridgeResult> NodePropertyService::handle(
    const std::shared_ptr<Schema::NodePropertyServiceRequest>& request,
    const std::shared_ptr<Schema::NodePropertyServiceResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  const bool read = request && request->access() && int32_t(*request->access()) == kRead;
  const auto channel = read ? foundation::ThreadChannel(6) : foundation::ThreadChannel::MainQueue;
  return Run(channel, context, [this, request, response] { return dispatch(*request, *response); });
}

std::shared_ptr<Schema::BridgeResult> NodePropertyService::dispatch(
    const Schema::NodePropertyServiceRequest& request, Schema::NodePropertyServiceResponse& response) {
  auto result = std::make_shared<Schema::BridgeResult>();
  if (!request.property()) return result;
  switch (int32_t(*request.property())) {
    case 0:
      accessRotation(request, response);
      break;
    case 1:
      readAbsoluteTransform(request, response);
      break;
    case 2:
      readFills(request, response);
      break;
    case 5:
      accessRelativeTransform(request, response);
      break;
    default:
      break;
  }
  return result;
}

void NodePropertyService::accessRotation(const Schema::NodePropertyServiceRequest& request,
                                         Schema::NodePropertyServiceResponse& response) {
  dataproc::NodePtr node = nodeOf(request);
  if (accessOf(request) == kWrite) {
    if (node) setRotation(node, request.rotation() ? *request.rotation() : 0);
  } else if (accessOf(request) == kRead) {
    response.set_rotation(geometry::getRotationDegrees(absoluteTransform(node)));
  }
}

void NodePropertyService::setRotation(const dataproc::NodePtr& node, float degrees) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree || !node) return;
  dataproc::NodePtr parent = tree->getParent(node);
  if (!parent) return;
  const vexa::Point pivot =
      dataproc::map_rect_center(entity::getNodeSize(node), entity::getNodeTransform(node));
  const vexa::Matrix a = absoluteTransform(node);
  vexa::Matrix rotation;
  rotation.setRotate(degrees - geometry::getRotationDegrees(a), pivot.x, pivot.y);
  const vexa::Matrix b = vexa::Matrix::Concat(rotation, a);
  writeTransform(node, dataproc::nodeTypeOf(parent) == kPageType
                           ? b
                           : geometry::relativeMatrix(b, absoluteTransform(parent)));
}

vexa::Matrix NodePropertyService::absoluteTransform(const dataproc::NodePtr& node) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  return node && tree ? dataproc::NodeBounding(node, tree).absoluteTransform() : vexa::Matrix();
}

vexa::Matrix NodePropertyService::relativeTransform(const dataproc::NodePtr& node) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  return node && tree ? dataproc::NodeBounding(node, tree).relativeNonGroupTransform() : vexa::Matrix();
}

void NodePropertyService::readAbsoluteTransform(const Schema::NodePropertyServiceRequest& request,
                                                Schema::NodePropertyServiceResponse& response) {
  if (accessOf(request) == kRead)
    response.set_transform(dataproc::to_schema_matrix(absoluteTransform(nodeOf(request))));
}

void NodePropertyService::readFills(const Schema::NodePropertyServiceRequest& request,
                                    Schema::NodePropertyServiceResponse& response) {
  if (accessOf(request) != kRead) return;
  dataproc::NodePtr node = nodeOf(request);
  response.set_fillPaints(node ? dataproc::clone_schema_vector(dataproc::get_fill_paints(node))
                               : entity::PaintList());
}

void NodePropertyService::accessRelativeTransform(const Schema::NodePropertyServiceRequest& request,
                                                  Schema::NodePropertyServiceResponse& response) {
  dataproc::NodePtr node = nodeOf(request);
  if (accessOf(request) == kWrite) {
    if (node && request.transform()) setRelativeTransform(node, dataproc::to_matrix(*request.transform()));
  } else if (accessOf(request) == kRead) {
    response.set_transform(dataproc::to_schema_matrix(relativeTransform(node)));
  }
}

void NodePropertyService::setRelativeTransform(const dataproc::NodePtr& node, const vexa::Matrix& m) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree || !node) return;
  dataproc::NodePtr parent = tree->getParent(node);
  dataproc::NodePtr frame = tree->getReferenceFrame(node);
  const bool same =
      parent == frame || (parent && frame && dataproc::sameId(parent->nodeId(), frame->nodeId()));
  writeTransform(node, same ? m : geometry::relativeMatrix(m, relativeTransform(parent)));
}

void NodePropertyService::writeTransform(const dataproc::NodePtr& node, const vexa::Matrix& m) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree) return;
  auto change = std::make_shared<entity::SharedProperty>();
  entity::emit_interned_value(*change, dataproc::to_schema_matrix(m));
  dataproc::SetPropertiesTask(tree, {{node, change}}, true).perform();
  commitEdits(0);
}

}  // namespace bridge
