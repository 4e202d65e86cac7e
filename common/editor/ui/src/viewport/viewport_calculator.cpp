#include "ui/src/viewport/viewport_calculator.h"

#include <algorithm>

#include "dataproc/src/tree/node_geometry.h"

namespace viewport {
namespace {

constexpr float kMargin = 0.05f;

}  // namespace

vexa::Rect ViewportCalculator::visibleCanvasRect(const ui::PageViewState& state) const {
  std::shared_ptr<const ui::ViewportRecord> record = window_ ? window_->record.load() : nullptr;
  if (!record || !(state.zoom > 0)) return vexa::Rect::MakeEmpty();
  // The window shows [r0, r2 - r4] x [r1, r3 - r5]; the page centre sits at its middle.
  const float* r = record->r;
  const float left = r[0], top = r[1], right = r[2] - r[4], bottom = r[3] - r[5];
  const float midX = (left + right) / 2, midY = (top + bottom) / 2;
  return vexa::Rect::MakeLTRB(
      state.centerX + (left - midX) / state.zoom, state.centerY + (top - midY) / state.zoom,
      state.centerX + (right - midX) / state.zoom, state.centerY + (bottom - midY) / state.zoom);
}

bool ViewportCalculator::current(Current& out) const {
  if (!currentPage_ || !viewports_) return false;
  out.page = currentPage_->page();
  if (!out.page) return false;
  out.state = viewports_->find(out.page);
  if (!out.state) return false;
  vexa::Rect visible = visibleCanvasRect(*out.state);
  const float dx = visible.width() * kMargin, dy = visible.height() * kMargin;
  out.target =
      vexa::Rect::MakeLTRB(visible.left + dx, visible.top + dy, visible.right - dx, visible.bottom - dy);
  return true;
}

void ViewportCalculator::store(const entity::NodeIdPtr& page, float x, float y, float zoom) {
  auto state = std::make_shared<ui::PageViewState>();
  state->centerX = x;
  state->centerY = y;
  state->zoom = zoom;
  viewports_->set(page, std::move(state));
}

void ViewportCalculator::setPageCenter(float x, float y) {
  Current c;
  if (current(c)) store(c.page, x, y, c.state->zoom);
}

void ViewportCalculator::setPageZoom(float zoom) {
  Current c;
  if (current(c)) store(c.page, c.state->centerX, c.state->centerY, zoom);
}

void ViewportCalculator::fitNodeIntoView(const dataproc::NodePtr& node) {
  Current c;
  if (!node || !current(c)) return;
  const vexa::Point size = entity::getNodeSize(node);
  const float w = size.x, h = size.y;
  const float width = c.target.width(), height = c.target.height();
  if (w <= width && h <= height) return;
  const float ratio = (w - width) > (h - height) ? w / width : h / height;
  store(c.page, c.state->centerX, c.state->centerY, c.state->zoom / ratio);
}

void ViewportCalculator::revealNode(const dataproc::NodePtr& node) {
  Current c;
  if (!node || !current(c)) return;
  const vexa::Rect bounds = entity::getNodeBoundsInParent(node);
  const float dx = bounds.right - c.target.right;
  const float dy = c.target.top - bounds.top;
  if (dx <= 0 && dy <= 0) return;
  store(c.page, c.state->centerX + std::max(dx, 0.0f), c.state->centerY - std::max(dy, 0.0f), c.state->zoom);
}

}  // namespace viewport
