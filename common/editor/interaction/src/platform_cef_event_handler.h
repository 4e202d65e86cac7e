#pragma once
// The engine's receiver of the page's raw input: the records the renderer fills from the page's
// input calls, the handler the running engine registers, and the free entry points the renderer
// calls. An entry without a registered handler logs and drops its event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace interaction {

struct MouseEventData {
  float x = 0;
  float y = 0;
  float movementX = 0;
  float movementY = 0;
  float timeStamp = 0;
  int64_t buttons = 0;
  bool alt = false;
  bool ctrl = false;
  bool meta = false;
  bool shift = false;
};

struct KeyboardEventData {
  std::string key;
  std::string code;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  float timeStamp = 0;
};

struct TouchPointData {
  float x = 0;
  float y = 0;
  int32_t identifier = 0;
  bool alt = false;
  bool ctrl = false;
  bool meta = false;
  bool shift = false;
};

struct TouchEventData {
  uint32_t count = 0;
  std::vector<TouchPointData> points;
  float timeStamp = 0;
};

struct GestureEventData {
  float deltaX = 0;
  float deltaY = 0;
  float clientX = 0;
  float clientY = 0;
  float timeStamp = 0;
  float scale = 0;
  uint8_t deviceKind = 0;
  uint8_t state = 0;
  bool alt = false;
  bool ctrl = false;
  bool meta = false;
  bool shift = false;
};

// Turns the page's input records into the engine's pointer, keyboard and platform events.
class EventCenter;

class PlatformCefEventHandler {
 public:
  virtual ~PlatformCefEventHandler() = default;
  // Called by the shell with its new event bus.
  virtual void attach(const std::shared_ptr<EventCenter>&) {}
  // Delivers the mouse or touch move held back since the last delivery, if any.
  virtual void flushHeldMove() {}
  virtual void handleBlur() = 0;
  virtual void handleMouse(int kind, const MouseEventData& data) = 0;
  virtual void handleKeyboard(int kind, const KeyboardEventData& data) = 0;
  virtual bool handleTouch(int kind, const TouchEventData& data) = 0;
  virtual void handleVisibilityChange(bool hidden) = 0;
  virtual void handleScrollGesture(const GestureEventData& data) = 0;
  virtual void handleScaleGesture(const GestureEventData& data) = 0;
};

// The handler the entry points reach (null to remove it). Renderer main thread only.
void setPlatformCefEventHandler(std::shared_ptr<PlatformCefEventHandler> handler);
std::shared_ptr<PlatformCefEventHandler> platformCefEventHandler();

}  // namespace interaction

void ExtendC_HandleBlurEvent();
void ExtendC_HandleMouseEvent(int kind, const interaction::MouseEventData& data);
void ExtendC_HandleKeyboardEvent(int kind, const interaction::KeyboardEventData& data);
bool ExtendC_HandleTouchEvent(int kind, const interaction::TouchEventData& data);
void ExtendC_HandleVisibilityChangeEvent(bool hidden);
void ExtendC_HandleScrollGestureEvent(const interaction::GestureEventData& data);
void ExtendC_HandleScaleGestureEvent(const interaction::GestureEventData& data);
