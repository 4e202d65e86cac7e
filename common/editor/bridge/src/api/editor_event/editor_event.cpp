#include "bridge/src/api/editor_event/editor_event.h"

#include <algorithm>

#include "absl/log/log.h"
#include "behavior/src/node_snapshot.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/src/node_kinds.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/node_geometry.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/thread_pool.h"

namespace bridge {

namespace {

using Envelope = Schema::BridgeLongLivedCallback;

void send(EditorEventType type, const std::function<void(Envelope&)>& fill) {
  Envelope envelope;
  envelope.set_eventCode(static_cast<uint32_t>(type));
  fill(envelope);
  EditorEvent::emit(envelope);
}

std::string idTextOf(const dataproc::NodePtr& node) {
  const auto& id = node ? node->nodeId() : entity::NodeIdPtr();
  return id ? dataproc::guids_to_string(*id) : std::string();
}

std::string idTextOf(const entity::NodeIdPtr& id) {
  return id ? dataproc::guids_to_string(*id) : std::string();
}

Schema::NodeType typeOf(const dataproc::NodePtr& node) {
  return node ? node->nodeType() : Schema::NodeType(0);
}

bool isPage(const dataproc::NodePtr& node) {
  return node && dataproc::is_page_type(typeOf(node));
}

bool isVariable(const dataproc::NodePtr& node) {
  return node && dataproc::is_variable_or_variable_set_type(typeOf(node));
}

void sendPagesMutated() {
  send(EditorEventType::kPagesMutated,
       [](Envelope& e) { e.set_pagesMutated(std::make_shared<Schema::PagesMutatedEvent>()); });
}

void sendSharedStyleChanged() {
  send(EditorEventType::kSharedStyleChanged,
       [](Envelope& e) { e.set_sharedStyleChanged(std::make_shared<Schema::SharedStyleChangedEvent>()); });
}

// Variable changes travel in envelope field 45, an event without fields.
void sendVariableChanged() {
  send(EditorEventType::kVariableChanged, [](Envelope& e) {
    e.set_libraryComponentAssetRefChanged(std::make_shared<Schema::LibraryComponentAssetRefChangedEvent>());
  });
}

std::shared_ptr<Schema::Vector> vectorOf(float x, float y) {
  auto vector = std::make_shared<Schema::Vector>();
  vector->set_x(x);
  vector->set_y(y);
  return vector;
}

std::shared_ptr<Schema::Rect> rectOf(float x, float y, float width, float height) {
  auto rect = std::make_shared<Schema::Rect>();
  rect->set_x(x);
  rect->set_y(y);
  rect->set_width(width);
  rect->set_height(height);
  return rect;
}

// How far the value entry of an auto-layout gap sits from the pointer.
float gAutoLayoutSpacingOffset = 8;

// Log lines written while this thread forwards one are not forwarded again.
thread_local bool tForwardingLog = false;

}  // namespace

EditorEvent::EditorEvent(std::shared_ptr<dataproc::NodeTree> tree,
                         std::shared_ptr<ui::CurrentPageSlot> currentPageSlot,
                         FrameSequenceSource frameSequence)
    : tree_(std::move(tree)),
      currentPageSlot_(std::move(currentPageSlot)),
      frameSequence_(std::move(frameSequence)) {}

void EditorEvent::emit(const Envelope& envelope) {
  auto adapter = BridgeAdapter::instance();
  const uint32_t handle = adapter->encodeToBuffer(envelope);
  adapter->eventRegistry()->emitEvent(BridgeEvent::Editor, handle, {});
}

dataproc::NodePtr EditorEvent::currentPage() const {
  return currentPageSlot_ ? currentPageSlot_->get() : nullptr;
}

bool EditorEvent::isLayer(const std::shared_ptr<dataproc::NodeTree>& tree, const dataproc::NodePtr& node,
                          const dataproc::NodePtr& page) {
  return page && tree && tree->getParent(node) == page;
}

// --- Document and current page ------------------------------------------------------------------

dataproc::PatchPtr EditorEvent::onTreeDidBuilt(const dataproc::TreeBuildObserver::TreePtr&,
                                               const dataproc::PatchPtr&, dataproc::DirtyCache&) {
  auto adapter = BridgeAdapter::instance();
  adapter->setTreeReady(true);
  auto tree = adapter->nodeTree();
  if (!tree) tree = tree_.lock();
  auto document = std::make_shared<Schema::DocumentChangedEvent>();
  if (auto snapshot = behavior::snapshot_node_property(tree ? tree->document() : nullptr))
    document->set_node(snapshot);
  send(EditorEventType::kDocumentChanged, [&](Envelope& e) { e.set_documentChanged(document); });
  sendSharedStyleChanged();
  foundation::TaskManager::submit(
      foundation::TaskChannel::UI,
      [self = shared_from_this()] { self->emitCurrentPageSwitched(self->currentPage()); }, 0);
  return nullptr;
}

void EditorEvent::onCurrentPageChange(const dataproc::NodePtr&, const dataproc::NodePtr& to) {
  const uint64_t sequence = frameSequence_ ? frameSequence_() : 0;
  foundation::TaskManager::submit(
      foundation::TaskChannel::MainThread,
      [self = shared_from_this(), to, sequence] {
        self->pendingCurrentPage_ = to;
        self->pendingFrameSequence_ = sequence;
      },
      0);
}

void EditorEvent::flushPendingCurrentPageChange(const std::optional<std::string>& presentedPageId,
                                                uint64_t frameSequence) {
  foundation::TaskManager::submit(
      foundation::TaskChannel::MainThread,
      [self = shared_from_this(), presentedPageId, frameSequence] {
        if (!self->pendingCurrentPage_ || !presentedPageId || !self->pendingCurrentPage_->nodeId()) return;
        if (frameSequence <= self->pendingFrameSequence_) return;
        if (idTextOf(self->pendingCurrentPage_) != *presentedPageId) return;
        dataproc::NodePtr page = std::move(self->pendingCurrentPage_);
        self->pendingCurrentPage_ = nullptr;
        self->emitCurrentPageSwitched(page);
      },
      0);
}

void EditorEvent::emitCurrentPageSwitched(const dataproc::NodePtr& page) {
  auto event = std::make_shared<Schema::CurrentPageSwitchedEvent>();
  if (auto snapshot = behavior::snapshot_node_property(page)) event->set_node(snapshot);
  send(EditorEventType::kCurrentPageSwitched, [&](Envelope& e) { e.set_currentPageSwitched(event); });
}

// --- Tree changes --------------------------------------------------------------------------------

void EditorEvent::onInsert(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& inserted) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  const dataproc::NodePtr page = currentPage();
  bool pages = false, styles = false, variables = false;
  std::vector<std::string> layers;
  for (const auto& [id, node] : inserted) {
    if (!node) continue;
    if (isPage(node)) {
      pages = true;
    } else if (dataproc::is_style_node(node)) {
      styles = true;
    } else if (isVariable(node)) {
      variables = true;
    } else if (isLayer(tree, node, page)) {
      layers.push_back(idTextOf(node));
    }
  }
  if (pages) sendPagesMutated();
  if (!layers.empty()) {
    auto event = std::make_shared<Schema::LayersInsertedEvent>();
    event->set_ids(layers);
    send(EditorEventType::kLayersInserted, [&](Envelope& e) { e.set_layersInserted(event); });
  }
  if (styles) sendSharedStyleChanged();
  if (variables) sendVariableChanged();
}

void EditorEvent::onRemove(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& removed) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  const dataproc::NodePtr page = currentPage();
  const std::string pageId = idTextOf(page);
  bool pages = false, styles = false, variables = false;
  std::vector<std::string> unplaced, layers;
  for (const auto& [id, node] : removed) {
    if (!node) {
      unplaced.push_back(idTextOf(id));
      continue;
    }
    if (isPage(node)) {
      pages = true;
    } else if (dataproc::is_style_node(node)) {
      styles = true;
    } else if (isVariable(node)) {
      variables = true;
    } else {
      // The parent the node had: its own parent index, else what the tree still knows.
      std::string parentId;
      if (auto index = node->parentIndex(); index && index->guid()) {
        parentId = entity::formatGuid(*index->guid());
      } else if (auto parent = tree ? tree->parentNodeOf(node->nodeId()) : nullptr) {
        parentId = idTextOf(parent);
      }
      if (parentId.empty()) {
        unplaced.push_back(idTextOf(node));
      } else if (page && parentId == pageId) {
        layers.push_back(idTextOf(node));
      }
    }
  }
  if (pages) sendPagesMutated();
  if (!layers.empty() || !unplaced.empty()) {
    unplaced.insert(unplaced.end(), layers.begin(), layers.end());
    auto event = std::make_shared<Schema::LayersRemovedEvent>();
    event->set_ids(unplaced);
    send(EditorEventType::kLayersRemoved, [&](Envelope& e) { e.set_layersRemoved(event); });
  }
  if (styles) sendSharedStyleChanged();
  if (variables) sendVariableChanged();
}

void EditorEvent::onUpdate(dataproc::PatchType,
                           const entity::NodeIdMap<dataproc::NodeChangeDetail>& updated) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  const dataproc::NodePtr page = currentPage();
  bool pages = false, variables = false;
  std::vector<std::shared_ptr<Schema::NodeIds>> snapshots;
  std::unordered_set<std::string> seen;
  for (const auto& [id, detail] : updated) {
    dataproc::NodePtr node = tree ? tree->getNodeImpl(id) : nullptr;
    if (!node) continue;
    if (isPage(node)) {
      pages = true;
    } else if (isVariable(node)) {
      variables = true;
    } else if (dataproc::is_scene_node_type(typeOf(node)) && isLayer(tree, node, page)) {
      std::string text = idTextOf(node);
      if (!seen.insert(text).second) continue;
      auto snapshot = std::make_shared<Schema::NodeIds>();
      snapshot->set_nodeId(text);
      snapshot->set_values(detail.fields.fields());
      snapshots.push_back(std::move(snapshot));
    }
  }
  if (pages) sendPagesMutated();
  if (!snapshots.empty()) {
    auto event = std::make_shared<Schema::LayersUpdatedEvent>();
    event->set_entries(snapshots);
    send(EditorEventType::kLayersUpdated, [&](Envelope& e) { e.set_layersUpdated(event); });
  }
  if (variables) sendVariableChanged();
}

void EditorEvent::onChildrenChanged(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& nodes) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  const dataproc::NodePtr page = currentPage();
  std::vector<std::string> ids;
  for (const auto& [id, node] : nodes) {
    if (node && isLayer(tree, node, page)) ids.push_back(idTextOf(node));
  }
  if (ids.empty()) return;
  auto event = std::make_shared<Schema::LayersChildrenChangedEvent>();
  event->set_ids(ids);
  send(EditorEventType::kLayersChildrenChanged, [&](Envelope& e) { e.set_layersChildrenChanged(event); });
}

dataproc::PatchPtr EditorEvent::onChangedIds(const std::shared_ptr<dataproc::ITree>& tree,
                                             const std::shared_ptr<entity::NodeIdSet>& ids) {
  if (!tree || !ids || ids->empty()) return nullptr;
  bool styles = false, variables = false;
  for (const auto& id : *ids) {
    dataproc::NodePtr node = tree->getNodeImpl(id);
    if (!node) continue;
    styles = styles || dataproc::is_style_node(node);
    variables = variables || isVariable(node);
    if (styles && variables) break;
  }
  if (styles) sendSharedStyleChanged();
  if (variables) sendVariableChanged();
  return nullptr;
}

// --- Collaboration, log and small events -------------------------------------------------------

void EditorEvent::onCollabMessage(uint32_t type, const std::vector<uint8_t>& bytes) {
  const uint32_t handle = BridgeAdapter::instance()->copyToBuffer(bytes.data(), bytes.size());
  if (handle == ApiBufferTable::kInvalidHandle) {
    // The page could not read a message without its bytes: nothing is sent.
    LOG(ERROR) << "EditorEvent::onCollabMessage: no buffer for a message of " << bytes.size()
               << " bytes, kind " << type;
    return;
  }
  auto event = std::make_shared<Schema::CollabMessageSendEvent>();
  event->set_dataHandle(handle);
  event->set_messageKind(type);
  send(EditorEventType::kCollabMessageSend, [&](Envelope& e) { e.set_collabMessageSend(event); });
}

void EditorEvent::receive(int severity, const std::string_view* text, const logging::LogFields* fields) {
  if (tForwardingLog) return;
  struct Guard {
    Guard() { tForwardingLog = true; }
    ~Guard() { tForwardingLog = false; }
  } guard;
  auto event = std::make_shared<Schema::LogSendEvent>();
  event->set_level(static_cast<uint32_t>(severity));
  event->set_tag(text ? std::string(*text) : std::string());
  std::vector<std::shared_ptr<Schema::LogAttribute>> items;
  if (fields) {
    for (const auto& [kind, value] : *fields) {
      if (kind == 3) {
        event->set_message(value);
        continue;
      }
      auto item = std::make_shared<Schema::LogAttribute>();
      item->set_kind(static_cast<uint32_t>(kind));
      item->set_value(value);
      items.push_back(std::move(item));
    }
  }
  event->set_attributes(items);
  send(EditorEventType::kLogSend, [&](Envelope& e) { e.set_logSend(event); });
}

void EditorEvent::onAddVariantFocused() {
  send(EditorEventType::kAddVariantFocused,
       [](Envelope& e) { e.set_addVariantFocused(std::make_shared<Schema::AddVariantFocusedEvent>()); });
  LOG(INFO) << "EditorEvent::onAddVariantFocused";
}

// --- Paging, library and offline progress -------------------------------------------------------

namespace {
std::vector<std::string> idTexts(const std::vector<entity::NodeIdPtr>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(idTextOf(id));
  return out;
}
}  // namespace

void EditorEvent::onAvailablePagesChanged(const std::vector<entity::NodeIdPtr>& pages) {
  auto event = std::make_shared<Schema::AvailablePagesChangedEvent>();
  event->set_ids(idTexts(pages));
  send(EditorEventType::kAvailablePagesChanged, [&](Envelope& e) { e.set_availablePagesChanged(event); });
}

void EditorEvent::onPageDataReady(const std::vector<entity::NodeIdPtr>& pages) {
  auto event = std::make_shared<Schema::PageDataReadyEvent>();
  const std::vector<std::string> ids = idTexts(pages);
  event->set_ids(ids);
  send(EditorEventType::kPageDataReady, [&](Envelope& e) { e.set_pageDataReady(event); });
  LOG(INFO) << "EditorEvent::onPageDataReady: page_first="
            << (ids.empty() ? std::string("none") : ids.front());
}

void EditorEvent::onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) {
  if (ids.empty()) return;
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree) return;
  std::vector<std::string> keys;
  std::unordered_set<std::string> taken;
  for (const auto& id : ids) {
    dataproc::NodePtr node = tree->getNodeImpl(id);
    if (!node) continue;
    std::string key = entity::field387String(*node);
    if (key.empty() || !taken.insert(key).second) continue;
    keys.push_back(std::move(key));
  }
  auto event = std::make_shared<Schema::LibraryUpdateReadyEvent>();
  event->set_ids(keys);
  send(EditorEventType::kLibraryUpdateReady, [&](Envelope& e) { e.set_libraryUpdateReady(event); });
  LOG(INFO) << "EditorEvent::onLibraryUpdateReady: asset_first="
            << (keys.empty() ? std::string("none") : keys.front());
}

void EditorEvent::onOfflineApplyProgress(uint32_t batch, uint32_t count) {
  auto event = std::make_shared<Schema::OfflineApplyProgressEvent>();
  event->set_first(batch);
  event->set_second(count);
  send(EditorEventType::kOfflineApplyProgress, [&](Envelope& e) { e.set_offlineApplyProgress(event); });
}

// --- Interaction state ---------------------------------------------------------------------------

void EditorEvent::onHoverChange(const dataproc::NodePtr& hovered) {
  const dataproc::NodePtr last = lastHoverNode_.lock();
  if (last ? last == hovered : !hovered) return;
  lastHoverNode_ = hovered;
  auto event = std::make_shared<Schema::HoverEvent>();
  if (auto snapshot = behavior::snapshot_node_property(hovered)) event->set_node(snapshot);
  send(EditorEventType::kHover, [&](Envelope& e) { e.set_hover(event); });
}

void EditorEvent::onSelectionChange(bool changed) {
  auto event = std::make_shared<Schema::SelectionChangedEvent>();
  event->set_value(changed ? 1 : 0);
  send(EditorEventType::kSelectionChanged, [&](Envelope& e) { e.set_selectionChanged(event); });
}

void EditorEvent::onLayersHided(const std::vector<std::string>& ids) {
  auto event = std::make_shared<Schema::LayersHidedEvent>();
  event->set_ids(ids);
  send(EditorEventType::kLayersHided, [&](Envelope& e) { e.set_layersHided(event); });
}

void EditorEvent::onModeChanged(uint32_t first, uint32_t second, uint32_t third) {
  auto event = std::make_shared<Schema::EditModeChangedEvent>();
  event->set_modeOption(third);
  event->set_subMode(second);
  event->set_editMode(first);
  send(EditorEventType::kEditModeChanged, [&](Envelope& e) { e.set_editModeChanged(event); });
}

void EditorEvent::onTitleEdit(const TitleEditRecord& record) {
  auto event = toTitleEditEvent(record);
  send(EditorEventType::kTitleEdit, [&](Envelope& e) { e.set_titleEdit(event); });
}

void EditorEvent::onGuidelineSelected(const dataproc::NodePtr& node, int32_t index, uint8_t value) {
  if (value == lastGuidelineFlag_ && index == lastGuidelineIndex_ && node == lastGuidelineNode_) return;
  lastGuidelineFlag_ = value;
  lastGuidelineIndex_ = index;
  lastGuidelineNode_ = node;
  auto event = std::make_shared<Schema::GuidelineSelectedChangedEvent>();
  event->set_selected(value != 0);
  if (node) event->set_nodeId(idTextOf(node));
  event->set_index(index);
  send(EditorEventType::kGuidelineSelectedChanged,
       [&](Envelope& e) { e.set_guidelineSelectedChanged(event); });
}

void EditorEvent::onGuidelinesChanged(const void* guidelines) {
  if (!guidelines) return;
  send(EditorEventType::kGuidelinesChanged,
       [](Envelope& e) { e.set_guidelinesChanged(std::make_shared<Schema::GuidelinesChangedEvent>()); });
}

void EditorEvent::onLibraryVariableSetAssetRefChanged() {
  send(EditorEventType::kLibraryVariableSetAssetRefChanged, [](Envelope& e) {
    e.set_libraryVariableSetAssetRefChanged(
        std::make_shared<Schema::LibraryVariableSetAssetRefChangedEvent>());
  });
}

void EditorEvent::onMotionChanged() {
  send(EditorEventType::kMotionChanged,
       [](Envelope& e) { e.set_motionChanged(std::make_shared<Schema::MotionChangedEvent>()); });
}

void EditorEvent::onMotionAnchorPreviewChanged(const entity::NodeIdPtr& node, float x, float y, bool flag) {
  auto event = std::make_shared<Schema::MotionAnchorPreviewChangedEvent>();
  if (node) event->set_nodeGuid(std::make_shared<Schema::GUID>(node->guid()));
  event->set_anchor(vectorOf(x, y));
  event->set_flag(flag);
  send(EditorEventType::kMotionAnchorPreviewChanged,
       [&](Envelope& e) { e.set_motionAnchorPreviewChanged(event); });
}

void EditorEvent::onMotionPlaybackChanged(const behavior::MotionPlaybackRecord& record) {
  auto event = std::make_shared<Schema::MotionPlaybackChangedEvent>();
  event->set_playbackState(behavior::motionPlaybackToWire(record));
  send(EditorEventType::kMotionPlaybackChanged, [&](Envelope& e) { e.set_motionPlaybackChanged(event); });
}

// --- Editing state, component, style and small notices ---------------------------------------------

void EditorEvent::onToast(uint8_t kind, const std::vector<entity::NodeIdPtr>& nodes) {
  auto event = std::make_shared<Schema::RenderStylePanelChangedEvent>();
  event->set_kind(kind);
  std::vector<std::string> ids;
  for (const auto& id : nodes) ids.push_back(idTextOf(id));
  event->set_nodeIds(ids);
  send(EditorEventType::kToast, [&](Envelope& e) { e.set_nodeGroup340(event); });
}

void EditorEvent::onTextAndKind(const std::string& text, uint8_t kind) {
  auto event = std::make_shared<Schema::ToastEvent>();
  event->set_message(text);
  event->set_kind(kind);
  send(EditorEventType::kTextAndKind, [&](Envelope& e) { e.set_toast(event); });
}

void EditorEvent::onEditingState(const dataproc::NodePtr& node, bool hasItems) {
  auto event = std::make_shared<Schema::EditingLostFontTextNodeEvent>();
  event->set_state(node ? 1 : 0);
  if (node && node->nodeId()) event->set_nodeId(idTextOf(node));
  event->set_hasLostFonts(node && hasItems);
  send(EditorEventType::kEditingState, [&](Envelope& e) { e.set_editingLostFontTextNode(event); });
}

void EditorEvent::onEditingValue(const int32_t* value) {
  auto event = std::make_shared<Schema::EditingLostFontTextNodeEvent>();
  event->set_state(value && *value ? 2 : 0);
  send(EditorEventType::kEditingState, [&](Envelope& e) { e.set_editingLostFontTextNode(event); });
}

void EditorEvent::onSingleValue(uint32_t value) {
  auto event = std::make_shared<Schema::EditRoleChangedEvent>();
  event->set_value(value);
  send(EditorEventType::kSingleValue, [&](Envelope& e) { e.set_editRoleChanged(event); });
}

void EditorEvent::onTwoValues(uint32_t first, uint32_t second) {
  auto event = std::make_shared<Schema::GradientIndexChangedEvent>();
  event->set_first(first);
  event->set_second(second);
  send(EditorEventType::kTwoValues, [&](Envelope& e) { e.set_gradientIndexChanged(event); });
}

void EditorEvent::onByteValue(uint8_t value) {
  auto event = std::make_shared<Schema::EditingModeChangedEvent>();
  event->set_value(value != 0);
  send(EditorEventType::kByteValue, [&](Envelope& e) { e.set_editState311(event); });
}

void EditorEvent::onEditingRect(float x, float y, float width, float height) {
  auto event = std::make_shared<Schema::TextBeginEditEvent>();
  // Through the corners and back, as the rectangle is kept.
  const float right = x + width, bottom = y + height;
  event->set_bounds(rectOf(x, y, right - x, bottom - y));
  send(EditorEventType::kEditingRect, [&](Envelope& e) { e.set_textBeginEdit(event); });
}

void EditorEvent::onEditingEnded() {
  send(EditorEventType::kEditingEnded,
       [](Envelope& e) { e.set_textEndEdit(std::make_shared<Schema::TextEndEditEvent>()); });
}

void EditorEvent::onEditingOverlayRects(const std::weak_ptr<entity::BaseNodeMixin>& reference,
                                        const std::vector<vexa::Rect>& rects, const ViewportState& viewport) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  auto node = reference.lock();
  if (!node) return;
  // Node to page, then document to window: the zoom about the viewport centre, the canvas centre
  // as origin, and the canvas's place in the window.
  vexa::Matrix transform = dataproc::NodeBounding(node, tree).absoluteTransform();
  vexa::Matrix toWindow =
      vexa::Matrix::MakeTrans(viewport.originX + viewport.width / 2, viewport.originY + viewport.height / 2);
  toWindow.preConcat(vexa::Matrix::MakeScale(viewport.zoom));
  toWindow.preConcat(vexa::Matrix::MakeTrans(-viewport.centerX, -viewport.centerY));
  transform.postConcat(toWindow);
  bool any = false;
  vexa::Rect bounds = vexa::Rect::MakeEmpty();
  for (const vexa::Rect& rect : rects) {
    vexa::Rect mapped;
    transform.mapRect(&mapped, rect);
    if (!any) {
      bounds = mapped;
      any = true;
    } else {
      bounds =
          vexa::Rect::MakeLTRB(std::min(bounds.left, mapped.left), std::min(bounds.top, mapped.top),
                               std::max(bounds.right, mapped.right), std::max(bounds.bottom, mapped.bottom));
    }
  }
  auto event = std::make_shared<Schema::TextSelectionRangeChangedEvent>();
  event->set_bounds(rectOf(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top));
  send(EditorEventType::kEditingOverlayRect, [&](Envelope& e) { e.set_textSelectionRangeChanged(event); });
}

void EditorEvent::onEditingCleared() {
  send(EditorEventType::kEditingCleared,
       [](Envelope& e) { e.set_textInputClear(std::make_shared<Schema::TextInputClearEvent>()); });
}

void EditorEvent::onEditingIds(const std::vector<std::string>& ids) {
  auto event = std::make_shared<Schema::ResourceQueryEvent>();
  event->set_ids(ids);
  send(EditorEventType::kEditingIds, [&](Envelope& e) { e.set_resourceQuery(event); });
}

void EditorEvent::onEditingIdsChanged(const std::vector<std::string>& ids) {
  auto event = std::make_shared<Schema::UsedFontListChangedEvent>();
  event->set_ids(ids);
  send(EditorEventType::kEditingIdsChanged, [&](Envelope& e) { e.set_usedFontListChanged(event); });
}

void EditorEvent::onComponentChanged(uint8_t value) {
  auto event = std::make_shared<Schema::VariableChangedEvent>();
  event->set_value(value != 0);
  send(EditorEventType::kComponentChanged, [&](Envelope& e) { e.set_variableChanged(event); });
}

void EditorEvent::onLibraryStyleAssetRefChanged() {
  send(EditorEventType::kLibraryStyleAssetRefChanged,
       [](Envelope& e) { e.set_componentChanged(std::make_shared<Schema::ComponentChangedEvent>()); });
}

void EditorEvent::onLibraryComponentAssetRefChanged() {
  send(EditorEventType::kLibraryComponentAssetRefChanged, [](Envelope& e) {
    e.set_libraryStyleAssetRefChanged(std::make_shared<Schema::LibraryStyleAssetRefChangedEvent>());
  });
}

void EditorEvent::sendViewport(uint32_t phase, const ViewportState& state) {
  // The visible document rectangle: the canvas less its insets, at the zoom, about the centre.
  const float zoom = state.zoom > 0 ? state.zoom : 1;
  const float visibleWidth = (state.width - state.leadingX - state.trailingX) / zoom;
  const float visibleHeight = (state.height - state.leadingY - state.trailingY) / zoom;
  auto event = std::make_shared<Schema::ViewportChangedEvent>();
  event->set_reason(phase);
  event->set_scale(state.zoom);
  event->set_offset(vectorOf(state.centerX, state.centerY));
  event->set_size(vectorOf(state.centerX - visibleWidth / 2, state.centerY - visibleHeight / 2));
  send(EditorEventType::kViewportChanged, [&](Envelope& e) { e.set_viewportChanged(event); });
}

void EditorEvent::onViewportChange(const ViewportState& state) {
  sendViewport(1, state);
}

void EditorEvent::onViewportDidChanged(const ViewportState& state) {
  sendViewport(2, state);
}

void EditorEvent::onTouchDown(int32_t first, uint8_t firstFlag, float x, float y, int32_t second,
                              uint8_t secondFlag) {
  auto event = std::make_shared<Schema::TouchDownEvent>();
  event->set_value1(static_cast<uint32_t>(first));
  event->set_flag2(firstFlag != 0);
  event->set_position(vectorOf(x, y));
  event->set_value4(static_cast<uint32_t>(second));
  event->set_flag5(secondFlag != 0);
  send(EditorEventType::kTouchDown, [&](Envelope& e) { e.set_touchDown(event); });
}

void EditorEvent::onCursorChanged(int32_t kind, float value) {
  auto event = std::make_shared<Schema::CursorChangedEvent>();
  event->set_cursor(static_cast<uint32_t>(kind));
  event->set_value(value);
  send(EditorEventType::kCursorChanged, [&](Envelope& e) { e.set_cursorChanged(event); });
}

void EditorEvent::onHyperlinkPanelChanged(const HyperlinkRecord* link, const HyperlinkPanelRecord* panel) {
  auto event = std::make_shared<Schema::HyperlinkPanelChangedEvent>();
  auto message = std::make_shared<Schema::HyperlinkPanel>();
  if (link && panel) {
    message->set_mode(panel->kind == 1 ? 1 : 0);
    message->set_bounds(
        rectOf(panel->left, panel->top, panel->right - panel->left, panel->bottom - panel->top));
    message->set_secondText(link->second);
    message->set_firstText(link->first);
    message->set_number(link->number);
    if (panel->point) {
      message->set_position(vectorOf(panel->point->first, panel->point->second));
    }
  }
  event->set_panel(message);
  send(EditorEventType::kHyperlinkPanelChanged, [&](Envelope& e) { e.set_hyperlinkPanelChanged(event); });
}

void EditorEvent::onOpenHyperlink(const HyperlinkRecord* link, std::optional<bool> flag) {
  if (!link) return;
  auto event = std::make_shared<Schema::OpenHyperlinkEvent>();
  event->set_url(link->first);
  event->set_text(link->second);
  if (flag) event->set_flag(*flag);
  send(EditorEventType::kOpenHyperlink, [&](Envelope& e) { e.set_openHyperlink(event); });
}

// --- Search results ------------------------------------------------------------------------------

namespace {

std::shared_ptr<Schema::NodeIds> entryMessage(const entity::NodeIdPtr& id,
                                              const std::optional<std::vector<uint32_t>>& values) {
  auto entry = std::make_shared<Schema::NodeIds>();
  entry->set_nodeId(idTextOf(id));
  if (values) entry->set_values(*values);
  return entry;
}

std::vector<std::shared_ptr<Schema::NodeIds>> entriesInMapOrder(const SearchResultMap& results) {
  std::vector<std::shared_ptr<Schema::NodeIds>> out;
  for (const auto& [id, values] : results) out.push_back(entryMessage(id, values));
  return out;
}

}  // namespace

void EditorEvent::buildChildrenMap(const SearchResultMap& results, std::vector<SearchResultEntry>& roots,
                                   entity::NodeIdMap<std::vector<SearchResultEntry>>& children) const {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  entity::NodeIdSet keys;
  for (const auto& [id, values] : results) keys.insert(id);
  for (const auto& [id, values] : results) {
    dataproc::NodePtr node = tree ? tree->getNodeImpl(id) : nullptr;
    entity::NodeIdPtr nearest;
    if (node) {
      tree->walkAncestors(
          node,
          [&](const dataproc::NodePtr& ancestor) {
            if (keys.count(ancestor->nodeId())) {
              nearest = ancestor->nodeId();
              return false;
            }
            return !isPage(ancestor);
          },
          false);
    }
    if (nearest) {
      children[nearest].push_back({id, values});
    } else {
      roots.push_back({id, values});
    }
  }
}

void EditorEvent::onSearchNodeChanged(const SearchResultMap& results,
                                      const std::vector<entity::NodeIdPtr>& nodes) {
  const std::shared_ptr<dataproc::NodeTree> tree = tree_.lock();
  std::vector<std::string> nodeIds;
  for (const auto& id : nodes) {
    if (id) nodeIds.push_back(idTextOf(id));
  }
  auto search = std::make_shared<Schema::SearchNodes>();
  if (auto page = currentPage()) search->set_pageId(idTextOf(page));

  std::vector<SearchResultEntry> roots;
  entity::NodeIdMap<std::vector<SearchResultEntry>> children;
  buildChildrenMap(results, roots, children);
  entity::NodeIdMap<std::pair<float, float>> positions;
  std::vector<dataproc::NodePtr> componentLike;
  for (const auto& [id, values] : results) {
    dataproc::NodePtr node = tree ? tree->getNodeImpl(id) : nullptr;
    if (!node) continue;
    const vexa::Rect bounds = dataproc::NodeBounding(node, tree).absoluteBounds();
    positions[id] = {bounds.left, bounds.top};
    const Schema::NodeType type = typeOf(node);
    if (type == Schema::NodeType(15) || type == Schema::NodeType(16) || dataproc::is_state_group(node)) {
      componentLike.push_back(node);
    }
  }
  auto byPosition = [&](const SearchResultEntry& a, const SearchResultEntry& b) {
    auto pa = positions.find(a.id);
    auto pb = positions.find(b.id);
    const auto ca = pa == positions.end() ? std::pair<float, float>{0, 0} : pa->second;
    const auto cb = pb == positions.end() ? std::pair<float, float>{0, 0} : pb->second;
    return ca.first < cb.first || (ca.first == cb.first && ca.second < cb.second);
  };
  std::sort(roots.begin(), roots.end(), byPosition);
  std::vector<std::shared_ptr<Schema::NodeIds>> ordered;
  std::function<void(const SearchResultEntry&)> walk = [&](const SearchResultEntry& entry) {
    ordered.push_back(entryMessage(entry.id, entry.values));
    auto it = children.find(entry.id);
    if (it == children.end()) return;
    std::vector<SearchResultEntry> sorted = it->second;
    std::sort(sorted.begin(), sorted.end(), byPosition);
    for (const auto& child : sorted) walk(child);
  };
  for (const auto& root : roots) walk(root);
  search->set_results(ordered);

  std::vector<std::string> related;
  for (const auto& node : componentLike) {
    for (const auto& each : tree->breadthFirstTraversal(node, true)) related.push_back(idTextOf(each));
  }
  search->set_relatedIds(related);

  auto event = std::make_shared<Schema::SearchNodeChangedEvent>();
  event->set_nodeIds(nodeIds);
  event->set_search(search);
  send(EditorEventType::kSearchNodeChanged, [&](Envelope& e) { e.set_searchNodeChanged(event); });
}

void EditorEvent::onSelectSearchNodeChanged(const SearchResultMap& results) {
  auto event = std::make_shared<Schema::SelectSearchNodeChangedEvent>();
  event->set_entries(entriesInMapOrder(results));
  send(EditorEventType::kSelectSearchNodeChanged, [&](Envelope& e) { e.set_selectSearchNodeChanged(event); });
}

void EditorEvent::onHoverSearchNodeChanged(const SearchResultMap& results) {
  auto event = std::make_shared<Schema::HoverSearchNodeChangedEvent>();
  event->set_entries(entriesInMapOrder(results));
  send(EditorEventType::kHoverSearchNodeChanged, [&](Envelope& e) { e.set_hoverSearchNodeChanged(event); });
}

void EditorEvent::onAutoLayoutSpacingEdit(const std::shared_ptr<const entity::NodeId>& container,
                                          behavior::AutoLayoutPoint at, uint8_t kind, float value,
                                          uint8_t flag) {
  auto event = std::make_shared<Schema::AutoLayoutSpacingEditEvent>();
  if (container) event->set_nodeId(idTextOf(container));
  auto position = std::make_shared<Schema::Vector>();
  position->set_x(at.x);
  position->set_y(at.y);
  event->set_position(position);
  auto end = std::make_shared<Schema::Vector>();
  end->set_x(0);
  end->set_y(kind == 3 ? gAutoLayoutSpacingOffset : -gAutoLayoutSpacingOffset);
  event->set_endPosition(end);
  event->set_kind(kind);
  event->set_spacing(value);
  event->set_value(flag);
  send(EditorEventType::kAutoLayoutSpacingEdit, [&](Envelope& e) { e.set_autoLayoutSpacingEdit(event); });
}

void EditorEvent::onComment(const CommentRecord& record) {
  auto event = std::make_shared<Schema::CommentServiceCallback>();
  if (record.position) event->set_position(record.position);
  event->set_nodeId(record.nodeId);
  if (record.nodeOffset) event->set_nodeOffset(record.nodeOffset);
  event->set_flag(record.flag != 0);
  event->set_secondNodeId(record.secondNodeId);
  send(EditorEventType::kComment, [&](Envelope& e) { e.set_comment(event); });
}

void EditorEvent::onPerfHintDetected(const ui::perf_hint::PerfHintRecord& record) {
  const auto low = [](uint64_t count) { return static_cast<uint32_t>(count); };
  const ui::perf_hint::PerfHintComplexity& figures = record.complexity;
  auto complexity = std::make_shared<Schema::PerfHintComplexity>();
  complexity->set_measure1(low(figures.leading[0]));
  complexity->set_measure2(low(figures.leading[1]));
  complexity->set_measure3(low(figures.leading[2]));
  std::vector<uint32_t> grouped;
  for (uint64_t count : figures.grouped) grouped.push_back(low(count));
  complexity->set_measureList(grouped);
  complexity->set_measure5(low(figures.trailing[0]));
  complexity->set_measure6(low(figures.trailing[1]));
  complexity->set_measure7(low(figures.trailing[2]));
  complexity->set_measure8(low(figures.trailing[3]));
  complexity->set_measure9(low(figures.trailing[4]));
  complexity->set_measure10(low(figures.trailing[5]));
  complexity->set_measure11(low(figures.trailing[6]));
  complexity->set_measure12(low(figures.trailing[7]));
  complexity->set_elapsedSeconds(static_cast<float>(figures.total) / 1000000.0f);

  auto event = std::make_shared<Schema::PerfHintDetectedEvent>();
  event->set_nodeId(idTextOf(record.nodeId));
  event->set_value2(record.firstValue);
  event->set_value3(record.secondValue);
  event->set_value4(record.firstCount);
  event->set_value5(record.secondCount);
  event->set_flag6(record.firstFlag);
  event->set_value7(record.thirdCount);
  event->set_flag8(record.secondFlag);
  std::vector<uint32_t> kinds;
  for (uint8_t kind : record.kinds) kinds.push_back(behavior::perfHintKindToWire(kind));
  event->set_values(kinds);
  event->set_complexity(complexity);
  send(EditorEventType::kPerfHintDetected, [&](Envelope& e) { e.set_perfHintDetected(event); });
}

void EditorEvent::onSmartSelectDragBoxChange(const std::vector<behavior::SmartSelectBoxData>& boxes) {
  std::vector<std::shared_ptr<Schema::SmartSelectRegion>> regions;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const behavior::SmartSelectBoxData& box = boxes[i];
    // Written so that NaN coordinates fail too.
    if (!(box.left < box.right) || !(box.top < box.bottom)) continue;
    auto region = std::make_shared<Schema::SmartSelectRegion>();
    region->set_index(static_cast<int32_t>(i));
    region->set_x(box.left);
    region->set_y(box.top);
    region->set_width(box.right - box.left);
    region->set_height(box.bottom - box.top);
    std::vector<std::string> ids;
    for (const auto& id : box.nodes) {
      if (id) ids.push_back(idTextOf(id));
    }
    region->set_nodeIds(ids);
    if (box.id) region->set_regionNodeId(idTextOf(box.id));
    regions.push_back(std::move(region));
  }
  auto event = std::make_shared<Schema::SmartSelectRegionChangedEvent>();
  event->set_regions(regions);
  send(EditorEventType::kSmartSelectRegionChanged,
       [&](Envelope& e) { e.set_smartSelectRegionChanged(event); });
}

}  // namespace bridge
