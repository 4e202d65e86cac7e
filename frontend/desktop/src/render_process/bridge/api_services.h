#pragma once
// The handlers the API entries reach, gathered under `tovra::api`. A handler the engine does not
// have yet is a placeholder whose every call answers success with an empty response; when the
// real class lands, its placeholder line here becomes a using-declaration of it.

#include <memory>

#include "bridge/include/bridge/base/handler_context.h"
#include "schema_gen/schema.h"

namespace tovra::api {

using ResultPtr = std::shared_ptr<Schema::BridgeResult>;
using ContextPtr = std::shared_ptr<bridge::HandlerContext>;

// A service that answers every request with an empty response and no error.
struct PlaceholderService {
  template <typename Request, typename Response>
  ResultPtr handle(const std::shared_ptr<Request>&, std::shared_ptr<Response>&, const ContextPtr&) {
    return nullptr;
  }
};

#define TOVRA_PLACEHOLDER_SERVICE(Class) \
  class Class : public PlaceholderService {};

TOVRA_PLACEHOLDER_SERVICE(NodeService)
TOVRA_PLACEHOLDER_SERVICE(NodeChildrenService)
TOVRA_PLACEHOLDER_SERVICE(NodePropertyService)
TOVRA_PLACEHOLDER_SERVICE(NodeInteractionService)
TOVRA_PLACEHOLDER_SERVICE(NodeFunctionService)
TOVRA_PLACEHOLDER_SERVICE(InstanceFunctionService)
TOVRA_PLACEHOLDER_SERVICE(DataCleaningService)
TOVRA_PLACEHOLDER_SERVICE(CurrentPageService)
TOVRA_PLACEHOLDER_SERVICE(ZoomService)
TOVRA_PLACEHOLDER_SERVICE(ViewportService)
TOVRA_PLACEHOLDER_SERVICE(LayoutAnalysisService)
TOVRA_PLACEHOLDER_SERVICE(ViewService)
TOVRA_PLACEHOLDER_SERVICE(RenderStyleService)
TOVRA_PLACEHOLDER_SERVICE(ScaleService)
TOVRA_PLACEHOLDER_SERVICE(PixelGridService)
TOVRA_PLACEHOLDER_SERVICE(EyeDropperService)
TOVRA_PLACEHOLDER_SERVICE(PasteboardService)
TOVRA_PLACEHOLDER_SERVICE(SelectionService)
TOVRA_PLACEHOLDER_SERVICE(SelectAreaService)
TOVRA_PLACEHOLDER_SERVICE(SelectAreaBatchService)
TOVRA_PLACEHOLDER_SERVICE(SelectionColorsService)
TOVRA_PLACEHOLDER_SERVICE(ConvertSelectionService)
TOVRA_PLACEHOLDER_SERVICE(ImageService)
TOVRA_PLACEHOLDER_SERVICE(ComponentService)
TOVRA_PLACEHOLDER_SERVICE(ComponentVariantService)
TOVRA_PLACEHOLDER_SERVICE(ComponentSetService)
TOVRA_PLACEHOLDER_SERVICE(ComponentPropertyService)
TOVRA_PLACEHOLDER_SERVICE(ResourceService)
TOVRA_PLACEHOLDER_SERVICE(EditModeService)
TOVRA_PLACEHOLDER_SERVICE(SmartSelectRegionService)
TOVRA_PLACEHOLDER_SERVICE(RegionScreenshotService)
TOVRA_PLACEHOLDER_SERVICE(VideoExportService)
TOVRA_PLACEHOLDER_SERVICE(CollabStackService)
TOVRA_PLACEHOLDER_SERVICE(CollabService)
TOVRA_PLACEHOLDER_SERVICE(TextInputService)
TOVRA_PLACEHOLDER_SERVICE(TextLostFontService)
TOVRA_PLACEHOLDER_SERVICE(TextStyleService)
TOVRA_PLACEHOLDER_SERVICE(DefaultValueService)
TOVRA_PLACEHOLDER_SERVICE(AutoLayoutService)
TOVRA_PLACEHOLDER_SERVICE(SharedStyleService)
TOVRA_PLACEHOLDER_SERVICE(CommentService)
TOVRA_PLACEHOLDER_SERVICE(BootstrapService)
TOVRA_PLACEHOLDER_SERVICE(CopyImageService)
TOVRA_PLACEHOLDER_SERVICE(LibraryService)
TOVRA_PLACEHOLDER_SERVICE(LoggerService)
TOVRA_PLACEHOLDER_SERVICE(NodeLimitsService)
TOVRA_PLACEHOLDER_SERVICE(DevAssetService)
TOVRA_PLACEHOLDER_SERVICE(DesignSystemService)
TOVRA_PLACEHOLDER_SERVICE(CalculateValueService)
TOVRA_PLACEHOLDER_SERVICE(PositionCalcService)
TOVRA_PLACEHOLDER_SERVICE(NodeSearchService)
TOVRA_PLACEHOLDER_SERVICE(ShortcutService)
TOVRA_PLACEHOLDER_SERVICE(VariableService)
TOVRA_PLACEHOLDER_SERVICE(AnimationService)
TOVRA_PLACEHOLDER_SERVICE(PlatformService)
TOVRA_PLACEHOLDER_SERVICE(MultiCollabService)
TOVRA_PLACEHOLDER_SERVICE(PluginDataService)
TOVRA_PLACEHOLDER_SERVICE(TextShortcutService)
TOVRA_PLACEHOLDER_SERVICE(PagingService)
TOVRA_PLACEHOLDER_SERVICE(ActivityService)
TOVRA_PLACEHOLDER_SERVICE(GuidelineService)

#undef TOVRA_PLACEHOLDER_SERVICE

// The interaction handler: one method per API it serves.
class InteractionHandler {
 public:
#define TOVRA_PLACEHOLDER_METHOD(method)                                                             \
  template <typename Request, typename Response>                                                     \
  ResultPtr method(const std::shared_ptr<Request>&, std::shared_ptr<Response>&, const ContextPtr&) { \
    return nullptr;                                                                                  \
  }
  TOVRA_PLACEHOLDER_METHOD(isAncestor)
  TOVRA_PLACEHOLDER_METHOD(alignNodes)
  TOVRA_PLACEHOLDER_METHOD(restoreComponent)
  TOVRA_PLACEHOLDER_METHOD(editObject)
  TOVRA_PLACEHOLDER_METHOD(renameFrame)
  TOVRA_PLACEHOLDER_METHOD(hasTransparentArea)
  TOVRA_PLACEHOLDER_METHOD(getRootNode)
  TOVRA_PLACEHOLDER_METHOD(updateRole)
  TOVRA_PLACEHOLDER_METHOD(updateDataUpload)
  TOVRA_PLACEHOLDER_METHOD(getCurrentVersion)
  TOVRA_PLACEHOLDER_METHOD(multiPlayerCursors)
  TOVRA_PLACEHOLDER_METHOD(buildIdPathToPage)
  TOVRA_PLACEHOLDER_METHOD(getLayerTreeNodeProperties)
  TOVRA_PLACEHOLDER_METHOD(getNodesShouldExpand)
  TOVRA_PLACEHOLDER_METHOD(getResetStyleIdForText)
  TOVRA_PLACEHOLDER_METHOD(hitTestAllLayers)
#undef TOVRA_PLACEHOLDER_METHOD
};

// The handlers without an instance.
#define TOVRA_PLACEHOLDER_FUNCTION(name)                                                           \
  template <typename Request, typename Response>                                                   \
  ResultPtr name(const std::shared_ptr<Request>&, std::shared_ptr<Response>&, const ContextPtr&) { \
    return nullptr;                                                                                \
  }
TOVRA_PLACEHOLDER_FUNCTION(exportImage)
TOVRA_PLACEHOLDER_FUNCTION(exportDocument)
TOVRA_PLACEHOLDER_FUNCTION(textFontLoader)
TOVRA_PLACEHOLDER_FUNCTION(lyrxPrepareImport)
TOVRA_PLACEHOLDER_FUNCTION(lyrxImport)
#undef TOVRA_PLACEHOLDER_FUNCTION

}  // namespace tovra::api
