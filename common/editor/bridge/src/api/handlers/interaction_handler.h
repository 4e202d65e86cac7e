#pragma once

#include <memory>

#include "bridge/include/bridge/base/handler_context.h"
#include "entity/src/nodes/base_node.h"
#include "foundation/src/context/context_collection.h"
#include "schema_gen/schema.h"

namespace bridge {

using Result = std::shared_ptr<Schema::BridgeResult>;

// Sixteen small APIs about the canvas, the layer panel and the user's role. Every method hands
// its work to Run on a fixed channel (1 for the ones that edit the document, 6 for the others);
// the work reads the engine objects from the bridge adapter at the point of use. A request that
// lacks a field the work needs changes nothing and still succeeds.
class InteractionHandler {
 public:
  Result isAncestor(const std::shared_ptr<Schema::IsAncestorRequest>& request,
                    const std::shared_ptr<Schema::IsAncestorResponse>& response,
                    const std::shared_ptr<HandlerContext>& context);
  Result alignNodes(const std::shared_ptr<Schema::AlignNodesRequest>& request,
                    const std::shared_ptr<Schema::BridgeVoid>& response,
                    const std::shared_ptr<HandlerContext>& context);
  Result restoreComponent(const std::shared_ptr<Schema::BridgeVoid>& request,
                          const std::shared_ptr<Schema::BridgeVoid>& response,
                          const std::shared_ptr<HandlerContext>& context);
  Result editObject(const std::shared_ptr<Schema::EditObjectRequest>& request,
                    const std::shared_ptr<Schema::BridgeVoid>& response,
                    const std::shared_ptr<HandlerContext>& context);
  Result renameFrame(const std::shared_ptr<Schema::RenameFrameRequest>& request,
                     const std::shared_ptr<Schema::BridgeVoid>& response,
                     const std::shared_ptr<HandlerContext>& context);
  Result hasTransparentArea(const std::shared_ptr<Schema::BridgeVoid>& request,
                            const std::shared_ptr<Schema::HasTransparentAreaResponse>& response,
                            const std::shared_ptr<HandlerContext>& context);
  Result getRootNode(const std::shared_ptr<Schema::GetRootNodeRequest>& request,
                     const std::shared_ptr<Schema::GetRootNodeResponse>& response,
                     const std::shared_ptr<HandlerContext>& context);
  Result updateRole(const std::shared_ptr<Schema::UpdateRoleRequest>& request,
                    const std::shared_ptr<Schema::UpdateRoleResponse>& response,
                    const std::shared_ptr<HandlerContext>& context);
  Result updateDataUpload(const std::shared_ptr<Schema::UpdateDataUploadRequest>& request,
                          const std::shared_ptr<Schema::UpdateDataUploadResponse>& response,
                          const std::shared_ptr<HandlerContext>& context);
  Result getCurrentVersion(const std::shared_ptr<Schema::GetCurrentVersionRequest>& request,
                           const std::shared_ptr<Schema::GetCurrentVersionResponse>& response,
                           const std::shared_ptr<HandlerContext>& context);
  Result multiPlayerCursors(const std::shared_ptr<Schema::MultiPlayerCursorsRequest>& request,
                            const std::shared_ptr<Schema::MultiPlayerCursorsResponse>& response,
                            const std::shared_ptr<HandlerContext>& context);
  Result buildIdPathToPage(const std::shared_ptr<Schema::BuildIdPathToPageRequest>& request,
                           const std::shared_ptr<Schema::BuildIdPathToPageResponse>& response,
                           const std::shared_ptr<HandlerContext>& context);
  Result getNodesShouldExpand(const std::shared_ptr<Schema::GetNodesShouldExpandRequest>& request,
                              const std::shared_ptr<Schema::GetNodesShouldExpandResponse>& response,
                              const std::shared_ptr<HandlerContext>& context);
  Result getLayerTreeNodeProperties(
      const std::shared_ptr<Schema::GetLayerTreeNodePropertiesRequest>& request,
      const std::shared_ptr<Schema::GetLayerTreeNodePropertiesResponse>& response,
      const std::shared_ptr<HandlerContext>& context);
  Result hitTestAllLayers(const std::shared_ptr<Schema::HitTestAllLayersRequest>& request,
                          const std::shared_ptr<Schema::HitTestAllLayersResponse>& response,
                          const std::shared_ptr<HandlerContext>& context);
  Result getResetStyleIdForText(const std::shared_ptr<Schema::GetResetStyleIdForTextRequest>& request,
                                const std::shared_ptr<Schema::GetResetStyleIdForTextResponse>& response,
                                const std::shared_ptr<HandlerContext>& context);

 private:
  // Brings the interaction layer, the edit lock, the develop highlights and the selection
  // controls of every page in line with the role.
  void applyRole(foundation::RoleType role, bool dataUpload);
  void setFurthestAncestorHighlight(foundation::RoleType role,
                                    const std::shared_ptr<entity::BaseNodeMixin>& page);
};

// True when a fill or stroke paint of the node is of one of the two special kinds (5 and 7).
bool hasSpecialPaint(const std::shared_ptr<entity::BaseNodeMixin>& node);
// Starts in-place editing of the current page's single selected vector.
void editSelectedVector();
// Ends in-place editing of the current edit target.
void editCurrentTarget();

}  // namespace bridge
