#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "interaction/src/event_center.h"
#include "interaction/src/platform_cef_event_handler.h"

namespace interaction {

// The running engine's receiver of page input: publishes pointer, keyboard and platform events on
// the process-wide shell's bus, on the calling (renderer main) thread. A mouse or touch move that
// follows the last published move by less than 16 ms is held back and delivered by
// flushHeldMove (the frame's input flush) or replaced by a later move.
class CefEventPublisher : public PlatformCefEventHandler,
                          public std::enable_shared_from_this<CefEventPublisher> {
 public:
  static constexpr int32_t kNeutral = 0;
  static constexpr int32_t kDown = 1;
  static constexpr int32_t kUp = 2;
  static constexpr int32_t kMove = 3;
  static constexpr int32_t kMouse = 1;
  static constexpr int32_t kTouch = 2;
  static constexpr int32_t kScroll = 3;
  static constexpr int32_t kScale = 4;
  static constexpr uint64_t kShift = 1, kCtrl = 2, kMeta = 4, kAlt = 8;

  explicit CefEventPublisher(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void handleBlur() override;
  void handleMouse(int kind, const MouseEventData& data) override;
  void handleKeyboard(int kind, const KeyboardEventData& data) override;
  bool handleTouch(int kind, const TouchEventData& data) override;
  void handleVisibilityChange(bool hidden) override;
  void handleScrollGesture(const GestureEventData& data) override;
  void handleScaleGesture(const GestureEventData& data) override;
  void flushHeldMove() override;

 private:
  void publish(std::shared_ptr<Event> event);
  // True when a move at this page time (ms) is published now, false when it is held back.
  bool moveDue(float timeStampMs);

  std::string name_;
  std::mutex mutex_;
  uint64_t modifiers_ = 0;
  int64_t lastButtons_ = 0;
  std::optional<float> lastMoveMs_;
  std::shared_ptr<PointerEvent> heldMove_;
};

}  // namespace interaction
