#pragma once

#include <memory>

#include "bridge/include/bridge/base/handler_context.h"
#include "dataproc/src/tree/tree.h"
#include "schema_gen/schema.h"

namespace bridge {

// The children requests of the front end. Nodes are placed under a parent only where that makes
// no cycle.
class NodeChildrenService {
 public:
  std::shared_ptr<Schema::BridgeResult> handle(
      const std::shared_ptr<Schema::NodeChildrenServiceRequest>& request,
      const std::shared_ptr<Schema::NodeChildrenServiceResponse>& response,
      const std::shared_ptr<HandlerContext>& context);
  std::shared_ptr<Schema::BridgeResult> dispatch(const Schema::NodeChildrenServiceRequest& request,
                                                 Schema::NodeChildrenServiceResponse& response);
  // Kind 1: moves the named nodes under the parent at the index, leaving out those that would
  // create a cycle; one commit.
  void insertChildren(const Schema::NodeChildrenServiceRequest& request);
  // True when placing the node under the parent would put it inside itself. A parent that is
  // neither a container nor a page cannot take the node either: true.
  bool wouldCreateCycle(const dataproc::NodePtr& parent, const dataproc::NodePtr& node);
};

}  // namespace bridge
