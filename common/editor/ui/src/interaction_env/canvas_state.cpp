#include "ui/src/interaction_env/canvas_state.h"

#include "ui/src/views/canvas_view_base.h"

namespace ui {

vexa::Point to_canvas_point(const vexa::Point& point, const PageViewState& view,
                            const vexa::Point& visibleSize) {
  const float zoom = view.zoom != 0 ? view.zoom : 1;
  const float originX = view.centerX - visibleSize.x / (2 * zoom);
  const float originY = view.centerY - visibleSize.y / (2 * zoom);
  return vexa::Point::Make(originX + point.x / zoom, originY + point.y / zoom);
}

void CursorVisibilitySwitch::apply(bool show) {
  if (!state) return;
  state->show = show;
  const CursorState published = show ? *state : CursorState{false, {}};
  if (!observers) return;
  for (const auto& observer : *observers) {
    if (observer) observer(published);
  }
}

}  // namespace ui
