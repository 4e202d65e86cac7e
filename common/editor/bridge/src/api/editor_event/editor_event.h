#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "behavior/src/auto_layout_canvas_operator.h"
#include "behavior/src/event_conversions.h"
#include "behavior/src/smart_select_box_data.h"
#include "bridge/include/bridge/base/utils.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/tree/builder/node_tree_builder.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/tree/tree_observer.h"
#include "dataproc/src/utils/collab_util.h"
#include "logging/src/logger.h"
#include "logic/src/comment_module.h"
#include "motion/src/motion_module.h"
#include "schema_gen/schema.h"
#include "ui/src/current_page_slot.h"
#include "ui/src/perf_hint/perf_hint_record.h"
#include "ui/src/perf_hint/perf_hint_trigger.h"
#include "vexa/src/core/rect.h"

namespace bridge {

// Event codes of the envelope sent to the page.
enum class EditorEventType : uint32_t {
  kCollabMessageSend = 0,
  kDocumentChanged = 10,
  kCurrentPageSwitched = 13,
  kPagesMutated = 14,
  kLayersInserted = 15,
  kLayersRemoved = 16,
  kLayersChildrenChanged = 17,
  kLayersUpdated = 18,
  kLayersHided = 19,
  kSelectionChanged = 20,
  kSharedStyleChanged = 30,
  kComponentChanged = 31,
  kLibraryStyleAssetRefChanged = 32,
  kLibraryComponentAssetRefChanged = 33,
  kViewportChanged = 100,
  kHover = 200,
  kTouchDown = 210,
  kCursorChanged = 220,
  kEditModeChanged = 300,
  kEditingState = 301,
  kSingleValue = 302,
  kTwoValues = 310,
  kByteValue = 311,
  kTitleEdit = 320,
  kEditingRect = 331,
  kEditingEnded = 332,
  kEditingOverlayRect = 333,
  kEditingCleared = 334,
  kEditingIds = 336,
  kToast = 340,
  kEditingIdsChanged = 341,
  kHyperlinkPanelChanged = 342,
  kOpenHyperlink = 343,
  kAutoLayoutSpacingEdit = 345,
  kTextAndKind = 410,
  kVariableChanged = 34,
  kLibraryVariableSetAssetRefChanged = 35,
  kAvailablePagesChanged = 500,
  kPageDataReady = 501,
  kLibraryUpdateReady = 502,
  kOfflineApplyProgress = 503,
  kSearchNodeChanged = 337,
  kSelectSearchNodeChanged = 338,
  kAddVariantFocused = 339,
  kHoverSearchNodeChanged = 344,
  kMotionChanged = 600,
  kMotionPlaybackChanged = 601,
  kMotionAnchorPreviewChanged = 602,
  kLogSend = 660,
  kPerfHintDetected = 680,
  kComment = 700,
  kSmartSelectRegionChanged = 850,
  kGuidelineSelectedChanged = 870,
  kGuidelinesChanged = 871,
};

// Search results: each node with the optional numbers the search attached to it.
using SearchResultMap = std::unordered_multimap<entity::NodeIdPtr, std::optional<std::vector<uint32_t>>>;
struct SearchResultEntry {
  entity::NodeIdPtr id;
  std::optional<std::vector<uint32_t>> values;
};

// The viewport: the canvas size and its leading and trailing insets in window pixels, the zoom and
// the centre in document coordinates.
struct ViewportState {
  float width = 0;
  float height = 0;
  float leadingX = 0;
  float leadingY = 0;
  float trailingX = 0;
  float trailingY = 0;
  float zoom = 1;
  float centerX = 0;
  float centerY = 0;
  // Where the canvas sits in the window.
  float originX = 0;
  float originY = 0;
};

// A hyperlink as the hyperlink trigger reports it, and the panel that shows it.
struct HyperlinkRecord {
  std::string first;
  std::string second;
  int32_t number = 0;
};
struct HyperlinkPanelRecord {
  int32_t kind = 0;
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  std::optional<std::pair<float, float>> point;
};

using CommentRecord = logic::CommentRecord;

// Turns the engine's notifications into events for the page: each builds one event message, wraps
// it in a BridgeLongLivedCallback with its code and hands the encoded envelope to the event
// registry. Layers are the direct children of the current page.
class EditorEvent : public std::enable_shared_from_this<EditorEvent>,
                    public dataproc::TreeObserver,
                    public dataproc::TreeBuildObserver,
                    public dataproc::CollabSendListener,
                    public dataproc::CollabObserver,
                    public logging::LogReceiver,
                    public behavior::AutoLayoutCanvasListener,
                    public motion::MotionListener,
                    public ui::perf_hint::PerfHintListener,
                    public logic::CommentListener {
 public:
  // The number of the last frame that began drawing (0 before the first).
  using FrameSequenceSource = std::function<uint64_t()>;

  EditorEvent(std::shared_ptr<dataproc::NodeTree> tree, std::shared_ptr<ui::CurrentPageSlot> currentPageSlot,
              FrameSequenceSource frameSequence = {});

  // Encodes the envelope into a new buffer and hands it to the event registry as an editor event.
  static void emit(const Schema::BridgeLongLivedCallback& envelope);

  std::string name() const override { return "EditorEvent"; }
  uint8_t priority() const override { return 5; }

  // Document built: lets document APIs through, sends the document, the shared styles and (from
  // the UI channel) the current page.
  dataproc::PatchPtr onTreeDidBuilt(const dataproc::TreeBuildObserver::TreePtr& tree,
                                    const dataproc::PatchPtr&, dataproc::DirtyCache&) override;
  // A page switch is announced once a frame of the new page was presented.
  void onCurrentPageChange(const dataproc::NodePtr& from, const dataproc::NodePtr& to);
  void flushPendingCurrentPageChange(const std::optional<std::string>& presentedPageId,
                                     uint64_t frameSequence);
  void emitCurrentPageSwitched(const dataproc::NodePtr& page);

  void onInsert(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& inserted) override;
  void onRemove(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& removed) override;
  void onUpdate(dataproc::PatchType, const entity::NodeIdMap<dataproc::NodeChangeDetail>& updated) override;
  void onChildrenChanged(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& nodes) override;
  // The ids of every node a patch changed.
  dataproc::PatchPtr onChangedIds(const std::shared_ptr<dataproc::ITree>& tree,
                                  const std::shared_ptr<entity::NodeIdSet>& ids);

  // An encoded collaboration message to send.
  void onCollabMessage(uint32_t type, const std::vector<uint8_t>& bytes) override;

  // A log entry to forward; entries logged while one is being forwarded on the same thread are
  // dropped.
  void receive(int severity, const std::string_view* text, const logging::LogFields* fields) override;
  void flush() override {}

  void onAddVariantFocused();

  // Paging: the pages available while offline (empty when back online), and pages whose data came.
  void onAvailablePagesChanged(const std::vector<entity::NodeIdPtr>& pages);
  void onPageDataReady(const std::vector<entity::NodeIdPtr>& pages);
  // Collaboration: the asset keys of a library update's nodes; offline replay progress.
  void onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) override;
  void onOfflineApplyProgress(uint32_t batch, uint32_t count) override;

  // Interaction state. A hover or guideline selection that repeats the last one sends nothing.
  void onHoverChange(const dataproc::NodePtr& hovered);
  void onSelectionChange(bool changed);
  void onLayersHided(const std::vector<std::string>& ids);
  // The new mode's three values, sent in reverse order.
  void onModeChanged(uint32_t first, uint32_t second, uint32_t third);
  void onTitleEdit(const TitleEditRecord& record);
  void onGuidelineSelected(const dataproc::NodePtr& node, int32_t index, uint8_t value);
  void onGuidelinesChanged(const void* guidelines);
  // Phase 1 while the viewport changes, 2 once the change is finished.
  void onViewportChange(const ViewportState& state);
  void onViewportDidChanged(const ViewportState& state);
  void onTouchDown(int32_t first, uint8_t firstFlag, float x, float y, int32_t second, uint8_t secondFlag);
  void onCursorChanged(int32_t kind, float value);
  // The panel is filled only when both records are given.
  void onHyperlinkPanelChanged(const HyperlinkRecord* link, const HyperlinkPanelRecord* panel);
  void onOpenHyperlink(const HyperlinkRecord* link, std::optional<bool> flag);
  void onLibraryVariableSetAssetRefChanged();
  void onLibraryStyleAssetRefChanged();
  void onLibraryComponentAssetRefChanged();
  void onComponentChanged(uint8_t value);
  // A toast about some nodes.
  void onToast(uint8_t kind, const std::vector<entity::NodeIdPtr>& nodes);
  void onTextAndKind(const std::string& text, uint8_t kind);
  // Editing state: 1 with the node being edited (and whether its record lists anything), 0 without
  // a node; from the one-value listener, 2 for a non-zero value, else 0.
  void onEditingState(const dataproc::NodePtr& node, bool hasItems);
  void onEditingValue(const int32_t* value);
  void onSingleValue(uint32_t value);
  void onTwoValues(uint32_t first, uint32_t second);
  void onByteValue(uint8_t value);
  void onEditingRect(float x, float y, float width, float height);
  void onEditingEnded();
  // Rectangles in the reference node's coordinates, sent as their bounds in the window; nothing is
  // sent once the reference node is gone.
  void onEditingOverlayRects(const std::weak_ptr<entity::BaseNodeMixin>& reference,
                             const std::vector<vexa::Rect>& rects, const ViewportState& viewport);
  void onEditingCleared();
  void onEditingIds(const std::vector<std::string>& ids);
  void onEditingIdsChanged(const std::vector<std::string>& ids);
  void onMotionChanged() override;
  void onMotionPlaybackChanged(const behavior::MotionPlaybackRecord& record);
  // The node whose motion anchor is previewed (none for no node), the anchor and a flag.
  void onMotionAnchorPreviewChanged(const entity::NodeIdPtr& node, float x, float y, bool flag);

  // Search results in display order (outermost results left to right, each before the results
  // inside it), the selected results and the hovered results.
  void onSearchNodeChanged(const SearchResultMap& results, const std::vector<entity::NodeIdPtr>& nodes);
  void onSelectSearchNodeChanged(const SearchResultMap& results);
  void onHoverSearchNodeChanged(const SearchResultMap& results);
  // Sorts the results under their nearest ancestor among the results; the others are roots.
  void buildChildrenMap(const SearchResultMap& results, std::vector<SearchResultEntry>& roots,
                        entity::NodeIdMap<std::vector<SearchResultEntry>>& children) const;

  // The value entry of an auto-layout container: where it goes, for which kind, its value and a
  // further integer. The canvas state itself is not sent.
  void onAutoLayoutCanvasChanged(const std::shared_ptr<behavior::AutoLayoutControlState>&) override {}
  void onAutoLayoutSpacingEdit(const std::shared_ptr<const entity::NodeId>& container,
                               behavior::AutoLayoutPoint at, uint8_t kind, float value,
                               uint8_t flag) override;
  void onComment(const CommentRecord& record) override;
  // One performance hint the engine detected on a node.
  void onPerfHintDetected(const ui::perf_hint::PerfHintRecord& record) override;

  // The regions of the smart-select drag box; empty rectangles are left out.
  void onSmartSelectDragBoxChange(const std::vector<behavior::SmartSelectBoxData>& boxes);

 private:
  dataproc::NodePtr currentPage() const;
  void sendViewport(uint32_t phase, const ViewportState& state);
  static bool isLayer(const std::shared_ptr<dataproc::NodeTree>& tree, const dataproc::NodePtr& node,
                      const dataproc::NodePtr& page);

  // Held weakly: the tree's editor holds this source among its observers, so a strong reference
  // would keep the tree, and with it the whole engine, alive for good. Once the tree is gone the
  // events that need it find nothing.
  std::weak_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<ui::CurrentPageSlot> currentPageSlot_;
  FrameSequenceSource frameSequence_;
  std::weak_ptr<entity::BaseNodeMixin> lastHoverNode_;
  dataproc::NodePtr pendingCurrentPage_;
  uint64_t pendingFrameSequence_ = 0;
  dataproc::NodePtr lastGuidelineNode_;
  int32_t lastGuidelineIndex_ = -1;
  uint8_t lastGuidelineFlag_ = 0;
};

}  // namespace bridge
