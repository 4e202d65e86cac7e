#include "bridge/src/api/editor_event/editor_event.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/src/init.h"
#include "bridge/tests/page_envelope.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace bridge {
namespace {

using dataproc::testing::kSession;
using dataproc::testing::TreeFixture;

std::vector<Schema::BridgeLongLivedCallback>* gEvents = nullptr;
std::function<void()> gOnDelivery;

// The page: decodes and frees every delivered envelope.
void pageEvents(BridgeEvent kind, uint32_t handle) {
  EXPECT_EQ(kind, BridgeEvent::Editor);
  gEvents->push_back(testing::takePageEnvelope(handle));
  if (gOnDelivery) gOnDelivery();
}

std::string idText(uint32_t local) {
  return std::to_string(kSession) + ":" + std::to_string(local);
}

// Document 1 > pages 2 and 3; page 2 holds frame 4 (with 5) and rectangle 6.
class EditorEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents = &events_;
    gOnDelivery = nullptr;
    adapter_->eventRegistry()->setCallback(&pageEvents);
    f_.add(1, 1);
    page2_ = f_.add(2, 2, 1, "a");
    page3_ = f_.add(3, 2, 1, "b");
    frame_ = f_.add(4, 4, 2, "a");
    inner_ = f_.add(5, 10, 4, "a");
    rect_ = f_.add(6, 10, 2, "b");
    slot_->set(page2_);
    baseline_ = adapter_->bufferTable()->count();
  }
  void TearDown() override {
    adapter_->eventRegistry()->clearCallback();
    gEvents = nullptr;
    gOnDelivery = nullptr;
    adapter_->setTreeReady(false);
  }
  std::vector<uint32_t> codes() const {
    std::vector<uint32_t> out;
    for (const auto& e : events_) out.push_back(*e.eventCode());
    return out;
  }
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> nodes(std::vector<dataproc::NodePtr> list) {
    entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> map;
    for (auto& n : list) map[n->nodeId()] = n;
    return map;
  }

  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  TreeFixture f_;
  std::shared_ptr<ui::CurrentPageSlot> slot_ = std::make_shared<ui::CurrentPageSlot>();
  uint64_t frame_sequence_ = 0;
  std::shared_ptr<EditorEvent> source_ =
      std::make_shared<EditorEvent>(f_.tree, slot_, [this] { return frame_sequence_; });
  std::vector<Schema::BridgeLongLivedCallback> events_;
  dataproc::NodePtr page2_, page3_, frame_, inner_, rect_;
  size_t baseline_ = 0;
};

TEST_F(EditorEventTest, InsertSortsPagesLayersAndOthers) {
  source_->onInsert(nodes({rect_, frame_, inner_, page3_}));
  ASSERT_EQ(codes(), (std::vector<uint32_t>{14, 15}));
  EXPECT_TRUE(events_[0].pagesMutated());
  auto ids = *events_[1].layersInserted()->ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{idText(4), idText(6)}));

  events_.clear();
  slot_->set(page3_);  // nodes of a page that is not current send nothing
  source_->onInsert(nodes({rect_, inner_}));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(adapter_->bufferTable()->count(), baseline_);
}

TEST_F(EditorEventTest, RemoveListsUnplacedIdsBeforeLayers) {
  auto removed = nodes({rect_, inner_});
  const auto ghost = dataproc::testing::plainId(99);
  removed[ghost] = nullptr;
  source_->onRemove(removed);
  ASSERT_EQ(codes(), std::vector<uint32_t>{16});
  EXPECT_EQ(*events_[0].layersRemoved()->ids(), (std::vector<std::string>{idText(99), idText(6)}));
}

TEST_F(EditorEventTest, UpdateReportsChangedFieldNumbersOfLayers) {
  entity::NodeIdMap<dataproc::NodeChangeDetail> updated;
  updated[rect_->nodeId()].fields = entity::ProKeyBitSet{22, 11, 10001};
  updated[inner_->nodeId()].fields = entity::ProKeyBitSet{5};
  source_->onUpdate(dataproc::PatchType(0), updated);
  ASSERT_EQ(codes(), std::vector<uint32_t>{18});
  const auto& entries = *events_[0].layersUpdated()->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(*entries[0]->nodeId(), idText(6));
  EXPECT_EQ(*entries[0]->values(), (std::vector<uint32_t>{11, 22, 10001}));
}

TEST_F(EditorEventTest, ChildrenChangedOfLayersOnly) {
  source_->onChildrenChanged(nodes({frame_, inner_}));
  ASSERT_EQ(codes(), std::vector<uint32_t>{17});
  EXPECT_EQ(*events_[0].layersChildrenChanged()->ids(), std::vector<std::string>{idText(4)});
}

TEST_F(EditorEventTest, TreeBuiltOpensTheGateAndAnnouncesDocumentStylesAndPage) {
  adapter_->setTreeReady(false);
  const auto engineTree = adapter_->get<void>(BridgeAdapter::kNodeTreeSlot);
  adapter_->set(BridgeAdapter::kNodeTreeSlot, f_.tree);
  dataproc::DirtyCache dirty;
  source_->onTreeDidBuilt(f_.tree, nullptr, dirty);
  adapter_->set(BridgeAdapter::kNodeTreeSlot, engineTree);
  EXPECT_TRUE(adapter_->treeReady());
  ASSERT_EQ(codes(), (std::vector<uint32_t>{10, 30, 13}));
  ASSERT_TRUE(events_[0].documentChanged()->node());
  ASSERT_TRUE(events_[2].currentPageSwitched()->node());
  const auto guid = events_[2].currentPageSwitched()->node()->guid();
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->localNumber(), 2u);
}

// A switch is announced once a later frame of the new page was presented, and only once.
TEST_F(EditorEventTest, PageSwitchWaitsForAPresentedFrame) {
  frame_sequence_ = 5;
  source_->onCurrentPageChange(page2_, page3_);
  struct Step {
    std::optional<std::string> page;
    uint64_t sequence;
    size_t eventsAfter;
  };
  const Step steps[] = {
      {idText(3), 5, 0},     // not later than the switch
      {std::nullopt, 9, 0},  // no page id
      {idText(2), 9, 0},     // another page
      {idText(3), 6, 1},     // announced
      {idText(3), 7, 1},     // nothing pending any more
  };
  for (const Step& s : steps) {
    source_->flushPendingCurrentPageChange(s.page, s.sequence);
    EXPECT_EQ(events_.size(), s.eventsAfter) << s.sequence;
  }
  EXPECT_EQ(events_[0].currentPageSwitched()->node()->guid()->localNumber(), 3u);

  // Two switches before a frame: only the last one is announced.
  source_->onCurrentPageChange(page3_, page2_);
  source_->onCurrentPageChange(page2_, page3_);
  source_->flushPendingCurrentPageChange(idText(2), 20);
  EXPECT_EQ(events_.size(), 1u);
  source_->flushPendingCurrentPageChange(idText(3), 20);
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(EditorEventTest, CollabMessageTravelsInItsOwnBuffer) {
  source_->onCollabMessage(4, {1, 2, 3});
  ASSERT_EQ(codes(), std::vector<uint32_t>{0});
  const auto& event = *events_[0].collabMessageSend();
  EXPECT_EQ(*event.messageKind(), 4u);
  auto table = adapter_->bufferTable();
  ASSERT_EQ(table->size(*event.dataHandle()), 3u);
  EXPECT_EQ(static_cast<const uint8_t*>(table->get(*event.dataHandle()))[2], 3);
  table->free(*event.dataHandle());
}

TEST_F(EditorEventTest, LogLinesAreForwardedButNotTheirOwnLogging) {
  const logging::LogFields fields = {{1, "file.cpp"}, {2, "42"}, {3, "12-17 10:00:00.123"}};
  const std::string_view text = "hello";
  // A line logged while the event is delivered (the page's callback here) is not forwarded again.
  gOnDelivery = [&] {
    const std::string_view nested = "nested";
    source_->receive(0, &nested, &fields);
  };
  source_->receive(1, &text, &fields);
  ASSERT_EQ(codes(), std::vector<uint32_t>{660});
  const auto& log = *events_[0].logSend();
  EXPECT_EQ(*log.level(), 1u);
  EXPECT_EQ(*log.tag(), "hello");
  EXPECT_EQ(*log.message(), "12-17 10:00:00.123");
  ASSERT_EQ(log.attributes()->size(), 2u);
  EXPECT_EQ((*log.attributes())[0]->kind(), 1u);
  EXPECT_EQ((*log.attributes())[1]->value(), "42");
  // Once the first is done, the next line is forwarded again.
  gOnDelivery = nullptr;
  source_->receive(0, &text, &fields);
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(EditorEventTest, EveryEnvelopeCarriesItsCodeAndOneEvent) {
  source_->onAddVariantFocused();
  ASSERT_EQ(codes(), std::vector<uint32_t>{339});
  EXPECT_TRUE(events_[0].addVariantFocused());
  // Before the page registers its callback the buffer is released.
  adapter_->eventRegistry()->clearCallback();
  source_->onAddVariantFocused();
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(adapter_->bufferTable()->count(), baseline_);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, PagingLibraryAndOfflineProgress) {
  source_->onAvailablePagesChanged({page2_->nodeId(), page3_->nodeId()});
  source_->onAvailablePagesChanged({});
  source_->onPageDataReady({});
  for (auto [batch, count] : {std::pair{1u, 3u}, {3u, 3u}, {0u, 0u}})
    source_->onOfflineApplyProgress(batch, count);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{500, 500, 501, 503, 503, 503}));
  EXPECT_EQ(*events_[0].availablePagesChanged()->ids(), (std::vector<std::string>{idText(2), idText(3)}));
  EXPECT_TRUE(events_[1].availablePagesChanged()->ids()->empty());
  EXPECT_EQ(*events_[4].offlineApplyProgress()->first(), 3u);
  EXPECT_EQ(*events_[5].offlineApplyProgress()->second(), 0u);

  // Library update: keys in first-seen order, repeats and nodes without one skipped.
  events_.clear();
  const auto engineTree = adapter_->get<void>(BridgeAdapter::kNodeTreeSlot);
  adapter_->set(BridgeAdapter::kNodeTreeSlot, f_.tree);
  auto withKey = [&](const dataproc::NodePtr& node, const std::string& key) {
    auto pools = entity::obtainGlobalEntityPools();
    node->ownProperty()->set(387, pools->intern<std::string>(387, std::make_shared<std::string>(key)));
  };
  withKey(frame_, "k1");
  withKey(inner_, "k2");
  withKey(rect_, "k1");
  source_->onLibraryUpdateReady({frame_->nodeId(), page3_->nodeId(), inner_->nodeId(), rect_->nodeId(),
                                 dataproc::testing::plainId(77)});
  source_->onLibraryUpdateReady({});
  adapter_->set(BridgeAdapter::kNodeTreeSlot, engineTree);
  ASSERT_EQ(codes(), std::vector<uint32_t>{502});
  EXPECT_EQ(*events_[0].libraryUpdateReady()->ids(), (std::vector<std::string>{"k1", "k2"}));
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

struct OtherEvent : interaction::Event {
  std::string name() const override { return "PostPaintEvent"; }
};

TEST_F(EditorEventTest, PresentedFramesReachTheSourceThroughTheBus) {
  interaction::EventCenter bus;
  bus.setEnabled(true);
  bus.subscribe("PresentedPageEvent", presentedPageHandler(source_));
  frame_sequence_ = 1;
  source_->onCurrentPageChange(page2_, page3_);
  auto presented = std::make_shared<interaction::PresentedPageEvent>();
  presented->pageId = idText(3);
  presented->frameSequence = 2;
  auto handler = presentedPageHandler(source_);
  EXPECT_EQ(handler(std::make_shared<OtherEvent>(), 0), interaction::EventDispatchBehavior::Continue);
  EXPECT_TRUE(events_.empty());
  bus.publish(presented);
  ASSERT_EQ(codes(), std::vector<uint32_t>{13});

  // Once the source is gone the handler does nothing.
  auto orphan = presentedPageHandler(std::make_shared<EditorEvent>(nullptr, nullptr));
  EXPECT_EQ(orphan(presented, 0), interaction::EventDispatchBehavior::Continue);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, SmartSelectRegionsSkipEmptyRectangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<behavior::SmartSelectBoxData> boxes = {
      {10, 20, 40, 60, {rect_->nodeId(), nullptr, frame_->nodeId()}, frame_->nodeId()},
      {5, 5, 5, 9, {}, nullptr},
      {0, nan, 1, 1, {}, nullptr},
      {1, 2, 3, 4, {}, nullptr},
  };
  source_->onSmartSelectDragBoxChange(boxes);
  source_->onSmartSelectDragBoxChange({});
  ASSERT_EQ(codes(), (std::vector<uint32_t>{850, 850}));
  const auto& regions = *events_[0].smartSelectRegionChanged()->regions();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(*regions[0]->index(), 0);
  EXPECT_EQ(*regions[0]->width(), 30.f);
  EXPECT_EQ(*regions[0]->height(), 40.f);
  EXPECT_EQ(*regions[0]->nodeIds(), (std::vector<std::string>{idText(6), idText(4)}));
  EXPECT_EQ(*regions[0]->regionNodeId(), idText(4));
  EXPECT_EQ(*regions[1]->index(), 3);
  EXPECT_EQ(regions[1]->regionNodeId(), nullptr);
  EXPECT_TRUE(events_[1].smartSelectRegionChanged()->regions()->empty());
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

// Page 2 holds frame 4 (x 100) with 5 inside, rectangle 6 (x 10), and here also component 7
// (x 10, y 50) holding group 8 holding 9.
TEST_F(EditorEventTest, SearchResultsInDisplayOrder) {
  auto component = f_.add(7, 15, 2, "c");
  auto group = f_.add(8, 3, 7, "a");
  auto deep = f_.add(9, 10, 8, "a");
  dataproc::testing::placeBox(frame_, 100, 0, 50, 50);
  dataproc::testing::placeBox(inner_, 5, 5, 10, 10);
  dataproc::testing::placeBox(rect_, 10, 0, 10, 10);
  dataproc::testing::placeBox(component, 10, 50, 10, 10);
  dataproc::testing::placeBox(group, 0, 0, 10, 10);
  dataproc::testing::placeBox(deep, 0, 0, 1, 1);
  SearchResultMap results;
  results.emplace(inner_->nodeId(), std::vector<uint32_t>{3});
  results.emplace(frame_->nodeId(), std::nullopt);
  results.emplace(deep->nodeId(), std::vector<uint32_t>{});
  results.emplace(rect_->nodeId(), std::nullopt);
  results.emplace(component->nodeId(), std::nullopt);
  source_->onSearchNodeChanged(results, {rect_->nodeId(), nullptr});
  ASSERT_EQ(codes(), std::vector<uint32_t>{337});
  const auto& event = *events_[0].searchNodeChanged();
  EXPECT_EQ(*event.nodeIds(), std::vector<std::string>{idText(6)});
  const auto& search = *event.search();
  EXPECT_EQ(*search.pageId(), idText(2));
  std::vector<std::string> order;
  for (const auto& entry : *search.results()) order.push_back(*entry->nodeId());
  // Rectangle and component share x 10 and go by y; the deep node hangs under the component
  // through the group, which is no result; the inner node under its frame.
  EXPECT_EQ(order, (std::vector<std::string>{idText(6), idText(7), idText(9), idText(4), idText(5)}));
  EXPECT_EQ(*(*search.results())[4]->values(), std::vector<uint32_t>{3});
  EXPECT_EQ((*search.results())[0]->values(), nullptr);
  EXPECT_TRUE((*search.results())[2]->values()->empty());
  EXPECT_EQ(*search.relatedIds(), (std::vector<std::string>{idText(7), idText(8), idText(9)}));

  source_->onSelectSearchNodeChanged({});
  source_->onHoverSearchNodeChanged(results);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{337, 338, 344}));
  EXPECT_TRUE(events_[1].selectSearchNodeChanged()->entries()->empty());
  EXPECT_EQ(events_[2].hoverSearchNodeChanged()->entries()->size(), 5u);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, HoverAndGuidelineRepeatsAreDropped) {
  source_->onHoverChange(rect_);
  source_->onHoverChange(rect_);
  source_->onHoverChange(nullptr);
  source_->onHoverChange(nullptr);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{200, 200}));
  EXPECT_EQ(events_[0].hover()->node()->guid()->localNumber(), 6u);
  EXPECT_EQ(events_[1].hover()->node(), nullptr);

  events_.clear();
  source_->onGuidelineSelected(nullptr, 0, 0);  // the first record goes out even at index 0
  source_->onGuidelineSelected(nullptr, 0, 0);
  source_->onGuidelineSelected(frame_, 0, 1);
  source_->onGuidelinesChanged(nullptr);
  source_->onGuidelinesChanged(this);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{870, 870, 871}));
  EXPECT_EQ(*events_[0].guidelineSelectedChanged()->index(), 0);
  EXPECT_EQ(events_[0].guidelineSelectedChanged()->nodeId(), nullptr);
  EXPECT_EQ(*events_[1].guidelineSelectedChanged()->nodeId(), idText(4));
  EXPECT_TRUE(*events_[1].guidelineSelectedChanged()->selected());
}

TEST_F(EditorEventTest, SmallStateEvents) {
  source_->onSelectionChange(true);
  source_->onLayersHided({"1:2", "1:3"});
  source_->onModeChanged(1, 2, 3);
  TitleEditRecord title;
  title.node = frame_;
  source_->onTitleEdit(title);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{20, 19, 300, 320}));
  EXPECT_EQ(*events_[0].selectionChanged()->value(), 1u);
  EXPECT_EQ(events_[1].layersHided()->ids()->size(), 2u);
  EXPECT_EQ(*events_[2].editModeChanged()->modeOption(), 3u);
  EXPECT_EQ(*events_[2].editModeChanged()->editMode(), 1u);
  EXPECT_EQ(*events_[3].titleEdit()->nodeId(), idText(4));
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, MotionAndLibraryNotices) {
  source_->onLibraryVariableSetAssetRefChanged();
  source_->onMotionChanged();
  source_->onMotionAnchorPreviewChanged(rect_->nodeId(), 0.5f, 0.25f, true);
  source_->onMotionAnchorPreviewChanged(nullptr, 0, 0, false);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{35, 600, 602, 602}));
  const auto& preview = *events_[2].motionAnchorPreviewChanged();
  EXPECT_EQ(preview.nodeGuid()->localNumber(), 6u);
  EXPECT_EQ(preview.anchor()->y(), 0.25f);
  EXPECT_TRUE(*preview.flag());
  EXPECT_EQ(events_[3].motionAnchorPreviewChanged()->nodeGuid(), nullptr);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, EditingAndNoticeEventsCarryTheirValues) {
  int32_t on = 1;
  source_->onEditingState(rect_, true);
  source_->onEditingState(nullptr, true);
  source_->onEditingValue(&on);
  source_->onEditingValue(nullptr);
  source_->onTwoValues(6, 7);
  source_->onEditingRect(1, 2, 3, 4);
  source_->onToast(2, {rect_->nodeId(), frame_->nodeId()});
  source_->onTextAndKind("text", 3);
  source_->onComponentChanged(1);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{301, 301, 301, 301, 310, 331, 340, 410, 31}));
  const auto& editing = *events_[0].editingLostFontTextNode();
  EXPECT_EQ(*editing.state(), 1u);
  EXPECT_EQ(*editing.nodeId(), idText(6));
  EXPECT_TRUE(*editing.hasLostFonts());
  EXPECT_EQ(*events_[1].editingLostFontTextNode()->state(), 0u);
  EXPECT_FALSE(*events_[1].editingLostFontTextNode()->hasLostFonts());
  EXPECT_EQ(*events_[2].editingLostFontTextNode()->state(), 2u);
  EXPECT_EQ(*events_[3].editingLostFontTextNode()->state(), 0u);
  EXPECT_EQ(*events_[4].gradientIndexChanged()->second(), 7u);
  EXPECT_EQ(events_[5].textBeginEdit()->bounds()->height(), 4.f);
  EXPECT_EQ(*events_[6].nodeGroup340()->nodeIds(), (std::vector<std::string>{idText(6), idText(4)}));
  EXPECT_EQ(*events_[6].nodeGroup340()->kind(), 2u);
  EXPECT_EQ(*events_[7].toast()->message(), "text");
  EXPECT_TRUE(*events_[8].variableChanged()->value());
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, PointerCursorAndHyperlinkEvents) {
  source_->onTouchDown(3, 1, 4.5f, 6, 7, 0);
  source_->onCursorChanged(9, 0.5f);
  const HyperlinkRecord link{"https://example.test", "example", 4};
  const HyperlinkPanelRecord panel{1, 10, 20, 110, 60, std::pair{5.f, 6.f}};
  source_->onHyperlinkPanelChanged(&link, &panel);
  source_->onHyperlinkPanelChanged(&link, nullptr);
  source_->onOpenHyperlink(&link, std::nullopt);
  source_->onOpenHyperlink(nullptr, true);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{210, 220, 342, 342, 343}));
  EXPECT_EQ(events_[0].touchDown()->position()->x(), 4.5f);
  EXPECT_EQ(*events_[0].touchDown()->value4(), 7u);
  EXPECT_EQ(*events_[1].cursorChanged()->cursor(), 9u);
  const auto& shown = *events_[2].hyperlinkPanelChanged()->panel();
  EXPECT_EQ(*shown.mode(), 1u);
  EXPECT_EQ(shown.bounds()->width(), 100.f);
  EXPECT_EQ(*shown.firstText(), "https://example.test");
  EXPECT_EQ(shown.position()->y(), 6.f);
  EXPECT_EQ(events_[3].hyperlinkPanelChanged()->panel()->mode(), nullptr);
  EXPECT_EQ(*events_[4].openHyperlink()->url(), "https://example.test");
  EXPECT_EQ(events_[4].openHyperlink()->flag(), nullptr);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, ViewportEventsCarryPhaseZoomCentreAndVisibleCorner) {
  ViewportState state;
  state.width = 1000;
  state.height = 600;
  state.leadingX = 200;  // a panel on the left
  state.zoom = 2;
  state.centerX = 50;
  state.centerY = 40;
  source_->onViewportChange(state);
  source_->onViewportDidChanged(state);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{100, 100}));
  const auto& moving = *events_[0].viewportChanged();
  EXPECT_EQ(*moving.reason(), 1u);
  EXPECT_EQ(*moving.scale(), 2.f);
  EXPECT_EQ(moving.offset()->x(), 50.f);
  EXPECT_EQ(moving.size()->x(), -150.f);  // 800 / 2 wide about x 50
  EXPECT_EQ(moving.size()->y(), -110.f);  // 600 / 2 high about y 40
  EXPECT_EQ(*events_[1].viewportChanged()->reason(), 2u);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(EditorEventTest, OverlayRectanglesAreBoundedInTheWindow) {
  // Frame 4 at (10, 20) on page 2; inner 5 at (5, 5) inside it.
  dataproc::testing::placeBox(frame_, 10, 20, 100, 100);
  dataproc::testing::placeBox(inner_, 5, 5, 50, 50);
  ViewportState viewport;
  viewport.width = 800;
  viewport.height = 600;
  viewport.zoom = 2;
  viewport.centerX = 100;
  viewport.centerY = 50;
  viewport.originX = 30;
  viewport.originY = 40;
  // Two rectangles in the inner node's space: (0,0)-(10,10) and (20,5)-(30,40) span (0,0)-(30,40).
  source_->onEditingOverlayRects(
      inner_, {vexa::Rect::MakeXYWH(0, 0, 10, 10), vexa::Rect::MakeXYWH(20, 5, 10, 35)}, viewport);
  ASSERT_EQ(codes(), std::vector<uint32_t>{333});
  const auto& bounds = *events_[0].textSelectionRangeChanged()->bounds();
  // Document (15, 25)-(45, 65); window x = 30 + 400 + (15 - 100) * 2, y = 40 + 300 + (25 - 50) * 2.
  EXPECT_FLOAT_EQ(bounds.x(), 260.f);
  EXPECT_FLOAT_EQ(bounds.y(), 290.f);
  EXPECT_FLOAT_EQ(bounds.width(), 60.f);
  EXPECT_FLOAT_EQ(bounds.height(), 80.f);

  // A reference node that is gone sends nothing.
  std::weak_ptr<entity::BaseNodeMixin> gone;
  {
    auto temporary = std::make_shared<entity::BaseNodeMixin>(inner_->ownProperty());
    gone = temporary;
  }
  source_->onEditingOverlayRects(gone, {vexa::Rect::MakeXYWH(0, 0, 1, 1)}, viewport);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(EditorEventTest, SpacingEditPlaybackAndCommentEvents) {
  source_->onAutoLayoutSpacingEdit(frame_->nodeId(), {3, 4}, 3, 12.5f, 7);
  source_->onAutoLayoutSpacingEdit(nullptr, {0, 0}, 1, 0, 0);
  behavior::MotionPlaybackRecord playback;
  playback.state = 2;
  playback.currentTimeUs = -1500;
  playback.rootId = frame_->nodeId();
  playback.ended = true;
  source_->onMotionPlaybackChanged(playback);
  playback.state = 5;
  playback.rootId = nullptr;
  source_->onMotionPlaybackChanged(playback);
  CommentRecord comment;
  comment.position = std::make_shared<Schema::Vector>();
  comment.position->set_x(9);
  comment.nodeId = "1:4";
  comment.flag = 1;
  comment.secondNodeId = "1:6";
  source_->onComment(comment);
  ASSERT_EQ(codes(), (std::vector<uint32_t>{345, 345, 601, 601, 700}));

  const auto& spacing = *events_[0].autoLayoutSpacingEdit();
  EXPECT_EQ(*spacing.nodeId(), idText(4));
  EXPECT_EQ(spacing.position()->y(), 4.f);
  EXPECT_EQ(spacing.endPosition()->y(), 8.f);
  EXPECT_EQ(*spacing.kind(), 3u);
  EXPECT_EQ(*spacing.spacing(), 12.5f);
  EXPECT_EQ(*spacing.value(), 7u);
  const auto& other = *events_[1].autoLayoutSpacingEdit();
  EXPECT_EQ(other.nodeId(), nullptr);
  EXPECT_EQ(other.endPosition()->y(), -8.f);

  const auto& paused = *events_[2].motionPlaybackChanged()->playbackState();
  EXPECT_EQ(*paused.playbackStatus(), 2u);
  EXPECT_EQ(*paused.currentTimeUs(), -1500);
  EXPECT_EQ(paused.rootId()->localNumber(), 4u);
  EXPECT_EQ(paused.timelineId(), nullptr);
  EXPECT_TRUE(*paused.ended());
  const auto& unknown = *events_[3].motionPlaybackChanged()->playbackState();
  EXPECT_EQ(*unknown.playbackStatus(), 0u);
  EXPECT_EQ(unknown.rootId(), nullptr);

  const auto& pinned = *events_[4].comment();
  EXPECT_EQ(pinned.position()->x(), 9.f);
  EXPECT_EQ(*pinned.nodeId(), "1:4");
  EXPECT_EQ(pinned.nodeOffset(), nullptr);
  EXPECT_TRUE(*pinned.flag());
  EXPECT_EQ(*pinned.secondNodeId(), "1:6");
}

TEST_F(EditorEventTest, PerformanceHintCarriesKindsAndComplexity) {
  ui::perf_hint::PerfHintRecord record;
  record.nodeId = rect_->nodeId();
  record.firstValue = 1.5f;
  record.secondValue = 2.5f;
  record.firstCount = 3;
  record.secondCount = 4;
  record.firstFlag = true;
  record.thirdCount = 5;
  record.kinds = {4, 0, 200, 10};
  record.complexity.leading = {1, 2, (1ull << 32) + 3};
  record.complexity.grouped = {4, 5, 6, 7};
  record.complexity.trailing = {8, 9, 10, 11, 12, 13, 14, 15};
  record.complexity.total = 2500000;
  source_->onPerfHintDetected(record);
  ASSERT_EQ(codes(), std::vector<uint32_t>{680});
  const auto& hint = *events_[0].perfHintDetected();
  EXPECT_EQ(*hint.nodeId(), idText(6));
  EXPECT_EQ(*hint.value2(), 1.5f);
  EXPECT_EQ(*hint.value3(), 2.5f);
  EXPECT_EQ(*hint.value4(), 3u);
  EXPECT_EQ(*hint.value5(), 4u);
  EXPECT_TRUE(*hint.flag6());
  EXPECT_EQ(*hint.value7(), 5u);
  EXPECT_FALSE(*hint.flag8());
  EXPECT_EQ(*hint.values(), (std::vector<uint32_t>{10, 0, 10, 16}));
  const auto& c = *hint.complexity();
  EXPECT_EQ(*c.measure1(), 1u);
  EXPECT_EQ(*c.measure3(), 3u);  // the low 32 bits
  EXPECT_EQ(*c.measureList(), (std::vector<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(*c.measure5(), 8u);
  EXPECT_EQ(*c.measure12(), 15u);
  EXPECT_EQ(*c.elapsedSeconds(), 2.5f);
}

// The engine's modules hold the event source; the source must not hold the engine in return, or
// every engine that was ever wired stays alive (a page reload makes a new one each time).
TEST(EditorEventLifetimeTest, AWiredEngineIsFreedOnceItsOwnerLetsGo) {
  std::weak_ptr<dataproc::DataProc> firstEngine;
  std::weak_ptr<dataproc::NodeTree> firstTree;
  {
    auto dataProc = std::make_shared<dataproc::DataProc>();
    init(dataProc, nullptr, nullptr, nullptr);
    firstEngine = dataProc;
    firstTree = dataProc->tree();
  }
  // The source outlives its tree here; what it is told afterwards finds no tree.
  std::shared_ptr<EditorEvent> firstSource = editorEventSource();
  ASSERT_TRUE(firstSource);
  // The next engine takes the adapter's places of the first.
  auto next = std::make_shared<dataproc::DataProc>();
  init(next, nullptr, nullptr, nullptr);
  EXPECT_TRUE(firstEngine.expired());
  EXPECT_TRUE(firstTree.expired());
  firstSource->onUpdate(dataproc::PatchType(), {});
  SearchResultMap results;
  results.emplace(nullptr, std::nullopt);
  std::vector<SearchResultEntry> roots;
  entity::NodeIdMap<std::vector<SearchResultEntry>> children;
  firstSource->buildChildrenMap(results, roots, children);
  EXPECT_EQ(roots.size(), 1u);
  EXPECT_TRUE(children.empty());
}

TEST(PerfHintKindToWireTest, KnownKindsAndBeyond) {
  const std::vector<uint32_t> expected = {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 10, 10};
  const uint8_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 255};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(behavior::perfHintKindToWire(kinds[i]), expected[i]);
}

}  // namespace
}  // namespace bridge
