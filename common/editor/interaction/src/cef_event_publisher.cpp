#include "interaction/src/cef_event_publisher.h"

#include <chrono>

#include "interaction/src/shell.h"

namespace interaction {
namespace {

constexpr float kMoveIntervalMs = 16;

uint64_t nowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

template <typename Record>
uint64_t maskOf(const Record& r) {
  return (r.shift ? CefEventPublisher::kShift : 0) | (r.ctrl ? CefEventPublisher::kCtrl : 0) |
         (r.meta ? CefEventPublisher::kMeta : 0) | (r.alt ? CefEventPublisher::kAlt : 0);
}

int32_t buttonOf(int64_t bits) {
  if (bits & 1) return 1;
  if (bits & 2) return 2;
  if (bits & 4) return 3;
  return 0;
}

}  // namespace

void CefEventPublisher::publish(std::shared_ptr<Event> event) {
  auto shell = Shell::instance();
  auto bus = shell ? shell->eventCenter() : nullptr;
  if (!bus) return;
  event->timeStamp = nowNs();
  bus->publish(event);
}

bool CefEventPublisher::moveDue(float timeStampMs) {
  if (lastMoveMs_ && timeStampMs - *lastMoveMs_ < kMoveIntervalMs) return false;
  lastMoveMs_ = timeStampMs;
  return true;
}

void CefEventPublisher::handleBlur() {
  {
    std::lock_guard lock(mutex_);
    modifiers_ = 0;
  }
  auto event = std::make_shared<PlatformEvent>();
  event->type = 0;
  publish(event);
}

void CefEventPublisher::handleVisibilityChange(bool hidden) {
  if (hidden) {
    std::lock_guard lock(mutex_);
    modifiers_ = 0;
  }
  auto event = std::make_shared<PlatformEvent>();
  event->type = hidden ? 2 : 3;
  publish(event);
}

void CefEventPublisher::handleMouse(int kind, const MouseEventData& data) {
  auto event = std::make_shared<PointerEvent>();
  PointerData record;
  record.kind = kMouse;
  record.x = data.x;
  record.y = data.y;
  record.modifiers = maskOf(data);
  {
    std::lock_guard lock(mutex_);
    modifiers_ = record.modifiers;
    const int64_t changed = data.buttons ^ lastButtons_;
    switch (kind) {
      case 1:
        record.action = kDown;
        record.buttons = buttonOf(changed);
        break;
      case 2:
        record.action = kMove;
        record.buttons = buttonOf(data.buttons);
        break;
      case 3:
        record.action = kUp;
        record.buttons = buttonOf(changed);
        break;
      default:
        record.action = kNeutral;
        break;
    }
    lastButtons_ = data.buttons;
    event->pointers.push_back(record);
    if (kind == 3 && record.buttons == 0) {
      PointerData move = record;
      move.action = kMove;
      event->pointers.push_back(move);
    }
    if (kind == 2 && !moveDue(data.timeStamp)) {
      heldMove_ = event;
      return;
    }
    if (kind == 2) heldMove_.reset();
  }
  publish(event);
}

void CefEventPublisher::handleKeyboard(int kind, const KeyboardEventData& data) {
  if (kind != 8 && kind != 9) return;
  if (data.key.empty() && data.code.empty()) return;
  auto event = std::make_shared<KeyboardEvent>();
  event->text = data.key.empty() ? data.code : data.key;
  event->modifiers = maskOf(data);
  event->action = kind == 9 ? kUp : kDown;
  {
    std::lock_guard lock(mutex_);
    modifiers_ = event->modifiers;
  }
  publish(event);
}

bool CefEventPublisher::handleTouch(int kind, const TouchEventData& data) {
  auto event = std::make_shared<PointerEvent>();
  const int32_t action = kind == 4 ? kDown : kind == 5 ? kMove : kind == 6 || kind == 7 ? kUp : kNeutral;
  const uint32_t count = std::min<uint32_t>(data.count, static_cast<uint32_t>(data.points.size()));
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const auto& point = data.points[i];
    PointerData record;
    record.kind = kTouch;
    record.action = action;
    record.buttons = point.identifier;
    record.x = point.x;
    record.y = point.y;
    record.modifiers = maskOf(point);
    event->pointers.push_back(record);
  }
  {
    std::lock_guard lock(mutex_);
    if (kind == 5 && !moveDue(data.timeStamp)) {
      heldMove_ = event;
      return false;
    }
    if (kind == 5) heldMove_.reset();
  }
  publish(event);
  return true;
}

void CefEventPublisher::handleScrollGesture(const GestureEventData& data) {
  auto event = std::make_shared<PointerEvent>();
  PointerData record;
  record.kind = kScroll;
  record.action = data.state == 1 ? kMove : data.state == 2 ? kUp : kNeutral;
  record.x = data.clientX;
  record.y = data.clientY;
  record.modifiers = maskOf(data);
  event->pointers.push_back(record);
  publish(event);
}

void CefEventPublisher::handleScaleGesture(const GestureEventData& data) {
  auto event = std::make_shared<PointerEvent>();
  PointerData record;
  record.kind = kScale;
  record.action = data.state == 0 ? kDown : data.state == 1 ? kMove : data.state == 2 ? kUp : kNeutral;
  record.x = data.clientX;
  record.y = data.clientY;
  record.modifiers = maskOf(data);
  event->pointers.push_back(record);
  publish(event);
}

void CefEventPublisher::flushHeldMove() {
  std::shared_ptr<PointerEvent> held;
  {
    std::lock_guard lock(mutex_);
    held = std::move(heldMove_);
    heldMove_.reset();
    if (held)
      for (auto& record : held->pointers) record.modifiers = modifiers_;
  }
  if (held) publish(held);
}

}  // namespace interaction
