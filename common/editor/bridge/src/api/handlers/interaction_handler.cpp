#include "bridge/src/api/handlers/interaction_handler.h"

#include <limits>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "behavior/src/align_nodes.h"
#include "behavior/src/node_snapshot.h"
#include "behavior/src/selection_control.h"
#include "behavior/src/title_operator.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/include/bridge/base/utils.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/mutable/variant_set_updater.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/builder/node_tree_builder.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/utils/auto_layout_container.h"
#include "foundation/src/utils/edit_target.h"
#include "foundation/src/utils/node_ancestry.h"
#include "interaction/src/data_upload.h"
#include "selection/src/selection_collection.h"
#include "ui/src/current_page_slot.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/interaction_env/interaction_environment.h"
#include "ui/src/interaction_env/node_queries.h"
#include "ui/src/views/canvas_view_base.h"

namespace bridge {
namespace {

using foundation::ThreadChannel;
using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// Adapter slots read here.
enum : int {
  kTreeBuilder = 3,
  kRoleObjectB = 12,
  kEditTargets = BridgeAdapter::kEditTargetsSlot,
  kTextLayout = 18,
  kTitleEighth = 20,
  kEditorSettings = BridgeAdapter::kEditorSettingsSlot,
  kInteractionState = BridgeAdapter::kInteractionStateSlot,
  kTitleFirst = 27,
  kTitleSeventh = 28,
  kRoleObjectA = 32,
  kCursors = BridgeAdapter::kCursorsSlot,
  kViewLayout = BridgeAdapter::kViewLayoutSlot,
  kDevelopTrigger = BridgeAdapter::kDevelopTriggerSlot,
  kDevelopHighlights = BridgeAdapter::kDevelopHighlightsSlot,
  kEditAccess = BridgeAdapter::kEditAccessSlot,
  kEditAccessTrigger = BridgeAdapter::kEditAccessTriggerSlot,
};

// Node fields read by number.
enum : uint32_t {
  kFieldName = 5,
  kFieldVisible = 6,
  kFieldLocked = 7,
  kFieldMask = 13,
  kFieldFillPaints = 21,
  kFieldStrokePaints = 22,
  kFieldBooleanOperation = 39,
  kFieldFrameMaskDisabled = 40,
  kFieldResizeToFit = 41,
  kFieldStackMode = 58,
  kFieldPrimaryAlign = 64,
  kFieldCounterAlign = 65,
  kFieldStackPositioning = 70,
  kFieldStackWrap = 72,
  kFieldIsStateGroup = 107,
};

constexpr foundation::RoleType kDevelopRole = 3;
constexpr int32_t kObjectEditingMode = 8;

const ThreadChannel kChannelMain = ThreadChannel::MainQueue;           // 1
const ThreadChannel kChannelInline = ThreadChannel::MainThreadPosted;  // 6

std::shared_ptr<BridgeAdapter> adapter() {
  return BridgeAdapter::instance();
}

std::shared_ptr<dataproc::Commander> commander() {
  return adapter()->get<dataproc::Commander>(5);
}

NodePtr findNode(dataproc::ITree& tree, const std::string& text) {
  return tree.getNodeImpl(entity::convertNodeId(text));
}

NodePtr currentPage() {
  return ui::currentPage(adapter()->contextCollection());
}

// The current page's selected nodes; no accessor (or no page) gives none.
std::shared_ptr<selection::SelectionAccessor> currentSelection() {
  auto selections = adapter()->selectionCollection();
  auto page = currentPage();
  return selections && page ? selections->nodeAccessorFor(page) : nullptr;
}

std::string idText(const NodePtr& node) {
  return node ? entity::nodeIdToString(node->nodeId()) : std::string();
}

bool readWord(const NodePtr& node, uint32_t field, uint32_t& word) {
  auto view = node ? node->propertyView() : nullptr;
  return view && view->find(field, word);
}

bool readBool(const NodePtr& node, uint32_t field, bool fallback) {
  uint32_t word = 0;
  return readWord(node, field, word) ? word != 0 : fallback;
}

// "Size=Large, State=Hover" -> "Large, Hover"; the name itself when it holds no pairs.
std::string variantText(const std::string& name) {
  auto pairs = dataproc::parse_key_value_string(name);
  if (!pairs || pairs->empty()) return name;
  std::string joined;
  for (size_t i = 0; i < pairs->size(); ++i) joined += (i ? ", " : "") + (*pairs)[i].second;
  return joined;
}

std::unique_ptr<behavior::TitleOperator> makeTitleOperator() {
  auto a = adapter();
  return std::make_unique<behavior::TitleOperator>(
      a->get<void>(kTitleFirst), a->get<void>(11), a->get<void>(13), a->get<void>(kTextLayout),
      a->get<void>(14), a->nodeTree(), a->get<void>(kTitleSeventh), a->get<void>(kTitleEighth), nullptr);
}

// The anchored alignment's key of a rectangle and the offset that puts a node's key on its anchor's.
float alignmentKey(const vexa::Rect& r, uint32_t type) {
  switch (type) {
    case 1:
      return r.left;
    case 2:
      return r.centerY();
    case 3:
      return r.right;
    case 4:
      return r.top;
    case 5:
      return r.centerX();
    case 6:
      return r.bottom;
    default:
      return 0;
  }
}

vexa::Point alignmentOffset(const vexa::Rect& node, const vexa::Rect& anchor, uint32_t type) {
  switch (type) {
    case 1:
      return {anchor.left - node.left, 0};
    case 2:
      return {0, anchor.centerY() - node.centerY()};
    case 3:
      return {anchor.right - node.right, 0};
    case 4:
      return {0, anchor.top - node.top};
    case 5:
      return {anchor.centerX() - node.centerX(), 0};
    case 6:
      return {0, anchor.bottom - node.bottom};
    default:
      return {0, 0};
  }
}

}  // namespace

bool hasSpecialPaint(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  auto pools = entity::obtainGlobalEntityPools();
  if (!node || !pools) return false;
  for (uint32_t field : {uint32_t(kFieldFillPaints), uint32_t(kFieldStrokePaints)}) {
    uint32_t list = entity::kNoId;
    if (!readWord(node, field, list)) continue;
    for (const auto& paint : entity::resolveList<Schema::Paint>(*pools, field, list)) {
      const uint32_t type = paint->type() ? uint32_t(*paint->type()) : 0;
      if (type == 5 || type == 7) return true;
    }
  }
  return false;
}

void editSelectedVector() {
  auto a = adapter();
  auto contexts = a->contextCollection();
  auto accessor = currentSelection();
  if (!accessor || !contexts) return;
  if (contexts->editMode() == kObjectEditingMode) return;
  auto nodes = accessor->nodes();
  if (nodes.size() != 1) return;
  const NodePtr& node = nodes.front();
  if (!dataproc::is_vector_type(node->nodeType()) || !node->supports(16)) return;
  auto page = currentPage();
  foundation::submitEditCommand(page ? page->nodeId() : nullptr, commander(), node->nodeId());
}

void editCurrentTarget() {
  auto a = adapter();
  auto holder = a->get<foundation::EditTargetHolder>(kEditTargets);
  if (!holder || !holder->target || !holder->target->node) return;
  auto contexts = a->contextCollection();
  foundation::editTargetObject(a->nodeTree(), commander(), holder, contexts ? contexts->heldPage() : nullptr);
}

Result InteractionHandler::isAncestor(const std::shared_ptr<Schema::IsAncestorRequest>& request,
                                      const std::shared_ptr<Schema::IsAncestorResponse>& response,
                                      const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto tree = adapter()->nodeTree();
    // Field 1 names the candidate ancestor, field 2 the node whose ancestors are searched.
    if (!tree || !request || !request->nodeId() || !request->ancestorId()) return nullptr;
    NodePtr ancestor = findNode(*tree, *request->nodeId());
    NodePtr node = findNode(*tree, *request->ancestorId());
    if (ancestor && node) response->set_result(foundation::hasAncestorWithSameId(ancestor, node, *tree));
    return nullptr;
  });
}

Result InteractionHandler::alignNodes(const std::shared_ptr<Schema::AlignNodesRequest>& request,
                                      const std::shared_ptr<Schema::BridgeVoid>&,
                                      const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelMain, context, [&]() -> Result {
    if (!request || !request->alignment()) return nullptr;
    const uint32_t type = *request->alignment();
    const bool perParent = request->snapOption() && *request->snapOption();
    auto a = adapter();
    auto settings = a->get<foundation::EditorSettings>(kEditorSettings);
    auto tree = a->nodeTree();
    if (!settings || !tree) return nullptr;
    const bool snap = foundation::snap_to_pixel_enabled(*settings);
    auto accessor = currentSelection();
    if (!accessor) return nullptr;
    std::vector<NodePtr> nodes = accessor->nodes();
    if (nodes.empty()) return nullptr;
    auto history = commander();
    auto alignSingleNode = [&](const NodePtr& node) {
      if (dataproc::is_container_type(node->nodeType())) {
        behavior::alignWithinContainer(tree, history, node, type, perParent, snap);
        return;
      }
      NodePtr parent = tree->getParent(node);
      if (parent && dataproc::is_container_type(parent->nodeType())) {
        behavior::alignNodesByType(tree, history, {node}, type, true, snap);
      }
    };
    if (nodes.size() == 1) {
      alignSingleNode(nodes.front());
      return nullptr;
    }
    std::vector<NodePtr> fixed, movable;
    for (const NodePtr& node : nodes) {
      NodePtr parent = tree->getParent(node);
      bool isFixed = false;
      if (parent) {
        uint32_t positioning = 0;
        const bool absolute = readWord(node, kFieldStackPositioning, positioning) && positioning != 0;
        isFixed = dataproc::is_instance_type(parent->nodeType()) ||
                  (foundation::isAutoLayoutContainer(parent) && !absolute);
      }
      (isFixed ? fixed : movable).push_back(node);
    }
    if (movable.empty()) return nullptr;
    if (fixed.empty()) {
      if (movable.size() == 1) {
        alignSingleNode(movable.front());
        return nullptr;
      }
      if (auto page = currentPage()) {
        if (auto controls = a->selectionControls()) {
          if (auto control = controls->at(page)) control->resetMark = 1;
        }
      }
      behavior::alignNodesByType(tree, history, movable, type, perParent, snap);
      return nullptr;
    }
    struct Anchor {
      vexa::Rect bounds;
      float key;
    };
    std::vector<Anchor> anchors;
    for (const NodePtr& node : fixed) {
      vexa::Rect b = entity::getNodeBoundsInParent(node);
      anchors.push_back({b, alignmentKey(b, type)});
    }
    dataproc::NodeChanges changes;
    changes.reserve(movable.size());
    for (const NodePtr& node : movable) {
      vexa::Rect b = entity::getNodeBoundsInParent(node);
      const float key = alignmentKey(b, type);
      float best = std::numeric_limits<float>::max();
      const Anchor* chosen = &anchors.front();
      for (const Anchor& anchor : anchors) {
        float distance = std::abs(anchor.key - key);
        if (distance < best) {
          best = distance;
          chosen = &anchor;
        }
      }
      vexa::Point offset = alignmentOffset(b, chosen->bounds, type);
      changes.push_back(
          behavior::makeTranslateChange(node, *tree, vexa::Matrix::MakeTrans(offset.x, offset.y)));
    }
    dataproc::SetPropertiesTask(tree, changes, true).perform();
    if (auto* editor = tree->editor()) editor->commit(history, 0);
    return nullptr;
  });
}

Result InteractionHandler::restoreComponent(const std::shared_ptr<Schema::BridgeVoid>&,
                                            const std::shared_ptr<Schema::BridgeVoid>&,
                                            const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelMain, context, [&]() -> Result {
    auto accessor = currentSelection();
    if (!accessor || accessor->nodes().empty()) return nullptr;
    auto a = adapter();
    behavior::restoreComponent(a->nodeTree(), commander(), a->contextCollection(), a->selectionCollection());
    return nullptr;
  });
}

Result InteractionHandler::editObject(const std::shared_ptr<Schema::EditObjectRequest>& request,
                                      const std::shared_ptr<Schema::BridgeVoid>&,
                                      const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelMain, context, [&]() -> Result {
    if (!request || !request->edit()) return nullptr;
    if (*request->edit()) {
      editSelectedVector();
    } else {
      editCurrentTarget();
    }
    return nullptr;
  });
}

Result InteractionHandler::renameFrame(const std::shared_ptr<Schema::RenameFrameRequest>& request,
                                       const std::shared_ptr<Schema::BridgeVoid>&,
                                       const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelMain, context, [&]() -> Result {
    if (!request || !request->nodeId() || !request->name()) return nullptr;
    auto tree = adapter()->nodeTree();
    if (!tree) return nullptr;
    NodePtr node = findNode(*tree, *request->nodeId());
    if (!node) return nullptr;
    std::string name = *request->name();
    if (name.empty()) name = dataproc::node_type_name(node->nodeType());
    auto change = std::make_shared<entity::SharedProperty>();
    entity::set_node_name(*change, name);
    dataproc::SetPropertiesTask(tree, {{node, change}}, true).perform();
    if (auto* editor = tree->editor()) editor->commit(commander(), 0);
    makeTitleOperator()->removeFrameTitleEditData(node->nodeId());
    return nullptr;
  });
}

Result InteractionHandler::hasTransparentArea(
    const std::shared_ptr<Schema::BridgeVoid>&,
    const std::shared_ptr<Schema::HasTransparentAreaResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto accessor = currentSelection();
    if (!accessor) return nullptr;
    response->set_result(ui::hasTransparentArea(adapter()->nodeTree(), accessor->nodes()));
    return nullptr;
  });
}

Result InteractionHandler::getRootNode(const std::shared_ptr<Schema::GetRootNodeRequest>&,
                                       const std::shared_ptr<Schema::GetRootNodeResponse>& response,
                                       const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto tree = adapter()->nodeTree();
    if (!tree) return nullptr;
    if (NodePtr root = tree->document()) response->set_root(behavior::snapshot_node_property(root));
    return nullptr;
  });
}

Result InteractionHandler::updateRole(const std::shared_ptr<Schema::UpdateRoleRequest>& request,
                                      const std::shared_ptr<Schema::UpdateRoleResponse>&,
                                      const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    // Without a role there is nothing to apply.
    if (!request || !request->role()) return nullptr;
    const bool dataUpload = !request->flag() || *request->flag();
    applyRole(static_cast<foundation::RoleType>(*request->role()), dataUpload);
    return nullptr;
  });
}

void InteractionHandler::applyRole(foundation::RoleType role, bool dataUpload) {
  auto a = adapter();
  auto tree = a->nodeTree();
  auto contexts = a->contextCollection();
  ui::RoleSwitcher{contexts, a->get<void>(kRoleObjectA), a->get<void>(kRoleObjectB), commander()}.switchRole(
      role, dataUpload);
  if (auto state = a->get<ui::InteractionState>(kInteractionState)) state->setDataUpload(dataUpload);
  const bool restricted = role == 0 || role == 5 || role == 7;
  std::vector<NodePtr> pages;
  if (tree) {
    if (NodePtr document = tree->document()) {
      for (const NodePtr& page : tree->getChildren(document).toVector()) {
        if (page && uint32_t(page->nodeType()) == 2 && page != tree->getInternalOnlyPage())
          pages.push_back(page);
      }
    }
  }
  ui::InteractionEnvironment environment(
      tree, a->get<ui::EditAccessState>(kEditAccess), a->selectionCollection(),
      a->get<ui::EditAccessTrigger>(kEditAccessTrigger), a->pageKeyedMap(), nullptr);
  for (const NodePtr& page : pages) {
    environment.refreshEditAccess();
    setFurthestAncestorHighlight(role, page);
    behavior::SelectionControlSwitches switches{
        tree, commander(), page, contexts, a->selectionCollection(), a->selectionControls()};
    switches.setOverlaySwitch1(!restricted, false);
    switches.setOverlaySwitch2(!restricted, false);
    switches.setOverlaySwitch3(role != kDevelopRole, false);
  }
  if (!restricted) makeTitleOperator()->updateDimensionLabel({});
  NodePtr page = ui::currentPage(contexts);
  auto selections = a->selectionCollection();
  auto controls = a->selectionControls();
  auto accessor = selections && page ? selections->nodeAccessorFor(page) : nullptr;
  if (controls) {
    auto control = controls->at(page);
    controls->notifyListeners3(page, accessor, control);
    controls->notifyListeners4(page, accessor, control, 0);
  }
}

void InteractionHandler::setFurthestAncestorHighlight(foundation::RoleType role, const NodePtr& page) {
  auto a = adapter();
  auto highlights = a->get<behavior::DevelopHighlightCollection>(kDevelopHighlights);
  if (!highlights) return;
  if (role != kDevelopRole) {
    highlights->set(page, std::make_shared<behavior::DevelopHighlightData>());
    return;
  }
  auto selections = a->selectionCollection();
  auto accessor = selections ? selections->nodeAccessorFor(page) : nullptr;
  if (!accessor) return;
  auto nodes = accessor->nodes();
  if (nodes.size() != 1) return;
  auto tree = a->nodeTree();
  if (!tree) return;
  auto data = std::make_shared<behavior::DevelopHighlightData>();
  data->node =
      foundation::findFarthestAncestor(*tree, nodes.front(), false, [](const NodePtr&) { return true; });
  highlights->set(page, data);
}

Result InteractionHandler::updateDataUpload(const std::shared_ptr<Schema::UpdateDataUploadRequest>& request,
                                            const std::shared_ptr<Schema::UpdateDataUploadResponse>&,
                                            const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    if (!request) return nullptr;
    const bool enabled = !request->enabled() || *request->enabled();
    auto a = adapter();
    interaction::DataUploadSwitch{a->contextCollection(), nullptr, nullptr, commander()}.setEnabled(enabled);
    if (auto state = a->get<interaction::DispatchState>(kInteractionState))
      state->setDataUploadEnabled(enabled);
    return nullptr;
  });
}

Result InteractionHandler::getCurrentVersion(
    const std::shared_ptr<Schema::GetCurrentVersionRequest>&,
    const std::shared_ptr<Schema::GetCurrentVersionResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto builder = adapter()->get<dataproc::NodeTreeBuilder>(kTreeBuilder);
    std::vector<char> bytes;
    if (builder) {
      std::vector<uint8_t> version = builder->saveVersion();
      bytes.assign(version.begin(), version.end());
    }
    const int32_t handle = builder ? copyToApiBuffer(bytes) : -1;
    response->set_versionHandle(static_cast<uint32_t>(handle));
    return nullptr;
  });
}

Result InteractionHandler::multiPlayerCursors(
    const std::shared_ptr<Schema::MultiPlayerCursorsRequest>& request,
    const std::shared_ptr<Schema::MultiPlayerCursorsResponse>&,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    if (!request || !request->visible()) return nullptr;
    if (auto cursors = adapter()->get<ui::CursorVisibilitySwitch>(kCursors))
      cursors->apply(*request->visible());
    return nullptr;
  });
}

Result InteractionHandler::buildIdPathToPage(
    const std::shared_ptr<Schema::BuildIdPathToPageRequest>& request,
    const std::shared_ptr<Schema::BuildIdPathToPageResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto tree = adapter()->nodeTree();
    std::vector<std::string> path;
    NodePtr node = tree && request && request->nodeId() ? findNode(*tree, *request->nodeId()) : nullptr;
    if (node && uint32_t(node->nodeType()) != 2) {
      tree->walkAncestors(
          node,
          [&](const NodePtr& ancestor) {
            const uint32_t type = uint32_t(ancestor->nodeType());
            if (type == 1) return false;
            path.push_back(idText(ancestor));
            return type != 2;
          },
          false);
    }
    response->set_nodeIds(path);
    return nullptr;
  });
}

Result InteractionHandler::getNodesShouldExpand(
    const std::shared_ptr<Schema::GetNodesShouldExpandRequest>& request,
    const std::shared_ptr<Schema::GetNodesShouldExpandResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    std::vector<std::string> ids;
    auto tree = adapter()->nodeTree();
    NodePtr root;
    if (tree && request && request->nodeId()) {
      root = findNode(*tree, *request->nodeId());
    } else {
      root = currentPage();
    }
    auto accessor = currentSelection();
    if (tree && root && accessor) {
      entity::NodeIdSet visited;
      for (const NodePtr& node : accessor->nodes()) {
        tree->walkAncestors(
            node,
            [&](const NodePtr& ancestor) {
              if (ancestor == root || !visited.insert(ancestor->nodeId()).second) return false;
              ids.push_back(idText(ancestor));
              return true;
            },
            false);
      }
    }
    response->set_nodeIds(ids);
    return nullptr;
  });
}

Result InteractionHandler::getLayerTreeNodeProperties(
    const std::shared_ptr<Schema::GetLayerTreeNodePropertiesRequest>& request,
    const std::shared_ptr<Schema::GetLayerTreeNodePropertiesResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    std::vector<std::shared_ptr<Schema::LayerTreeNodeProperty>> items;
    auto tree = adapter()->nodeTree();
    if (tree && request && request->nodeIds()) {
      for (const std::string& id : *request->nodeIds()) {
        NodePtr node = findNode(*tree, id);
        if (!node || !dataproc::is_scene_node_type(node->nodeType())) continue;
        const Schema::NodeType type = node->nodeType();
        auto item = std::make_shared<Schema::LayerTreeNodeProperty>();
        item->set_nodeId(id);
        item->set_name(node->name());
        item->set_type(uint32_t(type));
        uint32_t word = 0;
        if (uint32_t(type) == 5 && readWord(node, kFieldBooleanOperation, word))
          item->set_booleanOperation(word);
        item->set_visible(readBool(node, kFieldVisible, false));
        item->set_locked(readBool(node, kFieldLocked, false));
        item->set_mask(readBool(node, kFieldMask, false));
        if (readWord(node, kFieldResizeToFit, word)) item->set_resizeToFit(word != 0);
        if (dataproc::is_frame_section_or_slide_type(type))
          item->set_frameMaskDisabled(readBool(node, kFieldFrameMaskDisabled, false));
        if (dataproc::is_frame_shape_section_or_slide_type(type))
          item->set_hasImageFill(hasSpecialPaint(node));
        if (foundation::isAutoLayoutContainer(node)) {
          if (readWord(node, kFieldStackMode, word)) item->set_stackMode(word);
          if (readWord(node, kFieldStackWrap, word)) item->set_stackWrap(word);
          if (readWord(node, kFieldPrimaryAlign, word)) item->set_stackPrimaryAlignItems(word);
          if (readWord(node, kFieldCounterAlign, word)) item->set_stackCounterAlignItems(word);
        }
        if (readBool(node, kFieldIsStateGroup, false)) item->set_isStateGroup(true);
        if (uint32_t(type) == 15) {
          NodePtr parent = tree->getParent(node);
          if (parent && readBool(parent, kFieldIsStateGroup, false))
            item->set_variantLabel(variantText(node->name()));
        }
        uint32_t positioning = 0;
        readWord(node, kFieldStackPositioning, positioning);
        item->set_stackPositioning(positioning);
        items.push_back(std::move(item));
      }
    }
    response->set_properties(items);
    return nullptr;
  });
}

Result InteractionHandler::hitTestAllLayers(const std::shared_ptr<Schema::HitTestAllLayersRequest>& request,
                                            const std::shared_ptr<Schema::HitTestAllLayersResponse>& response,
                                            const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    if (!request || !request->position()) {
      LOG(ERROR) << "operator() A required parameter, `position`, is needed.";
      return nullptr;
    }
    std::vector<std::shared_ptr<Schema::HitLayerInfo>> layers;
    response->set_layers(layers);
    auto a = adapter();
    NodePtr page = currentPage();
    if (!page) return nullptr;
    auto pageStates = a->pageKeyedMap();
    auto viewport = pageStates ? pageStates->find(page->nodeId()) : nullptr;
    auto layoutSlot = a->get<ui::ViewLayoutSlot>(kViewLayout);
    auto layout = layoutSlot ? layoutSlot->get() : nullptr;
    if (!viewport || !layout) return nullptr;
    vexa::Point point = vexa::Point::Make(request->position()->x() - layout->nearOffset.x,
                                          request->position()->y() - layout->nearOffset.y);
    vexa::Point visible = vexa::Point::Make(layout->viewSize.x - layout->nearOffset.x - layout->farOffset.x,
                                            layout->viewSize.y - layout->nearOffset.y - layout->farOffset.y);
    vexa::Point canvasPoint = ui::to_canvas_point(point, *viewport, visible);
    auto accessor = currentSelection();
    entity::NodeIdSet selected =
        foundation::collectNodeIds(accessor ? accessor->nodes() : std::vector<NodePtr>());
    ui::HitDetector detector(a->nodeTree(), selected, page, viewport->zoom);
    auto hits = detector.hitAllLayers(canvasPoint);
    layers.reserve(hits.size());
    for (const auto& hit : hits) {
      if (!hit.node) continue;
      auto info = std::make_shared<Schema::HitLayerInfo>();
      info->set_nodeId(idText(hit.node));
      info->set_name(hit.node->name());
      info->set_type(uint32_t(hit.node->nodeType()));
      info->set_locked(readBool(hit.node, kFieldLocked, false));
      info->set_selected(selected.count(hit.node->nodeId()) != 0);
      layers.push_back(std::move(info));
    }
    response->set_layers(layers);
    return nullptr;
  });
}

Result InteractionHandler::getResetStyleIdForText(
    const std::shared_ptr<Schema::GetResetStyleIdForTextRequest>&,
    const std::shared_ptr<Schema::GetResetStyleIdForTextResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(kChannelInline, context, [&]() -> Result {
    auto accessor = currentSelection();
    if (!accessor) return nullptr;
    std::vector<NodePtr> texts;
    for (const NodePtr& node : accessor->nodes()) {
      if (node && uint32_t(node->nodeType()) == 13) texts.push_back(node);
    }
    if (auto id = ui::firstResetStyleIdForText(texts, adapter()->nodeTree())) response->set_styleId(id);
    return nullptr;
  });
}

}  // namespace bridge
