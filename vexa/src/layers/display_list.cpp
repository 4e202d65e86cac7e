#include "vexa/src/layers/display_list.h"

#include <cmath>

namespace vexa {

void DisplayList::setRenderMode(int mode) {
  if (mode == renderMode_) return;
  if (renderMode_ != 0) resetTiles();
  renderMode_ = mode;
}

void DisplayList::setMinTileCount(int count) {
  if (count < 0) count = 0;
  if (count == minTileCount_) return;
  minTileCount_ = count;
  resetTiles();
}

int64_t DisplayList::ZoomKey(float scale, int precision) {
  if (scale < 0 || std::fabs(scale) <= 1.0f / 4096) return 0;
  if (scale < 1) return -std::llround(double(precision) / scale);
  return std::llround(double(precision) * scale);
}

void DisplayList::setZoomKeyPrecision(int precision) {
  precision_ = precision < 1 ? 1 : precision;
  zoomKey_ = ZoomKey(zoomScale_, precision_);
}

void DisplayList::setZoomScale(float scale) {
  zoomScale_ = scale;
  int64_t key = ZoomKey(scale, precision_);
  if (key != zoomKey_) needsRedraw_ = true;
  zoomKey_ = key;
}

void DisplayList::setContentOffset(float x, float y) {
  x = std::round(x);
  y = std::round(y);
  if (x == offsetX_ && y == offsetY_) return;
  offsetX_ = x;
  offsetY_ = y;
  needsRedraw_ = true;
}

void DisplayList::setViewportRect(const Rect& rect) {
  if (rect == viewport_) return;
  viewport_ = rect;
  ++rootInvalidations_;
  resetTiles();
}

}  // namespace vexa
