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
