#include "interaction/src/pointer_event_manager.h"

namespace interaction {
namespace {

using Member = EventDispatchBehavior (PointerEventManager::*)(const std::shared_ptr<Event>&, uint64_t);

EventCenter::Handler gated(const std::shared_ptr<PointerEventManager>& owner, Member member) {
  return gate<PointerEventManager>(owner, [member](PointerEventManager& m, const std::shared_ptr<Event>& e,
                                                   uint64_t id) { return (m.*member)(e, id); });
}

}  // namespace

void PointerEventManager::Init(const std::shared_ptr<EventCenter>& center) {
  std::shared_ptr<PointerEventManager> self = shared_from_this();
  subscriptions_[0] = center->subscribe("PointerEvent", gated(self, &PointerEventManager::onPointerEvent));
  subscriptions_[1] =
      center->subscribe("PreBuildAndPaintEvent", gated(self, &PointerEventManager::onPreBuildAndPaint));
  subscriptions_[2] = center->subscribe("KeyboardEvent", gated(self, &PointerEventManager::onKeyboardEvent));
  subscriptions_[3] = center->subscribe("PlatformEvent", gated(self, &PointerEventManager::onPlatformEvent));
  subscriptions_[4] = center->subscribe(
      "PostPaintEvent",
      gate<PointerEventManager>(self, [](PointerEventManager& m, const std::shared_ptr<Event>&, uint64_t) {
        m.replayHover();
        return EventDispatchBehavior::Continue;
      }));
}

EventDispatchBehavior PointerEventManager::onPointerEvent(const std::shared_ptr<Event>& event, uint64_t) {
  auto* pointer = dynamic_cast<PointerEvent*>(event.get());
  if (!pointer) return EventDispatchBehavior::Continue;
  std::lock_guard lock(mutex_);
  for (const PointerData& record : pointer->pointers) {
    if (record.kind != kMouse || record.action != kMoveAction || record.buttons != 0) continue;
    modifiersOverridden_ = false;
    hoverMoved_ = !hasHover_ || record.x != hover_.x || record.y != hover_.y;
    hover_ = record;
    hasHover_ = true;
    currentEvent_ = event;
  }
  return EventDispatchBehavior::Continue;
}

EventDispatchBehavior PointerEventManager::onPreBuildAndPaint(const std::shared_ptr<Event>&, uint64_t) {
  return EventDispatchBehavior::Continue;
}

EventDispatchBehavior PointerEventManager::onKeyboardEvent(const std::shared_ptr<Event>& event, uint64_t) {
  auto* keyboard = dynamic_cast<KeyboardEvent*>(event.get());
  if (!keyboard) return EventDispatchBehavior::Continue;
  std::lock_guard lock(mutex_);
  keyModifiers_ = keyboard->modifiers;
  if (currentEvent_ || hoverMoved_) modifiersOverridden_ = true;
  return EventDispatchBehavior::Continue;
}

EventDispatchBehavior PointerEventManager::onPlatformEvent(const std::shared_ptr<Event>& event, uint64_t) {
  auto* platform = dynamic_cast<PlatformEvent*>(event.get());
  if (!platform || (platform->type != 0 && platform->type != 2)) return EventDispatchBehavior::Continue;
  std::lock_guard lock(mutex_);
  keyModifiers_ = 0;
  if (hoverMoved_ || currentEvent_) modifiersOverridden_ = true;
  return EventDispatchBehavior::Continue;
}

void PointerEventManager::replayHover() {
  PointerData record;
  {
    std::lock_guard lock(mutex_);
    if (!hoverMoved_) return;
    record = hover_;
    if (modifiersOverridden_) record.modifiers = keyModifiers_;
  }
  if (sink_) sink_({record}, kMoveAction);
}

}  // namespace interaction
