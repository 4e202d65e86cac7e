#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/include/bridge/base/handler_context.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace bridge {

// Request kinds of the node service.
enum class NodeServiceKind : int32_t {
  Create = 0,
  Get = 1,
  Update = 2,
  Remove = 3,
  Duplicate = 4,
  DuplicateNamed = 5
};

// The node service of the web front end: creates, reads, changes, duplicates and removes document
// nodes. Each request runs on the document thread through Run and forms one undo step.
class NodeService {
 public:
  // Runs the request on channel 6 (reads) or 1 (everything else) and waits for it; exceptions of
  // the work are rethrown here.
  std::shared_ptr<Schema::BridgeResult> handle(const std::shared_ptr<Schema::NodeServiceRequest>& request,
                                               const std::shared_ptr<Schema::NodeServiceResponse>& response,
                                               const std::shared_ptr<HandlerContext>& context);
  // The body Run executes: the work of the request's kind.
  std::shared_ptr<Schema::BridgeResult> dispatch(const Schema::NodeServiceRequest& request,
                                                 Schema::NodeServiceResponse& response);

  // Creation.
  dataproc::NodePtr createPage(int32_t index, const std::string& name, bool divider);
  void switchToPage(const dataproc::NodePtr& page);
  dataproc::NodePtr createNode(uint32_t type, int32_t index);
  dataproc::NodePtr createFrame(const std::string& name, float width, float height, int32_t index);
  // Imports the first SVG document of the text onto the current page as one undo step; the
  // response holds the first created frame.
  void createFromSvg(const std::string& svg, bool select, Schema::NodeServiceResponse& response);
  void selectNode(const dataproc::NodeList& nodes);
  void applyCreationDefaults(const dataproc::NodePtr& node, uint32_t type);
  // The name of a copy of the page: its trailing number raised to the first free one.
  std::string nextPageName(const dataproc::NodePtr& page);
  void registerPage(const entity::NodeIdPtr& page);

  // Removal.
  void removeNode(const Schema::NodeServiceRequest& request);
  void removeSceneNode(const dataproc::NodePtr& node);
  void removePage(const dataproc::NodePtr& page);

  // Hooks on a pending change before it is committed.
  void normalizeVectorChange(const dataproc::NodePtr& node, entity::SharedProperty& change);

 private:
  void handleCreatePage(const Schema::NodeServiceRequest& request, Schema::NodeServiceResponse& response);
  void handleCreateNode(const Schema::NodeServiceRequest& request, Schema::NodeServiceResponse& response);
  void handleGetNode(const Schema::NodeServiceRequest& request, Schema::NodeServiceResponse& response);
  void handleUpdateNode(const Schema::NodeServiceRequest& request);
  void handleDuplicate(const Schema::NodeServiceRequest& request, Schema::NodeServiceResponse& response,
                       bool newName);
  dataproc::NodePtr currentPage() const;
};

}  // namespace bridge
