#include "behavior/src/auto_layout_canvas_operator.h"

#include <cmath>

namespace behavior {
namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;

bool sameContainer(const std::shared_ptr<const entity::NodeId>& a,
                   const std::shared_ptr<const entity::NodeId>& b) {
  return a == b || (a && b && a->record() == b->record());
}

bool sameHandle(const std::optional<AutoLayoutHandle>& a, const std::optional<AutoLayoutHandle>& b) {
  if (!a || !b) return !a && !b;
  return a->kind == b->kind && a->values[0] == b->values[0] && a->values[1] == b->values[1] &&
         a->values[2] == b->values[2] && a->flag == b->flag &&
         std::fabs(a->value - b->value) <= kFloatEpsilon;
}

}  // namespace

bool AutoLayoutControlState::operator==(const AutoLayoutControlState& other) const {
  return sameContainer(container, other.container) && hovering == other.hovering &&
         overAbsoluteChild == other.overAbsoluteChild && hoverKind == other.hoverKind &&
         editKind == other.editKind && dragging == other.dragging && editing == other.editing &&
         sameHandle(hoveredHandle, other.hoveredHandle);
}

bool AutoLayoutControlState::reset() {
  if (!container && !hovering && hoverKind == 0 && !hoveredHandle && !dragging && !editing && editKind == 0)
    return false;
  *this = AutoLayoutControlState();
  return true;
}

void AutoLayoutCanvasOperator::publish() const {
  if (!trigger_ || !state_) return;
  std::shared_ptr<AutoLayoutControlState> snapshot;
  if (state_->container && (state_->hovering || state_->dragging || state_->editing))
    snapshot = std::make_shared<AutoLayoutControlState>(*state_);
  trigger_->notifyAll(snapshot);
}

void AutoLayoutCanvasOperator::setState(const AutoLayoutControlState& state) {
  if (!state_) return;
  *state_ = state;
  publish();
}

bool AutoLayoutCanvasOperator::store(const AutoLayoutControlState& next) {
  if (next == *state_) return false;
  *state_ = next;
  publish();
  return true;
}

bool AutoLayoutCanvasOperator::clearHover(bool keepSelection) {
  if (!state_ || state_->dragging) return false;
  AutoLayoutControlState next;
  if (keepSelection && state_->editing) {
    next.container = state_->container;
    next.editing = true;
    next.editKind = state_->editKind;
  }
  return store(next);
}

bool AutoLayoutCanvasOperator::reset() {
  if (!state_) return false;
  const bool wasEditing = state_->editing;
  std::shared_ptr<const entity::NodeId> former = state_->container;
  if (!state_->reset()) return false;
  publish();
  if (wasEditing && trigger_) trigger_->notifyEdit(former, AutoLayoutPoint{}, 0, 0, 0);
  return true;
}

void AutoLayoutCanvasOperator::beginEdit(const AutoLayoutControlState& state,
                                         const std::shared_ptr<const entity::NodeId>& container,
                                         AutoLayoutPoint at, uint8_t kind, float value, uint8_t flag) {
  if (!state_) return;
  *state_ = state;
  publish();
  if (trigger_) trigger_->notifyEdit(container, at, kind, value, flag);
}

bool AutoLayoutCanvasOperator::updateHover(const std::shared_ptr<dataproc::ITree>& tree,
                                           const std::vector<dataproc::NodePtr>& nodes, AutoLayoutPoint at,
                                           float zoom, bool pair, bool all, bool enabled) {
  if (!state_ || state_->dragging) return false;
  AutoLayoutControlState next;
  if (enabled && tree && !nodes.empty()) {
    std::vector<ui::AutoLayoutHandleSet> sets = ui::buildAutoLayoutHandleSets(tree, nodes, zoom);
    if (!sets.empty()) {
      static_cast<ui::AutoLayoutHit&>(next) =
          ui::hitTestAutoLayoutHandles(sets.front(), vexa::Point::Make(at.x, at.y), zoom, pair, all);
    }
  }
  if (state_->editing) {
    next.editing = true;
    next.editKind = state_->editKind;
    if (!next.container) next.container = state_->container;
  }
  return store(next);
}

void AutoLayoutCanvasOperator::sendEdit(const ui::AutoLayoutHandleSet& set, const dataproc::NodePtr& node,
                                        uint8_t kind) const {
  if (!trigger_) return;
  const ui::AutoLayoutHandleValue value = ui::autoLayoutHandleValue(set, node, kind);
  const vexa::Point anchor = ui::autoLayoutLabelAnchor(set, kind);
  trigger_->notifyEdit(set.container, AutoLayoutPoint{anchor.x, anchor.y}, kind, value.value, value.flag);
}

bool AutoLayoutCanvasOperator::focusNextHandle(const std::shared_ptr<dataproc::ITree>& tree,
                                               const std::vector<dataproc::NodePtr>& selection, float zoom,
                                               bool backward) {
  if (!state_ || !tree || selection.size() != 1) return false;
  AutoLayoutControlState next = *state_;
  if (!next.editing || next.editKind == 0) return false;
  dataproc::NodePtr container = ui::autoLayoutContainerOf(selection.front());
  if (!container) return false;
  std::vector<ui::AutoLayoutHandleSet> sets = ui::buildAutoLayoutHandleSets(tree, selection, zoom);
  if (sets.empty()) return false;
  const ui::AutoLayoutHandleSet& set = sets.front();
  const uint8_t kind = nextHandleKind(next.editKind, backward, set.wraps);
  if (next.hoverKind == next.editKind) next.hoverKind = 0;
  next.container = set.container;
  next.editKind = kind;
  next.editing = true;
  *state_ = next;
  publish();
  sendEdit(set, container, kind);
  return true;
}

bool AutoLayoutCanvasOperator::refreshEdit(const std::shared_ptr<dataproc::ITree>& tree) {
  if (!state_ || !tree || !state_->editing || !state_->container || state_->editKind == 0) return false;
  dataproc::NodePtr node = ui::autoLayoutContainerOf(tree->getNodeImpl(state_->container));
  if (!node) return false;
  std::vector<ui::AutoLayoutHandleSet> sets = ui::buildAutoLayoutHandleSets(tree, {node}, 1.0f);
  if (sets.empty()) return false;
  sendEdit(sets.front(), node, state_->editKind);
  return true;
}

uint8_t nextHandleKind(uint8_t kind, bool backward, bool wraps) {
  switch (kind) {
    case 7:
      return backward && wraps ? 9 : 8;
    case 6:
      return backward ? 5 : 8;
    case 5:
      return backward ? (wraps ? 9 : 8) : 6;
    default:
      break;
  }
  static constexpr uint8_t kCycle[] = {1, 2, 3, 4, 8, 9};
  const int n = wraps ? 6 : 5;
  int place = 4;
  if (kind >= 1 && kind <= 4) place = kind - 1;
  if (kind == 9 && wraps) place = 5;
  return kCycle[backward ? (place + n - 1) % n : (place + 1) % n];
}

}  // namespace behavior
