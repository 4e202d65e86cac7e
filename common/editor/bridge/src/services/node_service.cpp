#include "bridge/src/services/node_service.h"

#include <charconv>
#include <set>

#include "behavior/src/node_snapshot.h"
#include "behavior/src/svg/svg_markup.h"
#include "behavior/src/svg/svg_node_creator.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/include/bridge/base/utils.h"
#include "bridge/src/services/editing_services.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/mutable/commands.h"
#include "dataproc/src/mutable/create_frame_task.h"
#include "dataproc/src/mutable/node_copier.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/property/interned_values.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/utils/node_ancestry.h"
#include "ui/src/current_page_slot.h"
#include "ui/src/viewport/viewport_calculator.h"

namespace bridge {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kNameField = 5;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kVectorDataField = 31;
constexpr uint32_t kTextAutoResizeField = 53;
constexpr uint32_t kInternalOnlyField = 57;
constexpr uint32_t kBackgroundColorField = 133;
constexpr uint32_t kPageDividerField = 327;
constexpr uint32_t kDocumentType = 1;
constexpr uint32_t kPageType = 2;
constexpr uint32_t kFrameType = 4;
constexpr uint32_t kVectorType = 6;
constexpr uint32_t kTextType = 13;

bool flagOf(const dataproc::NodePtr& node, uint32_t field) {
  return node && dataproc::nodeFlag(*node, field);
}

template <class T>
std::shared_ptr<T> pooledCopy(const entity::BaseNodeMixin& node, uint32_t field) {
  uint32_t word = 0;
  auto pools = entity::globalEntityPools();
  if (!pools || !node.getInto(field, word)) return nullptr;
  std::shared_ptr<const T> value = entity::resolve<T>(*pools, field, word);
  return value ? std::make_shared<T>(*value) : nullptr;
}

template <class T>
uint32_t internOrNone(uint32_t field, const std::shared_ptr<T>& value) {
  auto pools = entity::globalEntityPools();
  return pools ? pools->intern<T>(field, value) : entity::kNoId;
}

std::string requestText(const std::string* text) {
  return text ? *text : std::string();
}

// The name and divider flag a creation request carries in its node change.
void nameRecord(const Schema::NodeServiceRequest& request, std::string& name, bool& divider) {
  std::shared_ptr<Schema::NodeChange> change = request.nodeChange();
  if (!change) return;
  auto pools = entity::globalEntityPools();
  if (std::optional<uint32_t> word = change->fieldValue(kNameField); word && pools) {
    if (auto text = entity::resolve<std::string>(*pools, kNameField, *word)) name = *text;
  }
  std::optional<uint32_t> flag = change->fieldValue(kPageDividerField);
  divider = flag && (*flag & 1);
}

// The page the editor shows, from the adapter's current-page slot.
std::shared_ptr<ui::CurrentPageSlot> currentPageSlot() {
  return BridgeAdapter::instance()->get<ui::CurrentPageSlot>(BridgeAdapter::kContextCollectionSlot);
}

entity::NodeIdPtr currentPageId() {
  std::shared_ptr<ui::CurrentPageSlot> slot = currentPageSlot();
  dataproc::NodePtr page = slot ? slot->get() : nullptr;
  return page ? page->nodeId() : nullptr;
}

// The position a creation asks for: the request's index, else the place between the given
// siblings under the parent, else -1 (the end).
int32_t requestIndex(const Schema::NodeServiceRequest& request, const dataproc::NodePtr& parent) {
  if (request.index()) return *request.index();
  if (!request.leftId() && !request.rightId()) return -1;
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree || !parent) return -1;
  auto text = [](const std::string* id) { return id ? std::optional<std::string>(*id) : std::nullopt; };
  std::optional<int64_t> index =
      childIndexBetween(*tree, parent, text(request.leftId()), text(request.rightId()));
  return index ? int32_t(*index) : -1;
}

}  // namespace

std::shared_ptr<Schema::BridgeResult> NodeService::handle(
    const std::shared_ptr<Schema::NodeServiceRequest>& request,
    const std::shared_ptr<Schema::NodeServiceResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  const bool read =
      request && request->method() && int32_t(*request->method()) == int32_t(NodeServiceKind::Get);
  const auto channel = read ? foundation::ThreadChannel(6) : foundation::ThreadChannel::MainQueue;
  return Run(channel, context, [this, request, response] { return dispatch(*request, *response); });
}

std::shared_ptr<Schema::BridgeResult> NodeService::dispatch(const Schema::NodeServiceRequest& request,
                                                            Schema::NodeServiceResponse& response) {
  auto result = std::make_shared<Schema::BridgeResult>();
  if (!request.method()) return result;
  switch (NodeServiceKind(*request.method())) {
    case NodeServiceKind::Create: {
      if (!request.nodeType()) break;
      const uint32_t type = uint32_t(*request.nodeType());
      if (type == kPageType) {
        handleCreatePage(request, response);
      } else if (dataproc::is_scene_node_type(Schema::NodeType(type))) {
        handleCreateNode(request, response);
      }
      break;
    }
    case NodeServiceKind::Get:
      handleGetNode(request, response);
      break;
    case NodeServiceKind::Update:
      handleUpdateNode(request);
      break;
    case NodeServiceKind::Remove:
      removeNode(request);
      break;
    case NodeServiceKind::Duplicate:
      handleDuplicate(request, response, false);
      break;
    case NodeServiceKind::DuplicateNamed:
      handleDuplicate(request, response, true);
      break;
  }
  return result;
}

dataproc::NodePtr NodeService::currentPage() const {
  auto tree = BridgeAdapter::instance()->nodeTree();
  entity::NodeIdPtr id = currentPageId();
  return tree && id ? tree->getNodeImpl(id) : nullptr;
}

// ---- creation ----

void NodeService::handleCreatePage(const Schema::NodeServiceRequest& request,
                                   Schema::NodeServiceResponse& response) {
  std::string name;
  bool divider = false;
  nameRecord(request, name, divider);
  auto tree = BridgeAdapter::instance()->nodeTree();
  dataproc::NodePtr page =
      createPage(requestIndex(request, tree ? tree->document() : nullptr), name, divider);
  response.set_node(behavior::snapshot_node_property(page));
  if (request.select() && *request.select()) switchToPage(page);
}

void NodeService::handleCreateNode(const Schema::NodeServiceRequest& request,
                                   Schema::NodeServiceResponse& response) {
  if (request.svg()) {
    createFromSvg(*request.svg(), request.select() && *request.select(), response);
    return;
  }
  const uint32_t type = uint32_t(*request.nodeType());
  const int32_t index = requestIndex(request, currentPage());
  std::string name;
  bool divider = false;
  nameRecord(request, name, divider);
  dataproc::NodePtr node;
  if (dataproc::is_frame_like_type(Schema::NodeType(type)) && !name.empty() && request.size()) {
    node = createFrame(name, request.size()->x(), request.size()->y(), index);
  } else {
    node = createNode(type, index);
  }
  response.set_node(behavior::snapshot_node_property(node));
  if (node && request.select() && *request.select()) selectNode({node});
}

dataproc::NodePtr NodeService::createPage(int32_t index, const std::string& name, bool divider) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  auto ids = BridgeAdapter::instance()->guidGenerator();
  if (!tree || !ids || !tree->document()) return nullptr;
  entity::NodeIdPtr id = entity::generate_node_id(*ids);

  // The colour of the page before the new one, looking past an internal-only page.
  dataproc::NodeList pages = tree->getPages(true);
  const uint64_t count = pages.size();
  const uint64_t p = index >= 0 && uint64_t(index) < count ? uint64_t(index) : count;
  dataproc::NodePtr previous;
  if (p >= 1) {
    previous = pages[p - 1];
    if (flagOf(previous, kInternalOnlyField)) previous = p >= 2 ? pages[p - 2] : nullptr;
  }
  std::shared_ptr<Schema::Color> color =
      previous ? pooledCopy<Schema::Color>(*previous, kBackgroundColorField) : nullptr;

  auto property = std::make_shared<entity::SharedProperty>();
  property->set(kTypeField, kPageType);
  property->setGuid(id);
  if (color) property->set(kBackgroundColorField, internOrNone(kBackgroundColorField, color));
  if (divider) {
    property->set(kPageDividerField, 1);
    entity::set_node_name(*property, name);
  } else {
    entity::set_node_name(*property,
                          !name.empty() ? name : "Page " + std::to_string(tree->nextPageNumber("Page")));
  }
  dataproc::NodePtr page = tree->makeNode(property);
  if (!page) return nullptr;
  dataproc::InsertNodesTask(tree, tree->document(), {page}, index).perform();
  commitEdits(0);
  registerPage(page->nodeId());
  return page;
}

void NodeService::registerPage(const entity::NodeIdPtr& page) {
  auto paging = EditingServices::instance().paging();
  if (!paging || !paging->pageStates || !page || paging->pageStates->isRegistered(page)) return;
  paging->pageStates->registerPage(page, ui::PageState::Loaded, false);
}

void NodeService::switchToPage(const dataproc::NodePtr& page) {
  if (!page || flagOf(page, kPageDividerField)) return;
  auto commander = BridgeAdapter::instance()->commander();
  if (!commander) return;
  entity::NodeIdPtr previous = currentPageId();
  commander->recordIntoLast(std::make_shared<dataproc::SwitchPageCommand>(
                                BridgeAdapter::instance()->nodeTree(), previous, page->nodeId()),
                            dataproc::kCommandSource);
}

dataproc::NodePtr NodeService::createNode(uint32_t type, int32_t index) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  auto ids = BridgeAdapter::instance()->guidGenerator();
  dataproc::NodePtr page = currentPage();
  if (!tree || !ids || !page) return nullptr;
  entity::NodeIdPtr id = entity::generate_node_id(*ids);
  auto property = std::make_shared<entity::SharedProperty>();
  const std::string base = dataproc::node_type_name(Schema::NodeType(type));
  property->set(kTypeField, type);
  entity::set_node_name(*property, base + " " + std::to_string(tree->maxNameNumberInSubtree(page, base) + 1));
  property->setGuid(id);
  dataproc::NodePtr node = tree->makeNode(property);
  if (!node) return nullptr;
  dataproc::InsertNodesTask(tree, page, {node}, index).perform();
  applyCreationDefaults(node, type);
  commitEdits(0);
  return node;
}

void NodeService::applyCreationDefaults(const dataproc::NodePtr& node, uint32_t type) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  dataproc::NodeChanges changes;
  if (type == kTextType) {
    auto defaults = std::make_shared<entity::SharedProperty>();
    defaults->set(kTextAutoResizeField, 1);
    changes.emplace_back(node, defaults);
  }
  dataproc::SetPropertiesTask(tree, std::move(changes), true).perform();
}

dataproc::NodePtr NodeService::createFrame(const std::string& name, float width, float height,
                                           int32_t index) {
  std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  EditingServices& editing = EditingServices::instance();
  auto tree = adapter->nodeTree();
  auto views = adapter->pageKeyedMap();
  dataproc::NodePtr page = currentPage();
  if (!tree || !page) return nullptr;
  auto shown = std::make_shared<ui::PageHolder>();
  shown->setPage(page->nodeId());
  std::shared_ptr<const ui::PageViewState> entry = views ? views->find(page->nodeId()) : nullptr;
  const vexa::Point anchor = entry ? vexa::Point{entry->centerX, entry->centerY} : vexa::Point{0, 0};
  dataproc::CreateFrameTask task(anchor, tree, adapter->commander(), adapter->guidGenerator(), page);
  task.setFrame(name, width, height, index);
  task.perform();
  commitEdits(0);
  dataproc::NodePtr frame = task.createdNode();
  viewport::ViewportCalculator placer(views, shown, editing.viewport());
  placer.fitNodeIntoView(frame);
  placer.revealNode(frame);
  return frame;
}

void NodeService::createFromSvg(const std::string& svg, bool select, Schema::NodeServiceResponse& response) {
  std::vector<std::shared_ptr<behavior::SvgSource>> sources;
  for (auto& [name, fragment] : behavior::extractSvgFragment(svg)) {
    sources.push_back(std::make_shared<behavior::SvgSource>(behavior::SvgSource{fragment, name}));
  }
  if (sources.empty()) return;
  std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  auto tree = adapter->nodeTree();
  dataproc::NodePtr page = currentPage();
  if (!tree || !page) return;
  auto views = adapter->pageKeyedMap();
  std::shared_ptr<const ui::PageViewState> entry = views ? views->find(page->nodeId()) : nullptr;
  const vexa::Point centre = entry ? vexa::Point{entry->centerX, entry->centerY} : vexa::Point{0, 0};
  behavior::SvgImportContext context{tree, adapter->commander(), adapter->guidGenerator(), views, nullptr};
  behavior::SvgNodeCreator creator(context, std::move(sources), centre, page);
  creator.build();
  commitEdits(0);
  dataproc::NodeList created = creator.createdNodes();
  if (created.empty() || !created.front()) return;
  response.set_node(behavior::snapshot_node_property(created.front()));
  if (select) selectNode(created);
}

void NodeService::selectNode(const dataproc::NodeList& nodes) {
  auto selection = EditingServices::instance().selections();
  auto commander = BridgeAdapter::instance()->commander();
  dataproc::NodePtr page = currentPage();
  if (nodes.empty() || !nodes.front() || !page || !commander) return;
  entity::NodeIdSet undo = selection ? selection->selection(page->nodeId()) : entity::NodeIdSet();
  entity::NodeIdSet redo{nodes.front()->nodeId()};
  commander->recordIntoLast(std::make_shared<selection::SelectionChangeCommand>(
                                BridgeAdapter::instance()->nodeTree(), selection, undo, redo, page->nodeId()),
                            dataproc::kCommandSource);
}

std::string NodeService::nextPageName(const dataproc::NodePtr& page) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree || !page) return "Undefined";
  const std::string name = dataproc::nodeName(*page);
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  uint64_t number = 0;
  bool numbered = false;
  if (digits < name.size()) {
    auto [end, error] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
    numbered = error == std::errc() && end == name.data() + name.size();
  }
  const std::string base = numbered ? name.substr(0, digits) : name;
  const std::string prefix = numbered || base.empty() ? base : base + " ";
  std::set<std::string> taken;
  for (const dataproc::NodePtr& p : tree->getPages(false)) {
    if (p) taken.insert(dataproc::nodeName(*p));
  }
  for (uint64_t n = numbered ? number : 1; n != UINT64_MAX; ++n) {
    std::string candidate = prefix + std::to_string(n + 1);
    if (!taken.contains(candidate)) return candidate;
  }
  return prefix + std::to_string(UINT64_MAX);
}

// ---- reading, changing, duplicating ----

void NodeService::handleGetNode(const Schema::NodeServiceRequest& request,
                                Schema::NodeServiceResponse& response) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree) return;
  response.set_node(behavior::snapshot_node_property(
      tree->getNodeImpl(entity::convertNodeId(requestText(request.nodeId())))));
}

void NodeService::handleUpdateNode(const Schema::NodeServiceRequest& request) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  std::shared_ptr<Schema::NodeChange> change = request.nodeChange();
  if (!tree || !change) return;
  dataproc::NodePtr node = tree->getNodeImpl(entity::convertNodeId(requestText(request.nodeId())));
  if (!node) return;
  auto pending = std::make_shared<entity::SharedProperty>();
  for (const Schema::NodeChange::Pair& pair : change->fields()) {
    // The request names the node by its id; the change's own GUID is not a field to write.
    if (pair.field != kGuidField) pending->set(pair.field, pair.value);
  }
  normalizeVectorChange(node, *pending);
  dataproc::SetPropertiesTask(tree, {{node, pending}}, true).perform();
  commitEdits(0);
}

void NodeService::normalizeVectorChange(const dataproc::NodePtr& node, entity::SharedProperty& change) {
  if (!node || uint32_t(node->nodeType()) != kVectorType || !change.has(kVectorDataField, false)) return;
  uint32_t word = 0;
  auto pools = entity::globalEntityPools();
  if (!pools || !change.getInto(kVectorDataField, word)) return;
  std::shared_ptr<const Schema::VectorData> data =
      entity::resolve<Schema::VectorData>(*pools, kVectorDataField, word);
  if (data && data->networkSize()) return;
  change.set(kSizeField, internOrNone(kSizeField, pooledCopy<Schema::Vector>(*node, kSizeField)));
  auto transform = pooledCopy<Schema::Matrix>(*node, kTransformField);
  if (transform) {
    entity::emit_interned_value(change, transform);
  } else {
    change.set(kTransformField, entity::kNoId);
  }
}

void NodeService::handleDuplicate(const Schema::NodeServiceRequest& request,
                                  Schema::NodeServiceResponse& response, bool newName) {
  std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  auto tree = adapter->nodeTree();
  if (!tree) return;
  dataproc::NodePtr node = tree->getNodeImpl(entity::convertNodeId(requestText(request.nodeId())));
  if (!node) return;
  dataproc::DuplicationContext context{tree, adapter->commander(), [this] { return currentPage(); },
                                       adapter->guidGenerator()};
  dataproc::NodePtr copy = dataproc::duplicate_node(context, node);
  if (!copy) return;
  if (uint32_t(copy->nodeType()) == kPageType) {
    registerPage(copy->nodeId());
    if (newName) {
      auto rename = std::make_shared<entity::SharedProperty>();
      entity::set_node_name(*rename, nextPageName(node));
      dataproc::SetPropertiesTask(tree, {{copy, rename}}, true).perform();
      commitEdits(1);
    }
  }
  response.set_nodeId(dataproc::guids_to_string(*copy->nodeId()));
}

// ---- removal ----

void NodeService::removeNode(const Schema::NodeServiceRequest& request) {
  auto tree = BridgeAdapter::instance()->nodeTree();
  if (!tree) return;
  dataproc::NodePtr node = tree->getNodeImpl(entity::convertNodeId(requestText(request.nodeId())));
  if (!node) return;
  const uint32_t type = uint32_t(node->nodeType());
  if (type == kDocumentType) return;
  if (type == kPageType) {
    removePage(node);
  } else if (dataproc::is_scene_node_type(Schema::NodeType(type))) {
    removeSceneNode(node);
  }
}

void NodeService::removeSceneNode(const dataproc::NodePtr& node) {
  dataproc::RemoveNodesTask(BridgeAdapter::instance()->nodeTree(), {node}, true).perform();
  commitEdits(0);
}

void NodeService::removePage(const dataproc::NodePtr& page) {
  std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  EditingServices& editing = EditingServices::instance();
  auto tree = adapter->nodeTree();
  if (!page || !tree) return;
  // The last content page stays.
  if (!flagOf(page, kPageDividerField) && tree->getContentPages().size() < 2) return;

  // A page whose data is not here is removed once it arrives.
  if (auto paging = editing.paging()) {
    if (paging->pageStates && paging->deferredDeletions && page->nodeId()) {
      const ui::PageState state = paging->pageStates->state(page->nodeId());
      if (paging->deferredDeletions->tryDefer(page->nodeId(), state)) {
        if (state == ui::PageState::Remote && paging->observers) {
          paging->observers->notifyAll(page->nodeId());
          paging->pageStates->requestPageLoad(page->nodeId());
        }
        return;
      }
    }
  }

  auto composite = std::make_shared<dataproc::CompositeCommand>();
  auto selection = editing.selections();
  const entity::NodeIdPtr current = currentPageId();
  const bool isCurrent = current && dataproc::sameId(current, page->nodeId());
  if (isCurrent && selection) {
    for (const entity::NodeIdPtr& id : selection->selection(page->nodeId())) {
      dataproc::NodePtr selected = tree->getNodeImpl(id);
      if (!selected || !foundation::hasAncestorWithSameId(page, selected, *tree)) continue;
      entity::NodeIdSet ids = selection->selection(page->nodeId());
      composite->append(
          std::make_shared<selection::SelectionChangeCommand>(tree, selection, ids, ids, page->nodeId()));
      break;
    }
  }
  if (isCurrent) {
    dataproc::NodePtr next = tree->getNextContentPage(current);
    composite->append(std::make_shared<dataproc::SwitchPageCommand>(
        tree, current, next ? next->nodeId() : entity::NodeIdPtr()));
  }
  if (auto commander = adapter->commander()) commander->record(composite, true, dataproc::kCommandSource);
  dataproc::RemoveNodesTask(tree, {page}, true).perform();
  commitEdits(1);
}

}  // namespace bridge
