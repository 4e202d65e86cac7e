#include "frontend/desktop/src/render_process/bridge/api_entries.h"

#include <memory>

#include "bridge/include/bridge/base/handler_dispatch.h"
#include "frontend/desktop/src/render_process/bridge/api_services.h"

namespace tovra {

namespace {

// One instance per handler class for the whole process. Function-local statics are destroyed in
// the reverse order of their creation.
template <typename T>
T& instance() {
  static const std::shared_ptr<T> object = std::make_shared<T>();
  return *object;
}

template <typename Field>
using MessageOf = typename std::invoke_result_t<Field, const Schema::BridgeResponse&>::element_type;

// The callback of one API: a fresh response message in the API's field, filled by the handler
// when the dispatcher lets the API run.
#define TOVRA_API_CALLBACK(name, call)                                                      \
  std::shared_ptr<Schema::BridgeResult> name##Callback(                                     \
      const Schema::BridgeRequest& bridgeRequest, Schema::BridgeResponse& bridgeResponse,   \
      const std::shared_ptr<bridge::HandlerContext>& context, bool run) {                   \
    auto response = std::make_shared<MessageOf<decltype(&Schema::BridgeResponse::name)>>(); \
    std::shared_ptr<Schema::BridgeResult> result;                                           \
    if (run) {                                                                              \
      const auto request = bridgeRequest.name();                                            \
      result = call;                                                                        \
    }                                                                                       \
    bridgeResponse.set_##name(response);                                                    \
    return result;                                                                          \
  }                                                                                         \
  int32_t name##Entry(int32_t requestHandle) {                                              \
    return bridge::dispatchApi(requestHandle, #name, &name##Callback);                      \
  }

#define TOVRA_FREE(name, function) TOVRA_API_CALLBACK(name, api::function(request, response, context))
#define TOVRA_INTERACTION(name) \
  TOVRA_API_CALLBACK(name, instance<api::InteractionHandler>().name(request, response, context))
#define TOVRA_SERVICE(name, Class) \
  TOVRA_API_CALLBACK(name, instance<api::Class>().handle(request, response, context))

// The APIs in the order of the page's table.
#define TOVRA_API_ROWS(FREE, INTERACTION, SERVICE)            \
  FREE(exportImage, exportImage)                              \
  FREE(exportDocument, exportDocument)                        \
  FREE(textFontLoader, textFontLoader)                        \
  INTERACTION(isAncestor)                                     \
  INTERACTION(alignNodes)                                     \
  INTERACTION(restoreComponent)                               \
  INTERACTION(editObject)                                     \
  INTERACTION(renameFrame)                                    \
  INTERACTION(hasTransparentArea)                             \
  INTERACTION(getRootNode)                                    \
  INTERACTION(updateRole)                                     \
  INTERACTION(updateDataUpload)                               \
  INTERACTION(getCurrentVersion)                              \
  INTERACTION(multiPlayerCursors)                             \
  INTERACTION(buildIdPathToPage)                              \
  INTERACTION(getLayerTreeNodeProperties)                     \
  INTERACTION(getNodesShouldExpand)                           \
  INTERACTION(getResetStyleIdForText)                         \
  SERVICE(nodeService, NodeService)                           \
  SERVICE(nodeChildrenService, NodeChildrenService)           \
  SERVICE(nodePropertyService, NodePropertyService)           \
  SERVICE(nodeInteractionService, NodeInteractionService)     \
  SERVICE(nodeFunctionService, NodeFunctionService)           \
  SERVICE(instanceFunctionService, InstanceFunctionService)   \
  SERVICE(dataCleaningService, DataCleaningService)           \
  SERVICE(currentPageService, CurrentPageService)             \
  SERVICE(zoomService, ZoomService)                           \
  SERVICE(viewportService, ViewportService)                   \
  SERVICE(layoutAnalysisService, LayoutAnalysisService)       \
  SERVICE(renderStyleService, RenderStyleService)             \
  SERVICE(scaleService, ScaleService)                         \
  SERVICE(pixelGridService, PixelGridService)                 \
  SERVICE(guidelineService, GuidelineService)                 \
  SERVICE(eyeDropperService, EyeDropperService)               \
  SERVICE(pasteboardService, PasteboardService)               \
  SERVICE(selectionService, SelectionService)                 \
  SERVICE(selectAreaService, SelectAreaService)               \
  SERVICE(selectAreaBatchService, SelectAreaBatchService)     \
  SERVICE(selectionColorsService, SelectionColorsService)     \
  SERVICE(convertSelectionService, ConvertSelectionService)   \
  SERVICE(imageService, ImageService)                         \
  SERVICE(componentService, ComponentService)                 \
  SERVICE(componentVariantService, ComponentVariantService)   \
  SERVICE(componentSetService, ComponentSetService)           \
  SERVICE(componentPropertyService, ComponentPropertyService) \
  SERVICE(resourceService, ResourceService)                   \
  SERVICE(editModeService, EditModeService)                   \
  SERVICE(smartSelectRegionService, SmartSelectRegionService) \
  SERVICE(regionScreenshotService, RegionScreenshotService)   \
  SERVICE(videoExportService, VideoExportService)             \
  SERVICE(collabStackService, CollabStackService)             \
  SERVICE(collabService, CollabService)                       \
  SERVICE(textInputService, TextInputService)                 \
  SERVICE(lostFontsService, TextLostFontService)              \
  SERVICE(textStyleService, TextStyleService)                 \
  SERVICE(defaultValueService, DefaultValueService)           \
  SERVICE(autoLayoutService, AutoLayoutService)               \
  SERVICE(sharedStyleService, SharedStyleService)             \
  SERVICE(commentService, CommentService)                     \
  SERVICE(bootstrapService, BootstrapService)                 \
  SERVICE(copyImageService, CopyImageService)                 \
  SERVICE(libraryService, LibraryService)                     \
  SERVICE(loggerService, LoggerService)                       \
  SERVICE(nodeLimitsService, NodeLimitsService)               \
  SERVICE(devAssetService, DevAssetService)                   \
  SERVICE(calculateValueService, CalculateValueService)       \
  SERVICE(nodeSearchService, NodeSearchService)               \
  SERVICE(shortcutService, ShortcutService)                   \
  SERVICE(variableService, VariableService)                   \
  SERVICE(animationService, AnimationService)                 \
  SERVICE(platformService, PlatformService)                   \
  SERVICE(multiCollabService, MultiCollabService)             \
  SERVICE(pluginDataService, PluginDataService)               \
  SERVICE(textShortcutService, TextShortcutService)           \
  SERVICE(pagingService, PagingService)                       \
  SERVICE(activityService, ActivityService)                   \
  SERVICE(positionCalcService, PositionCalcService)           \
  SERVICE(viewService, ViewService)                           \
  FREE(lyrxPrepareImport, lyrxPrepareImport)                  \
  FREE(lyrxImport, lyrxImport)                                \
  INTERACTION(hitTestAllLayers)

TOVRA_API_ROWS(TOVRA_FREE, TOVRA_INTERACTION, TOVRA_SERVICE)

}  // namespace

void createApiHandlers() {
  static const bool created = [] {
    // The order in which the start-up registers the API names.
    (void)instance<api::InteractionHandler>();
    (void)instance<api::NodeService>();
    (void)instance<api::NodeChildrenService>();
    (void)instance<api::NodePropertyService>();
    (void)instance<api::NodeInteractionService>();
    (void)instance<api::NodeFunctionService>();
    (void)instance<api::InstanceFunctionService>();
    (void)instance<api::DataCleaningService>();
    (void)instance<api::CurrentPageService>();
    (void)instance<api::ZoomService>();
    (void)instance<api::ViewportService>();
    (void)instance<api::LayoutAnalysisService>();
    (void)instance<api::ViewService>();
    (void)instance<api::RenderStyleService>();
    (void)instance<api::ScaleService>();
    (void)instance<api::PixelGridService>();
    (void)instance<api::EyeDropperService>();
    (void)instance<api::PasteboardService>();
    (void)instance<api::SelectionService>();
    (void)instance<api::SelectAreaService>();
    (void)instance<api::SelectAreaBatchService>();
    (void)instance<api::SelectionColorsService>();
    (void)instance<api::ConvertSelectionService>();
    (void)instance<api::ImageService>();
    (void)instance<api::ComponentService>();
    (void)instance<api::ComponentVariantService>();
    (void)instance<api::ComponentSetService>();
    (void)instance<api::ComponentPropertyService>();
    (void)instance<api::ResourceService>();
    (void)instance<api::EditModeService>();
    (void)instance<api::SmartSelectRegionService>();
    (void)instance<api::RegionScreenshotService>();
    (void)instance<api::VideoExportService>();
    (void)instance<api::CollabStackService>();
    (void)instance<api::CollabService>();
    (void)instance<api::TextInputService>();
    (void)instance<api::TextLostFontService>();
    (void)instance<api::TextStyleService>();
    (void)instance<api::DefaultValueService>();
    (void)instance<api::AutoLayoutService>();
    (void)instance<api::SharedStyleService>();
    (void)instance<api::CommentService>();
    (void)instance<api::BootstrapService>();
    (void)instance<api::CopyImageService>();
    (void)instance<api::LibraryService>();
    (void)instance<api::LoggerService>();
    (void)instance<api::NodeLimitsService>();
    (void)instance<api::DevAssetService>();
    (void)instance<api::DesignSystemService>();
    (void)instance<api::CalculateValueService>();
    (void)instance<api::PositionCalcService>();
    (void)instance<api::NodeSearchService>();
    (void)instance<api::ShortcutService>();
    (void)instance<api::VariableService>();
    (void)instance<api::AnimationService>();
    (void)instance<api::PlatformService>();
    (void)instance<api::MultiCollabService>();
    (void)instance<api::PluginDataService>();
    (void)instance<api::TextShortcutService>();
    (void)instance<api::PagingService>();
    (void)instance<api::ActivityService>();
    (void)instance<api::GuidelineService>();
    return true;
  }();
  (void)created;
}

const std::vector<std::pair<std::string, ApiEntry>>& apiTable() {
  static const std::vector<std::pair<std::string, ApiEntry>> table = [] {
    createApiHandlers();
    std::vector<std::pair<std::string, ApiEntry>> rows;
#define TOVRA_ROW(name, ...) rows.emplace_back(#name, &name##Entry);
#define TOVRA_ROW1(name) rows.emplace_back(#name, &name##Entry);
    TOVRA_API_ROWS(TOVRA_ROW, TOVRA_ROW1, TOVRA_ROW)
#undef TOVRA_ROW
#undef TOVRA_ROW1
    return rows;
  }();
  return table;
}

}  // namespace tovra
