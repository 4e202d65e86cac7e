// The auto-layout canvas state: the handle-kind cycle, what counts as a change, and what the
// listeners hear from setting, clearing, resetting and starting a value entry.
#include "behavior/src/auto_layout_canvas_operator.h"

#include <gtest/gtest.h>

#include "behavior/src/min_max_label_style.h"

namespace behavior {
namespace {

entity::NodeIdPtr frameId(uint32_t local) {
  return entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(entity::makeGuid(3, local), nullptr));
}

TEST(NextHandleKind, CyclesThroughSidesAndGaps) {
  struct Row {
    uint8_t kind;
    bool backward, wraps;
    uint8_t next;
  };
  const Row rows[] = {
      // The plain cycle forward and backward, with and without the row gap.
      {1, false, false, 2},
      {2, false, false, 3},
      {3, false, false, 4},
      {4, false, false, 8},
      {8, false, false, 1},
      {1, true, false, 8},
      {8, true, false, 4},
      {8, false, true, 9},
      {9, false, true, 1},
      {1, true, true, 9},
      {9, true, true, 8},
      // The paired kinds step out of their pair.
      {5, false, false, 6},
      {6, false, false, 8},
      {7, false, false, 8},
      {6, true, false, 5},
      {5, true, true, 9},
      {5, true, false, 8},
      {7, true, true, 9},
      {7, true, false, 8},
      // A row gap in a container that does not wrap moves like the item gap; so does kind 0.
      {9, false, false, 1},
      {9, true, false, 4},
      {0, false, false, 1},
      {0, true, true, 4},
  };
  for (const Row& r : rows)
    EXPECT_EQ(int(nextHandleKind(r.kind, r.backward, r.wraps)), int(r.next))
        << int(r.kind) << (r.backward ? " back" : " fwd") << (r.wraps ? " wraps" : "");
}

struct Heard : AutoLayoutCanvasListener {
  std::vector<std::shared_ptr<AutoLayoutControlState>> states;
  std::vector<std::tuple<entity::NodeIdPtr, float, float, int, float, int>> edits;
  std::string name() const override { return "heard"; }
  void onAutoLayoutCanvasChanged(const std::shared_ptr<AutoLayoutControlState>& s) override {
    states.push_back(s);
  }
  void onAutoLayoutSpacingEdit(const entity::NodeIdPtr& c, AutoLayoutPoint at, uint8_t kind, float value,
                               uint8_t flag) override {
    edits.emplace_back(c, at.x, at.y, kind, value, flag);
  }
};

struct OperatorFixture : ::testing::Test {
  std::shared_ptr<AutoLayoutControlState> state = std::make_shared<AutoLayoutControlState>();
  std::shared_ptr<AutoLayoutCanvasTrigger> trigger = std::make_shared<AutoLayoutCanvasTrigger>();
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
  OperatorFixture() { trigger->addListener(heard); }
  AutoLayoutCanvasOperator op() { return AutoLayoutCanvasOperator(state, trigger); }
};

TEST(AutoLayoutControlState, EqualityIgnoresPlacementAndEpsilon) {
  AutoLayoutControlState a;
  a.container = frameId(1);
  a.hovering = true;
  a.hoverKind = 2;
  a.hoveredHandle = AutoLayoutHandle{2, {1, 2, 3}, 10, 20, false, 8.0f, 1};
  AutoLayoutControlState b = a;
  b.container = frameId(1);  // another handle on the same identifier
  b.hoveredHandle->centerX = 99;
  b.hoveredHandle->turned = true;
  b.hoveredHandle->value = 8.0f + 1e-7f;
  EXPECT_TRUE(a == b);
  b.hoveredHandle->value = 8.01f;
  EXPECT_FALSE(a == b);
  b = a;
  b.hoveredHandle.reset();
  EXPECT_FALSE(a == b);
  b = a;
  b.container = frameId(2);
  EXPECT_FALSE(a == b);
}

TEST_F(OperatorFixture, PublishesSnapshotsOrNothing) {
  AutoLayoutControlState hover;
  hover.container = frameId(1);
  hover.hovering = true;
  op().setState(hover);
  ASSERT_EQ(heard->states.size(), 1u);
  ASSERT_NE(heard->states[0], nullptr);
  EXPECT_NE(heard->states[0].get(), state.get());  // a copy, never the live state
  EXPECT_TRUE(*heard->states[0] == hover);

  // Clearing the hover publishes an empty pointer; clearing again changes nothing.
  EXPECT_TRUE(op().clearHover(true));
  EXPECT_EQ(heard->states.back(), nullptr);
  EXPECT_FALSE(op().clearHover(true));
  EXPECT_EQ(heard->states.size(), 2u);

  // Reset of an empty state: nothing.
  EXPECT_FALSE(op().reset());
  EXPECT_EQ(heard->states.size(), 2u);
  EXPECT_TRUE(heard->edits.empty());

  // While dragging, clearing is refused.
  AutoLayoutControlState drag = hover;
  drag.dragging = true;
  op().setState(drag);
  EXPECT_FALSE(op().clearHover(false));
  EXPECT_TRUE(state->dragging);
}

TEST_F(OperatorFixture, ValueEntryStartsSurvivesClearingAndEndsWithReset) {
  AutoLayoutControlState edit;
  edit.container = frameId(4);
  edit.editing = true;
  edit.editKind = 3;
  edit.hovering = true;
  op().beginEdit(edit, frameId(4), AutoLayoutPoint{5, 6}, 3, 12.5f, 1);
  ASSERT_EQ(heard->edits.size(), 1u);
  EXPECT_TRUE(entity::NodeIdEqual()(std::get<0>(heard->edits[0]), frameId(4)));
  auto [id, x, y, kind, value, flag] = heard->edits[0];
  EXPECT_EQ(std::make_tuple(x, y, kind, value, flag), std::make_tuple(5.0f, 6.0f, 3, 12.5f, 1));

  // Clearing the hover with keep set carries the entry over.
  EXPECT_TRUE(op().clearHover(true));
  EXPECT_TRUE(state->editing);
  EXPECT_EQ(state->editKind, 3);
  EXPECT_FALSE(state->hovering);
  ASSERT_NE(heard->states.back(), nullptr);

  EXPECT_TRUE(op().reset());
  EXPECT_EQ(heard->states.back(), nullptr);
  ASSERT_EQ(heard->edits.size(), 2u);
  EXPECT_TRUE(entity::NodeIdEqual()(std::get<0>(heard->edits[1]), frameId(4)));
  EXPECT_EQ(std::get<3>(heard->edits[1]), 0);
  EXPECT_EQ(std::get<1>(heard->edits[1]), 0.0f);
  EXPECT_TRUE(*state == AutoLayoutControlState());

  // Without a state or trigger nothing happens and nothing fails.
  AutoLayoutCanvasOperator(nullptr, trigger).setState(edit);
  EXPECT_FALSE(AutoLayoutCanvasOperator(nullptr, trigger).reset());
  AutoLayoutCanvasOperator(state, nullptr).beginEdit(edit, frameId(4), {}, 1, 0, 0);
  EXPECT_TRUE(state->editing);
}

TEST(MinMaxLabelStyle, Defaults) {
  ASSERT_NE(kMinMaxLabelFont, nullptr);
  EXPECT_EQ(kMinMaxLabelFont->family(), "Sarasa Gothic SC");
  EXPECT_EQ(kMinMaxLabelFont->postscriptName(), "Sarasa-Gothic-SC-Regular");
  EXPECT_EQ(kMinMaxLabelFontSize, 11.0f);
  EXPECT_EQ(kMinMaxLabelLetterSpacing, 0.01f);
  EXPECT_EQ(kMinMaxLabelLineHeight, 16.0f);
  EXPECT_EQ(minMaxLabelTextColor(), 0xFFFFFFFFu);
  EXPECT_EQ(minMaxLabelBackgroundColor(), 0xFFE03F2Du);
  EXPECT_EQ(minMaxLabelCrowdedSpace(false, 0), 6.0f);
  EXPECT_EQ(minMaxLabelCrowdedSpace(true, 0), 12.0f);
  EXPECT_EQ(minMaxLabelCrowdedSpace(true, 2), 6.0f);
}

}  // namespace
}  // namespace behavior
