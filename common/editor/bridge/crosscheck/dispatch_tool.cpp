// The engine's half of the page round trip: reads lines "<api> <tree ready 0|1> <request hex>" on
// standard input, runs each request through the real dispatcher and prints the response as hex
// (or "-1"), one line each. The node service here echoes the request's node id and the call's
// commit tag, and throws for the node id "throw".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/include/bridge/base/handler_dispatch.h"
#include "bridge/src/api/editor_event/editor_event.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

std::shared_ptr<Schema::BridgeResult> nodeService(const Schema::BridgeRequest& request,
                                                  Schema::BridgeResponse& response,
                                                  const std::shared_ptr<bridge::HandlerContext>& context,
                                                  bool run) {
  auto sub = std::make_shared<Schema::NodeServiceResponse>();
  response.set_nodeService(sub);
  if (!run) return nullptr;
  auto req = request.nodeService();
  if (!req) {
    auto result = std::make_shared<Schema::BridgeResult>();
    result->set_code(2);
    result->set_message("no request");
    return result;
  }
  const std::string id = req->nodeId() ? *req->nodeId() : std::string();
  if (id == "throw") throw std::runtime_error("Invalid AlignmentType");
  sub->set_nodeId(id + "|" + std::to_string(context->kind) + "|" + context->tag);
  return nullptr;
}

std::shared_ptr<Schema::BridgeResult> bootstrapService(const Schema::BridgeRequest&,
                                                       Schema::BridgeResponse& response,
                                                       const std::shared_ptr<bridge::HandlerContext>&, bool) {
  response.set_bootstrapService(std::make_shared<Schema::BridgeVoid>());
  return nullptr;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint32_t> gDelivered;
void pageEvents(bridge::BridgeEvent, uint32_t handle) {
  gDelivered.push_back(handle);
}

// Sends one event of every kind the event source builds over a small tree, each envelope as a
// hex line.
void emitEvents() {
  using dataproc::testing::TreeFixture;
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  adapter->eventRegistry()->setCallback(&pageEvents);
  TreeFixture f;
  f.add(1, 1);
  auto page = f.add(2, 2, 1, "a");
  auto rect = f.add(3, 10, 2, "a");
  auto slot = std::make_shared<ui::CurrentPageSlot>();
  slot->set(page);
  auto source = std::make_shared<bridge::EditorEvent>(f.tree, slot, [] { return uint64_t(1); });
  adapter->set(bridge::BridgeAdapter::kNodeTreeSlot, f.tree);
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> nodes{{rect->nodeId(), rect}};
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> pages{{page->nodeId(), page}};
  entity::NodeIdMap<dataproc::NodeChangeDetail> updated;
  updated[rect->nodeId()].fields = entity::ProKeyBitSet{22, 10001};
  dataproc::DirtyCache dirty;
  source->onTreeDidBuilt(f.tree, nullptr, dirty);
  source->onInsert(pages);
  source->onInsert(nodes);
  source->onRemove(nodes);
  source->onChildrenChanged(nodes);
  source->onUpdate(dataproc::PatchType(0), updated);
  source->onCollabMessage(3, {9, 8, 7});
  const std::string_view text = "line";
  const logging::LogFields fields = {{1, "a.cpp"}, {2, "7"}, {3, "12-17 10:00:00.000"}};
  source->receive(2, &text, &fields);
  source->onAddVariantFocused();
  source->onAvailablePagesChanged({page->nodeId()});
  source->onPageDataReady({page->nodeId()});
  source->onLibraryUpdateReady({rect->nodeId()});
  source->onOfflineApplyProgress(1, 2);
  bridge::SearchResultMap results;
  results.emplace(rect->nodeId(), std::vector<uint32_t>{1});
  source->onSearchNodeChanged(results, {rect->nodeId()});
  source->onSelectSearchNodeChanged(results);
  source->onHoverSearchNodeChanged(results);
  source->onHoverChange(rect);
  source->onSelectionChange(true);
  source->onLayersHided({"1:2"});
  source->onModeChanged(1, 2, 3);
  source->onTitleEdit({});
  source->onGuidelineSelected(rect, 2, 1);
  source->onGuidelinesChanged(&text);
  source->onLibraryVariableSetAssetRefChanged();
  source->onMotionChanged();
  source->onMotionAnchorPreviewChanged(rect->nodeId(), 1, 2, true);
  source->onLibraryStyleAssetRefChanged();
  source->onLibraryComponentAssetRefChanged();
  source->onComponentChanged(1);
  source->onToast(2, {rect->nodeId()});
  source->onTextAndKind("text", 3);
  source->onEditingState(rect, true);
  source->onSingleValue(5);
  source->onTwoValues(6, 7);
  source->onByteValue(1);
  source->onEditingRect(1, 2, 3, 4);
  source->onEditingEnded();
  source->onEditingCleared();
  source->onEditingIds({"a"});
  source->onEditingIdsChanged({"b"});
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> variable{
      {f.add(9, 28, 1, "z")->nodeId(), nullptr}};
  variable.begin()->second = f.tree->getNodeImpl(variable.begin()->first);
  source->onInsert(variable);
  source->onViewportChange({});
  source->onTouchDown(1, 1, 2, 3, 4, 0);
  source->onCursorChanged(5, 1.5f);
  const bridge::HyperlinkRecord link{"u", "t", 1};
  const bridge::HyperlinkPanelRecord panel{1, 0, 0, 1, 1, std::nullopt};
  source->onHyperlinkPanelChanged(&link, &panel);
  source->onOpenHyperlink(&link, true);
  source->onSmartSelectDragBoxChange({{0, 0, 2, 2, {rect->nodeId()}, rect->nodeId()}});
  source->onEditingOverlayRects(rect, {vexa::Rect::MakeXYWH(0, 0, 2, 2)}, {});
  source->onAutoLayoutSpacingEdit(rect->nodeId(), {1, 2}, 3, 4.5f, 300 % 256);
  source->onMotionPlaybackChanged({1, -20, rect->nodeId(), nullptr, true});
  source->onComment({nullptr, "1:3", nullptr, 1, ""});
  ui::perf_hint::PerfHintRecord hint;
  hint.nodeId = rect->nodeId();
  hint.kinds = {4, 11};
  hint.complexity.total = 2500000;
  source->onPerfHintDetected(hint);
  source->onCurrentPageChange(nullptr, page);
  source->flushPendingCurrentPageChange(dataproc::guids_to_string(*page->nodeId()), 2);
  char buf[3];
  for (uint32_t handle : gDelivered) {
    const auto* data = static_cast<const uint8_t*>(table->get(handle));
    std::string out;
    for (uint64_t i = 0; i < table->size(handle); ++i) {
      std::snprintf(buf, sizeof buf, "%02x", data[i]);
      out += buf;
    }
    table->free(handle);
    std::cout << out << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--events") {
    emitEvents();
    return 0;
  }
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string api, hex;
    int ready = 0;
    in >> api >> ready >> hex;
    adapter->setTreeReady(ready != 0);
    const std::vector<uint8_t> bytes = fromHex(hex);
    const uint32_t handle = adapter->copyToBuffer(bytes.data(), bytes.size());
    const int32_t answer = bridge::dispatchApi(int32_t(handle), api.c_str(),
                                               api == "bootstrapService" ? &bootstrapService : &nodeService);
    if (answer == -1) {
      std::cout << "-1\n";
      continue;
    }
    const auto* data = static_cast<const uint8_t*>(table->get(uint32_t(answer)));
    const uint64_t size = table->size(uint32_t(answer));
    char buf[3];
    std::string out;
    for (uint64_t i = 0; i < size; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", data[i]);
      out += buf;
    }
    table->free(uint32_t(answer));
    std::cout << out << " " << table->count() << "\n";
  }
  return 0;
}
