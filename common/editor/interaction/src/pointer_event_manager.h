#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "interaction/src/event_center.h"

namespace interaction {

// Follows the pointer events for hover: keeps the last hover record and, after each paint,
// dispatches it again (with the latest keyboard modifiers when they changed since) so that hover
// feedback follows changes under a still pointer.
class PointerEventManager : public std::enable_shared_from_this<PointerEventManager> {
 public:
  static constexpr int32_t kMouse = 1;
  static constexpr int32_t kMoveAction = 3;
  // Receives pointer records with their action (the gesture layer).
  using GestureSink = std::function<void(const std::vector<PointerData>&, int32_t action)>;

  explicit PointerEventManager(GestureSink sink) : sink_(std::move(sink)) {}

  // Subscribes the pointer, pre-build, keyboard, platform and post-paint handlers, in this order,
  // each gated on this manager's lifetime. The manager must be held by a shared pointer.
  void Init(const std::shared_ptr<EventCenter>& center);
  EventDispatchBehavior onPointerEvent(const std::shared_ptr<Event>& event, uint64_t id);
  EventDispatchBehavior onPreBuildAndPaint(const std::shared_ptr<Event>& event, uint64_t id);
  EventDispatchBehavior onKeyboardEvent(const std::shared_ptr<Event>& event, uint64_t id);
  EventDispatchBehavior onPlatformEvent(const std::shared_ptr<Event>& event, uint64_t id);
  void replayHover();

  // The subscription ids in subscription order.
  const uint64_t* subscriptions() const { return subscriptions_; }

 private:
  GestureSink sink_;
  std::mutex mutex_;
  PointerData hover_;
  bool hasHover_ = false;
  bool hoverMoved_ = false;
  uint64_t keyModifiers_ = 0;
  bool modifiersOverridden_ = false;
  std::shared_ptr<Event> currentEvent_;
  uint64_t subscriptions_[5] = {0, 0, 0, 0, 0};
};

}  // namespace interaction
