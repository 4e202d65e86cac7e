#pragma once

#include <memory>

#include "bridge/include/bridge/base/handler_context.h"
#include "dataproc/src/tree/tree.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/matrix.h"

namespace bridge {

// Reads and writes single geometric properties of a node for the front end: rotation, absolute
// and relative transform, fill paints. Every write is one commit.
class NodePropertyService {
 public:
  // Reads (access kind 0) run on channel 6, everything else on channel 1.
  std::shared_ptr<Schema::BridgeResult> handle(
      const std::shared_ptr<Schema::NodePropertyServiceRequest>& request,
      const std::shared_ptr<Schema::NodePropertyServiceResponse>& response,
      const std::shared_ptr<HandlerContext>& context);
  std::shared_ptr<Schema::BridgeResult> dispatch(const Schema::NodePropertyServiceRequest& request,
                                                 Schema::NodePropertyServiceResponse& response);

  void accessRotation(const Schema::NodePropertyServiceRequest& request,
                      Schema::NodePropertyServiceResponse& response);
  void readAbsoluteTransform(const Schema::NodePropertyServiceRequest& request,
                             Schema::NodePropertyServiceResponse& response);
  void readFills(const Schema::NodePropertyServiceRequest& request,
                 Schema::NodePropertyServiceResponse& response);
  void accessRelativeTransform(const Schema::NodePropertyServiceRequest& request,
                               Schema::NodePropertyServiceResponse& response);

  // Rotates the node about the centre of its box to the given absolute rotation.
  void setRotation(const dataproc::NodePtr& node, float degrees);
  // Writes a transform given relative to the node's reference frame.
  void setRelativeTransform(const dataproc::NodePtr& node, const vexa::Matrix& m);
  void writeTransform(const dataproc::NodePtr& node, const vexa::Matrix& m);
  vexa::Matrix absoluteTransform(const dataproc::NodePtr& node);
  vexa::Matrix relativeTransform(const dataproc::NodePtr& node);
};

}  // namespace bridge
