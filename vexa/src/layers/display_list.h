#pragma once

#include <cstdint>

#include "vexa/src/core/rect.h"

namespace vexa {

// The settings of a display list: how it renders (2 tiled, 0 direct), its tiling limits, its zoom
// and content offset, and the viewport it covers. A zoom scale is kept as a zoom key of the
// list's precision; a change of key or offset marks the list for redrawing, a change of the tiling
// settings or the viewport resets its tile state.
class DisplayList {
 public:
  DisplayList() = default;

  int renderMode() const { return renderMode_; }
  // Leaving a non-zero mode resets the tile state.
  void setRenderMode(int mode);
  int minTileCount() const { return minTileCount_; }
  // Negative counts are taken as 0; a change resets the tile state.
  void setMinTileCount(int count);
  int secondMode() const { return secondMode_; }
  void setSecondMode(int mode) { secondMode_ = mode; }
  bool active() const { return active_; }
  void setActive(bool active) { active_ = active; }
  int taskSetting() const { return taskSetting_; }
  void setTaskSetting(int value) { taskSetting_ = value < 0 ? 0 : value; }

  int zoomKeyPrecision() const { return precision_; }
  // At least 1; the stored zoom key follows the new precision.
  void setZoomKeyPrecision(int precision);
  float zoomScale() const { return zoomScale_; }
  int64_t zoomKey() const { return zoomKey_; }
  void setZoomScale(float scale);
  // The key of a zoom scale at a precision: 0 for a negative or vanishing scale, -round(p / s)
  // below 1, round(p * s) otherwise.
  static int64_t ZoomKey(float scale, int precision);

  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  // Rounded to whole units.
  void setContentOffset(float x, float y);

  const Rect& viewportRect() const { return viewport_; }
  // An unchanged rectangle is ignored; otherwise the root layer is invalidated and the tile state
  // reset.
  void setViewportRect(const Rect& rect);

  bool needsRedraw() const { return needsRedraw_; }
  void clearRedraw() { needsRedraw_ = false; }
  uint64_t tileResets() const { return tileResets_; }
  uint64_t rootInvalidations() const { return rootInvalidations_; }

 private:
  void resetTiles() { ++tileResets_; }

  int renderMode_ = 0;
  int minTileCount_ = 0;
  int secondMode_ = 0;
  bool active_ = false;
  int taskSetting_ = 0;
  int precision_ = 1;
  float zoomScale_ = 0;
  int64_t zoomKey_ = 0;
  float offsetX_ = 0;
  float offsetY_ = 0;
  Rect viewport_ = Rect::MakeEmpty();
  bool needsRedraw_ = false;
  uint64_t tileResets_ = 0;
  uint64_t rootInvalidations_ = 0;
};

}  // namespace vexa
