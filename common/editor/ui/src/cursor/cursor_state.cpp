#include "ui/src/cursor/cursor_state.h"

#include <algorithm>

namespace ui {

void CursorState::setCursor(const CursorRequest& request) {
  if (request.kind == current_.kind && request.angle == current_.angle) return;
  current_ = request;
  notify();
}

void CursorState::forceCursor(const CursorRequest& request) {
  current_ = request;
  notify();
}

void CursorState::addListener(std::shared_ptr<CursorListener> listener) {
  if (listener) listeners_.push_back(std::move(listener));
}

void CursorState::removeListener(const std::shared_ptr<CursorListener>& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CursorState::notify() {
  // A copy, so that a listener may add or remove listeners while being told.
  auto listeners = listeners_;
  const CursorRequest request = current_;
  for (const auto& listener : listeners) listener->onCursorChanged(request);
}

}  // namespace ui
