// The auto-layout canvas state: the handle-kind cycle, what counts as a change, and what the
// listeners hear from setting, clearing, resetting and starting a value entry; over a small
// document, hovering the paddings and gaps of a frame, moving the value entry from side to side
// and refreshing it after a change.
#include "behavior/src/auto_layout_canvas_operator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "behavior/src/min_max_label_style.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "ui/src/auto_layout/auto_layout_handles.h"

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

uint32_t bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

void setBox(entity::SharedProperty& p, float x, float y, float w, float h) {
  auto pools = entity::obtainGlobalEntityPools();
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  p.set(12, pools->intern<Schema::Matrix>(12, m));
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(w);
  v->set_y(h);
  p.set(11, pools->intern<Schema::Vector>(11, v));
}

// A horizontal auto-layout frame at (10, 20), 200 by 100, paddings 8 / 12 / 8 / 16 (top, right,
// bottom, left), gap 5, with two laid-out children of 50 by 60 and one absolutely positioned.
struct HoverFixture : ::testing::Test {
  dataproc::testing::TreeFixture f;
  dataproc::NodePtr frame;
  std::shared_ptr<AutoLayoutControlState> state = std::make_shared<AutoLayoutControlState>();
  std::shared_ptr<AutoLayoutCanvasTrigger> trigger = std::make_shared<AutoLayoutCanvasTrigger>();
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();

  HoverFixture() {
    trigger->addListener(heard);
    f.add(1, 1);
    f.add(2, 2, 1, "O");
    frame = f.add(3, 4, 2, "O");
    auto p = frame->ownProperty();
    setBox(*p, 10, 20, 200, 100);
    p->set(58, 1);
    p->set(61, bits(8));
    p->set(67, bits(12));
    p->set(68, bits(8));
    p->set(60, bits(16));
    p->set(59, bits(5));
    setBox(*f.add(4, 10, 3, "O")->ownProperty(), 16, 8, 50, 60);
    setBox(*f.add(5, 10, 3, "P")->ownProperty(), 71, 8, 50, 60);
    auto absolute = f.add(6, 10, 3, "Q")->ownProperty();
    setBox(*absolute, 150, 70, 20, 20);
    absolute->set(70, 1);
  }
  AutoLayoutCanvasOperator op() { return AutoLayoutCanvasOperator(state, trigger); }
  // Hovers the frame at a point of its own coordinates.
  bool hover(float x, float y, bool pair = false, bool all = false, bool enabled = true) {
    return op().updateHover(f.tree, {frame}, AutoLayoutPoint{x + 10, y + 20}, 1.0f, pair, all, enabled);
  }
};

TEST_F(HoverFixture, HoverFindsPaddingsGapsAndChildren) {
  struct Row {
    const char* name;
    float x, y;
    bool pair, all;
    bool hovering;
    int kind;
    bool overAbsolute;
  };
  const Row rows[] = {
      {"top padding", 100, 4, false, false, true, 1, false},
      {"right padding", 195, 50, false, false, true, 2, false},
      {"bottom padding", 100, 96, false, false, true, 3, false},
      {"left padding", 8, 50, false, false, true, 4, false},
      {"top with the pair modifier", 100, 4, true, false, true, 6, false},
      {"left with the pair modifier", 8, 50, true, false, true, 5, false},
      {"any side with pair and all", 195, 50, true, true, true, 7, false},
      {"gap between the children", 68, 40, false, false, true, 8, false},
      {"inside a child", 30, 40, false, false, true, 0, false},
      {"content area over the absolute child", 155, 75, false, false, true, 0, true},
      {"within a pixel of the edge", 0.5f, 50, false, false, false, 0, false},
      {"outside", 300, 50, false, false, false, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    op().reset();
    hover(row.x, row.y, row.pair, row.all);
    EXPECT_EQ(state->hovering, row.hovering);
    EXPECT_EQ(int(state->hoverKind), row.kind);
    EXPECT_EQ(state->overAbsoluteChild, row.overAbsolute);
    EXPECT_EQ(bool(state->container), row.hovering);
  }
}

TEST_F(HoverFixture, HoverPublishesChangesOnlyAndKeepsTheEntry) {
  EXPECT_TRUE(hover(100, 4));
  ASSERT_EQ(heard->states.size(), 1u);
  ASSERT_TRUE(heard->states[0]);
  EXPECT_TRUE(entity::NodeIdEqual()(heard->states[0]->container, frame->nodeId()));
  EXPECT_FALSE(hover(110, 5)) << "the same padding again";
  EXPECT_EQ(heard->states.size(), 1u);

  // A value entry on the bottom padding survives hovering nothing.
  AutoLayoutControlState edit = *state;
  edit.editing = true;
  edit.editKind = 3;
  op().setState(edit);
  EXPECT_TRUE(hover(0, 0, false, false, false));
  EXPECT_FALSE(state->hovering);
  EXPECT_TRUE(state->editing);
  EXPECT_EQ(state->editKind, 3);
  EXPECT_TRUE(entity::NodeIdEqual()(state->container, frame->nodeId()));

  // Nothing changes while a drag runs.
  AutoLayoutControlState drag = *state;
  drag.dragging = true;
  op().setState(drag);
  const size_t published = heard->states.size();
  EXPECT_FALSE(hover(100, 4));
  EXPECT_TRUE(state->dragging);
  EXPECT_EQ(state->hoverKind, 0);
  EXPECT_EQ(heard->states.size(), published);
  EXPECT_FALSE(
      AutoLayoutCanvasOperator(nullptr, trigger).updateHover(f.tree, {frame}, {}, 1, false, false, true));
}

TEST_F(HoverFixture, FocusMovesTheEntryAroundTheSides) {
  AutoLayoutControlState edit;
  edit.container = frame->nodeId();
  edit.editing = true;
  edit.editKind = 1;
  edit.hoverKind = 1;
  edit.hovering = true;
  op().beginEdit(edit, frame->nodeId(), {}, 1, 8, 0);
  heard->edits.clear();

  struct Step {
    bool backward;
    int kind;
    float value;
    float x, y;  // the label anchor on the canvas
  };
  const Step steps[] = {
      {false, 2, 12, 10 + 194, 20},  // right padding, centred over its box, at its top
      {false, 3, 8, 10 + 100, 120},  // bottom padding: at the bottom
      {false, 4, 16, 10 + 8, 20},   {false, 8, 5, 10 + 100, 20},  // the item gap: over the container's box
      {false, 1, 8, 10 + 100, 20},  {true, 8, 5, 10 + 100, 20},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(op().focusNextHandle(f.tree, {frame}, 1.0f, step.backward));
    EXPECT_EQ(int(state->editKind), step.kind);
    ASSERT_FALSE(heard->edits.empty());
    auto [id, x, y, kind, value, flag] = heard->edits.back();
    EXPECT_TRUE(entity::NodeIdEqual()(id, frame->nodeId()));
    EXPECT_EQ(std::make_tuple(kind, value, flag), std::make_tuple(step.kind, step.value, 0));
    EXPECT_FLOAT_EQ(x, step.x) << step.kind;
    EXPECT_FLOAT_EQ(y, step.y) << step.kind;
  }
  EXPECT_EQ(state->hoverKind, 0) << "the hovered side was the edited one";
  ASSERT_TRUE(heard->states.back());
  EXPECT_EQ(heard->states.back()->editKind, 8);

  const size_t sent = heard->edits.size();
  auto child = f.tree->getChildren(frame).at(0);
  EXPECT_FALSE(op().focusNextHandle(f.tree, {frame, child}, 1.0f, false));
  EXPECT_FALSE(op().focusNextHandle(f.tree, {child}, 1.0f, false)) << "not an auto-layout container";
  EXPECT_FALSE(op().focusNextHandle(nullptr, {frame}, 1.0f, false));
  op().reset();
  EXPECT_FALSE(op().focusNextHandle(f.tree, {frame}, 1.0f, false)) << "no value entry";
  EXPECT_EQ(heard->edits.size(), sent + 1) << "only the reset's end of entry";
}

TEST_F(HoverFixture, RefreshSendsTheCurrentValueUntilTheLayoutGoes) {
  AutoLayoutControlState edit;
  edit.container = frame->nodeId();
  edit.editing = true;
  edit.editKind = 4;
  op().setState(edit);
  frame->ownProperty()->set(60, bits(24));
  const size_t published = heard->states.size();
  ASSERT_TRUE(op().refreshEdit(f.tree));
  auto [id, x, y, kind, value, flag] = heard->edits.back();
  EXPECT_EQ(std::make_tuple(kind, value), std::make_tuple(4, 24.0f));
  EXPECT_FLOAT_EQ(x, 10 + 12);
  EXPECT_FLOAT_EQ(y, 20);
  EXPECT_EQ(heard->states.size(), published) << "the state is not published";

  frame->ownProperty()->set(58, 0);
  EXPECT_FALSE(op().refreshEdit(f.tree));
  EXPECT_FALSE(op().refreshEdit(nullptr));
}

TEST_F(HoverFixture, HandleValuesByKind) {
  auto p = frame->ownProperty();
  p->set(68, bits(-3));
  p->set(59, bits(-2));
  p->set(73, bits(std::numeric_limits<float>::quiet_NaN()));
  ui::AutoLayoutHandleSet set;
  set.rowGapFlag = true;
  set.itemGapFlag = true;
  struct Row {
    int kind;
    float value;
    int flag;
  };
  const Row rows[] = {
      {1, 8, 0},  {6, 8, 0},  {2, 12, 0}, {3, 0, 0},   // a negative padding reads 0
      {4, 16, 0}, {5, 16, 0}, {7, 16, 0}, {8, -2, 1},  // the item gap is not limited
      {0, -2, 1}, {9, 0, 1},  // a row gap that is not a number takes the item gap, then 0 at least
  };
  for (const Row& row : rows) {
    ui::AutoLayoutHandleValue v = ui::autoLayoutHandleValue(set, frame, uint8_t(row.kind));
    EXPECT_EQ(v.value, row.value) << row.kind;
    EXPECT_EQ(int(v.flag), row.flag) << row.kind;
  }
  p->set(73, bits(7));
  EXPECT_EQ(ui::autoLayoutHandleValue(set, frame, 9).value, 7.0f);
  EXPECT_EQ(ui::autoLayoutHandleValue(set, nullptr, 9).value, 0.0f);
}

}  // namespace
}  // namespace behavior
