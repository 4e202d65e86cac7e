#include "interaction/src/platform_cef_event_handler.h"

#include "absl/log/log.h"

namespace interaction {

namespace {

std::shared_ptr<PlatformCefEventHandler>& slot() {
  static auto* handler = new std::shared_ptr<PlatformCefEventHandler>();
  return *handler;
}

}  // namespace

void setPlatformCefEventHandler(std::shared_ptr<PlatformCefEventHandler> handler) {
  slot() = std::move(handler);
}

std::shared_ptr<PlatformCefEventHandler> platformCefEventHandler() {
  return slot();
}

}  // namespace interaction

namespace {

std::shared_ptr<interaction::PlatformCefEventHandler> handlerFor(const char* entry) {
  auto handler = interaction::platformCefEventHandler();
  if (!handler) LOG(ERROR) << "[PlatformCefEventHandler] " << entry << ": handler is null";
  return handler;
}

}  // namespace

void ExtendC_HandleBlurEvent() {
  if (auto h = handlerFor("ExtendC_HandleBlurEvent")) h->handleBlur();
}
void ExtendC_HandleMouseEvent(int kind, const interaction::MouseEventData& data) {
  if (auto h = handlerFor("ExtendC_HandleMouseEvent")) h->handleMouse(kind, data);
}
void ExtendC_HandleKeyboardEvent(int kind, const interaction::KeyboardEventData& data) {
  if (auto h = handlerFor("ExtendC_HandleKeyboardEvent")) h->handleKeyboard(kind, data);
}
bool ExtendC_HandleTouchEvent(int kind, const interaction::TouchEventData& data) {
  auto h = handlerFor("ExtendC_HandleTouchEvent");
  return h && h->handleTouch(kind, data);
}
void ExtendC_HandleVisibilityChangeEvent(bool hidden) {
  if (auto h = handlerFor("ExtendC_HandleVisibilityChangeEvent")) h->handleVisibilityChange(hidden);
}
void ExtendC_HandleScrollGestureEvent(const interaction::GestureEventData& data) {
  if (auto h = handlerFor("ExtendC_HandleScrollGestureEvent")) h->handleScrollGesture(data);
}
void ExtendC_HandleScaleGestureEvent(const interaction::GestureEventData& data) {
  if (auto h = handlerFor("ExtendC_HandleScaleGestureEvent")) h->handleScaleGesture(data);
}
