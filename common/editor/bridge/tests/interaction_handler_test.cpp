#include "bridge/src/api/handlers/interaction_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "behavior/src/align_nodes.h"
#include "behavior/src/selection_control.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/handler_dispatch.h"
#include "bridge/include/bridge/base/utils.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "foundation/src/context/context_collection.h"
#include "foundation/src/utils/edit_target.h"
#include "interaction/src/data_upload.h"
#include "kiwi/src/byte_buffer.h"
#include "selection/src/selection_collection.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/views/canvas_view_base.h"

namespace bridge {
namespace {

using dataproc::NodePtr;
using dataproc::testing::kSession;
using dataproc::testing::placeBox;
using dataproc::testing::TreeFixture;

std::string idOf(uint32_t local) {
  return std::to_string(kSession) + ":" + std::to_string(local);
}

class LastError : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { text = std::string(entry.text_message()); }
  std::string text;
};

struct ControlCounter : behavior::SelectionControlListener {
  std::string name() const override { return "counter"; }
  void onSelectionControl(const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>&,
                          const std::shared_ptr<behavior::SelectionControl>&) override {
    pages3.push_back(page);
  }
  void onSelectionControl(const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>&,
                          const std::shared_ptr<behavior::SelectionControl>&, int32_t) override {
    pages4.push_back(page);
  }
  std::vector<NodePtr> pages3, pages4;
};

// Document 1 > page 2 (current) > group 3 > frame 4 > rectangles 5 and 6; page 2 > auto-layout
// frame 7 > child 8; page 2 > rectangle 9; document 1 > page 10 > rectangle 11.
class InteractionHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.add(1, 1);
    page_ = f_.add(2, 2, 1, "a", "Page 1");
    group_ = f_.add(3, 3, 2, "a", "Group");
    frame_ = f_.add(4, 4, 3, "a", "Frame");
    rectA_ = f_.add(5, 10, 4, "a", "A");
    rectB_ = f_.add(6, 10, 4, "b", "B");
    stack_ = f_.add(7, 4, 2, "b", "Stack");
    child_ = f_.add(8, 10, 7, "a", "Child");
    free_ = f_.add(9, 10, 2, "c", "Free");
    page2_ = f_.add(10, 2, 1, "b", "Page 2");
    other_ = f_.add(11, 10, 10, "a", "Other");
    placeBox(group_, 0, 0, 500, 500);
    placeBox(frame_, 10, 10, 300, 300);
    placeBox(rectA_, 20, 30, 40, 40);
    placeBox(rectB_, 100, 150, 60, 20);
    placeBox(stack_, 600, 0, 200, 200);
    stack_->ownProperty()->set(58, 1);
    placeBox(child_, 15, 5, 50, 50);
    placeBox(free_, 300, 400, 30, 30);
    placeBox(other_, 0, 0, 10, 10);
    editor_ = dataproc::NodeTreeEditor::attachTo(*f_.tree);
    contexts_->setCurrentPage(page_);
    controls_->controlFor(page_);
    controls_->controlFor(page2_);
    controls_->trigger().addListener(counter_);
    adapter_->set(2, f_.tree);
    adapter_->set(5, commander_);
    adapter_->set(11, contexts_);
    adapter_->set(13, selections_);
    adapter_->set(14, pageStates_);
    adapter_->set(21, std::make_shared<foundation::EditorSettings>());
    adapter_->set(23, dispatch_);
    adapter_->set(36, layout_);
    adapter_->set(38, highlights_);
    adapter_->set(41, controls_);
    adapter_->setTreeReady(true);
    absl::AddLogSink(&log_);
  }
  void TearDown() override {
    absl::RemoveLogSink(&log_);
    for (int slot : {2, 5, 11, 13, 14, 21, 23, 36, 38, 41}) adapter_->set(slot, nullptr);
    adapter_->setTreeReady(false);
  }
  void select(const NodePtr& page, std::vector<NodePtr> nodes) {
    selections_->accessorFor(page)->setNodes(std::move(nodes));
  }
  vexa::Rect bounds(const NodePtr& node) { return entity::getNodeBoundsInParent(node); }

  TreeFixture f_;
  NodePtr page_, group_, frame_, rectA_, rectB_, stack_, child_, free_, page2_, other_;
  std::shared_ptr<dataproc::NodeTreeEditor> editor_;
  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  std::shared_ptr<dataproc::Commander> commander_ = std::make_shared<dataproc::Commander>();
  std::shared_ptr<foundation::ContextCollection> contexts_ =
      std::make_shared<foundation::ContextCollection>();
  std::shared_ptr<selection::SelectionCollection> selections_ =
      std::make_shared<selection::SelectionCollection>();
  std::shared_ptr<behavior::SelectionControlCollection> controls_ =
      std::make_shared<behavior::SelectionControlCollection>();
  std::shared_ptr<behavior::DevelopHighlightCollection> highlights_ =
      std::make_shared<behavior::DevelopHighlightCollection>();
  std::shared_ptr<interaction::DispatchState> dispatch_ = std::make_shared<interaction::DispatchState>();
  std::shared_ptr<ui::PageKeyedMap> pageStates_ = std::make_shared<ui::PageKeyedMap>();
  std::shared_ptr<ui::ViewLayoutSlot> layout_ = std::make_shared<ui::ViewLayoutSlot>();
  std::shared_ptr<ControlCounter> counter_ = std::make_shared<ControlCounter>();
  std::shared_ptr<HandlerContext> context_ = std::make_shared<HandlerContext>();
  InteractionHandler handler_;
  LastError log_;
};

TEST_F(InteractionHandlerTest, IsAncestorWalksFromTheParentAndAnswersOnlyForKnownNodes) {
  struct Case {
    std::string ancestor, node;
    std::optional<bool> answer;
  };
  const Case cases[] = {
      {idOf(4), idOf(5), true},  {idOf(5), idOf(4), false},         {idOf(2), idOf(5), true},
      {idOf(5), idOf(5), false}, {idOf(99), idOf(5), std::nullopt}, {"not an id", idOf(5), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ancestor + " over " + c.node);
    auto request = std::make_shared<Schema::IsAncestorRequest>();
    request->set_nodeId(c.ancestor);
    request->set_ancestorId(c.node);
    auto response = std::make_shared<Schema::IsAncestorResponse>();
    EXPECT_EQ(handler_.isAncestor(request, response, context_), nullptr);
    if (c.answer) {
      ASSERT_NE(response->result(), nullptr);
      EXPECT_EQ(*response->result(), *c.answer);
    } else {
      EXPECT_EQ(response->result(), nullptr);
    }
  }
}

TEST_F(InteractionHandlerTest, AnchoredAlignmentMovesFreeNodesOntoAutoLayoutChildren) {
  // Child 8 sits in an auto-layout frame (fixed); rectangle 9 is free (movable).
  select(page_, {child_, free_});
  auto request = std::make_shared<Schema::AlignNodesRequest>();
  request->set_alignment(1);
  auto response = std::make_shared<Schema::BridgeVoid>();
  const vexa::Rect childBefore = bounds(child_);
  handler_.alignNodes(request, response, context_);
  EXPECT_FLOAT_EQ(bounds(free_).left, childBefore.left);
  EXPECT_FLOAT_EQ(bounds(free_).top, 400);
  EXPECT_EQ(bounds(child_), childBefore);
  EXPECT_EQ(commander_->undoCount(), 1u);

  // Distributions have no anchored offset: nothing moves.
  request->set_alignment(7);
  const vexa::Rect freeBefore = bounds(free_);
  handler_.alignNodes(request, response, context_);
  EXPECT_EQ(bounds(free_), freeBefore);
}

TEST_F(InteractionHandlerTest, FreeNodesAlignOnTheirExtremeNodeAndMarkTheControl) {
  select(page_, {rectA_, rectB_});
  auto request = std::make_shared<Schema::AlignNodesRequest>();
  request->set_alignment(3);  // right edges onto the rightmost
  auto response = std::make_shared<Schema::BridgeVoid>();
  handler_.alignNodes(request, response, context_);
  EXPECT_FLOAT_EQ(bounds(rectA_).right, 160);
  EXPECT_FLOAT_EQ(bounds(rectB_).right, 160);
  EXPECT_EQ(controls_->at(page_)->resetMark, 1);
}

TEST_F(InteractionHandlerTest, AnUnknownAlignmentTypeIsAnsweredAsAFailureNotACrash) {
  select(page_, {rectA_, rectB_});
  Schema::BridgeRequest envelope;
  auto align = std::make_shared<Schema::AlignNodesRequest>();
  align->set_alignment(42);
  envelope.set_alignNodes(align);
  const int32_t handle = adapter_->encodeToBuffer(envelope);
  static InteractionHandler* handler = &handler_;
  ApiCallback callback = [](const Schema::BridgeRequest& request, Schema::BridgeResponse& response,
                            const std::shared_ptr<HandlerContext>& context, bool run) -> Result {
    auto out = std::make_shared<Schema::BridgeVoid>();
    response.set_alignNodes(out);
    return run ? handler->alignNodes(request.alignNodes(), out, context) : nullptr;
  };
  const int32_t answer = dispatchApi(handle, "alignNodes", callback);
  ASSERT_GE(answer, 0);
  std::vector<uint8_t> bytes = takeApiBuffer(uint32_t(answer));
  Schema::BridgeResponse response;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(response.decode(bb, nullptr));
  ASSERT_TRUE(response.result());
  EXPECT_EQ(*response.result()->code(), kResultFailed);
  EXPECT_NE(response.result()->message()->find("Invalid AlignmentType"), std::string::npos);
}

TEST_F(InteractionHandlerTest, RoleUpdateSetsHighlightsSwitchesAndAnnouncesTheCurrentPageTwice) {
  select(page_, {rectA_});
  select(page2_, {other_});
  auto request = std::make_shared<Schema::UpdateRoleRequest>();
  request->set_role(3);
  auto response = std::make_shared<Schema::UpdateRoleResponse>();
  handler_.updateRole(request, response, context_);
  ASSERT_TRUE(highlights_->get(page_));
  EXPECT_EQ(highlights_->get(page_)->node, group_);  // the outermost container
  EXPECT_EQ(highlights_->get(page_)->color, 0xFF14CC52u);
  EXPECT_EQ(highlights_->get(page2_)->node, nullptr);  // no container around rectangle 11
  EXPECT_FALSE(controls_->at(page_)->overlaySwitch3);
  EXPECT_TRUE(commander_->dataUploadEnabled());  // field 2 absent: upload on
  EXPECT_EQ(counter_->pages3, std::vector<NodePtr>{page_});
  EXPECT_EQ(counter_->pages4, std::vector<NodePtr>{page_});

  request->set_role(5);
  request->set_flag(false);
  handler_.updateRole(request, response, context_);
  EXPECT_EQ(highlights_->get(page_)->node, nullptr);
  for (const NodePtr& page : {page_, page2_}) {
    EXPECT_FALSE(controls_->at(page)->overlaySwitch1);
    EXPECT_FALSE(controls_->at(page)->overlaySwitch2);
    EXPECT_TRUE(controls_->at(page)->overlaySwitch3);
  }
  EXPECT_FALSE(commander_->dataUploadEnabled());
  EXPECT_FALSE(dispatch_->dataUploadEnabled.load());
}

TEST_F(InteractionHandlerTest, RenameFrameNamesEmptyNamesByTypeAndIgnoresUnknownNodes) {
  auto request = std::make_shared<Schema::RenameFrameRequest>();
  request->set_nodeId(idOf(5));
  request->set_name("");
  auto response = std::make_shared<Schema::BridgeVoid>();
  handler_.renameFrame(request, response, context_);
  EXPECT_EQ(rectA_->name(), "Rectangle");
  EXPECT_EQ(commander_->undoCount(), 1u);
  request->set_nodeId(idOf(99));
  request->set_name("Ghost");
  handler_.renameFrame(request, response, context_);
  EXPECT_EQ(commander_->undoCount(), 1u);
}

TEST_F(InteractionHandlerTest, LayerPanelQueries) {
  auto path = [&](const std::string& id) {
    auto request = std::make_shared<Schema::BuildIdPathToPageRequest>();
    request->set_nodeId(id);
    auto response = std::make_shared<Schema::BuildIdPathToPageResponse>();
    handler_.buildIdPathToPage(request, response, context_);
    return *response->nodeIds();
  };
  EXPECT_EQ(path(idOf(5)), (std::vector<std::string>{idOf(4), idOf(3), idOf(2)}));
  EXPECT_EQ(path(idOf(9)), std::vector<std::string>{idOf(2)});
  EXPECT_TRUE(path(idOf(2)).empty());

  select(page_, {rectA_, rectB_});
  auto expand = std::make_shared<Schema::GetNodesShouldExpandResponse>();
  handler_.getNodesShouldExpand(std::make_shared<Schema::GetNodesShouldExpandRequest>(), expand, context_);
  EXPECT_EQ(*expand->nodeIds(), (std::vector<std::string>{idOf(4), idOf(3)}));

  auto properties = std::make_shared<Schema::GetLayerTreeNodePropertiesRequest>();
  properties->set_nodeIds({idOf(2), idOf(7), idOf(99), idOf(5)});
  auto items = std::make_shared<Schema::GetLayerTreeNodePropertiesResponse>();
  handler_.getLayerTreeNodeProperties(properties, items, context_);
  ASSERT_EQ(items->properties()->size(), 2u);
  const auto& stackItem = (*items->properties())[0];
  EXPECT_EQ(*stackItem->nodeId(), idOf(7));
  EXPECT_EQ(*stackItem->stackMode(), 1u);
  EXPECT_EQ(*stackItem->stackPositioning(), 0u);
  EXPECT_EQ(*(*items->properties())[1]->name(), "A");
}

TEST_F(InteractionHandlerTest, HitTestListsTheLayersUnderThePointWithTheirSelection) {
  auto request = std::make_shared<Schema::HitTestAllLayersRequest>();
  auto response = std::make_shared<Schema::HitTestAllLayersResponse>();
  handler_.hitTestAllLayers(request, response, context_);
  EXPECT_EQ(response->layers(), nullptr);
  EXPECT_EQ(log_.text, "operator() A required parameter, `position`, is needed.");

  // View 800 x 600 with a 40 px top inset; the page is centred on (400, 280) at zoom 1.
  layout_->set(std::make_shared<ui::ViewLayout>(ui::ViewLayout{{800, 640}, {0, 40}, {0, 0}}));
  pageStates_->set(page_->nodeId(), std::make_shared<ui::PageViewState>(ui::PageViewState{400, 300, 1}));
  select(page_, {rectA_});
  auto position = std::make_shared<Schema::Vector>();
  position->set_x(45);  // rectangle 5 spans 30..70 x 40..80 on the canvas
  position->set_y(90);
  request->set_position(position);
  handler_.hitTestAllLayers(request, response, context_);
  ASSERT_TRUE(response->layers());
  std::vector<std::string> ids;
  for (const auto& layer : *response->layers()) {
    ids.push_back(*layer->nodeId());
    EXPECT_EQ(*layer->selected(), *layer->nodeId() == idOf(5));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{idOf(5), idOf(4), idOf(3)}));
}

}  // namespace
}  // namespace bridge
