#include "bridge/src/api/editor_event/editor_event.h"

#include "absl/log/log.h"
#include "behavior/src/node_snapshot.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/src/node_kinds.h"
#include "dataproc/src/node_types.h"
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

void sendVariableChanged() {
  send(EditorEventType::kVariableChanged,
       [](Envelope& e) { e.set_variableChanged(std::make_shared<Schema::VariableChangedEvent>()); });
}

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

bool EditorEvent::isLayer(const dataproc::NodePtr& node, const dataproc::NodePtr& page) const {
  return page && tree_ && tree_->getParent(node) == page;
}

// --- Document and current page ------------------------------------------------------------------

dataproc::PatchPtr EditorEvent::onTreeDidBuilt(const dataproc::TreeBuildObserver::TreePtr&,
                                               const dataproc::PatchPtr&, dataproc::DirtyCache&) {
  auto adapter = BridgeAdapter::instance();
  adapter->setTreeReady(true);
  auto tree = adapter->nodeTree();
  if (!tree) tree = tree_;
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
    } else if (isLayer(node, page)) {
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
      } else if (auto parent = tree_ ? tree_->parentNodeOf(node->nodeId()) : nullptr) {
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
  const dataproc::NodePtr page = currentPage();
  bool pages = false, variables = false;
  std::vector<std::shared_ptr<Schema::NodeIds>> snapshots;
  std::unordered_set<std::string> seen;
  for (const auto& [id, detail] : updated) {
    dataproc::NodePtr node = tree_ ? tree_->getNodeImpl(id) : nullptr;
    if (!node) continue;
    if (isPage(node)) {
      pages = true;
    } else if (isVariable(node)) {
      variables = true;
    } else if (dataproc::is_scene_node_type(typeOf(node)) && isLayer(node, page)) {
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
  const dataproc::NodePtr page = currentPage();
  std::vector<std::string> ids;
  for (const auto& [id, node] : nodes) {
    if (node && isLayer(node, page)) ids.push_back(idTextOf(node));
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

}  // namespace bridge
