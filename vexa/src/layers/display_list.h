#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class Canvas;
class RootLayer;
class Surface;

// The settings of a display list: how it renders (2 tiled, 0 direct), its tiling limits, its zoom
// and content offset, and the viewport it covers. A zoom scale is kept as a zoom key of the
// list's precision; a change of key or offset marks the list for redrawing, a change of the tiling
// settings or the viewport resets its tile state.
class DisplayList {
 public:
  // A zoom key's magnitude never exceeds this; larger scales are clamped to it.
  static constexpr int64_t kMaxZoomKey = int64_t{1} << 53;

  DisplayList();
  virtual ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // The top of the tree this list renders.
  const std::shared_ptr<RootLayer>& root() const { return root_; }
  const Color& backgroundColor() const { return backgroundColor_; }
  // Painted under the layers in every redrawn area; a change redraws everything.
  void setBackgroundColor(const Color& color);
  int rasterCacheMaxSize() const { return rasterCacheMaxSize_; }
  void setRasterCacheMaxSize(int size) { rasterCacheMaxSize_ = size < 0 ? 0 : size; }
  bool showDirtyRegions() const { return showDirtyRegions_; }
  // Overlays the rectangles the last five frames redrew.
  void setShowDirtyRegions(bool show) { showDirtyRegions_ = show; }

  // The scale content is drawn at: the zoom key over the precision, or its reciprocal form for
  // negative keys.
  float keyScale() const;
  // Content pixels to device pixels: the key scale, then the content offset.
  Matrix viewMatrix() const;

  // Draws a frame: mode 0 redraws everything, mode 1 redraws the dirty regions into a cached
  // copy of the last frame and composes it. Nothing is drawn for a zoom key of 0.
  void render(Surface* surface, bool autoClear = true);
  // Whether the next render would draw something new.
  bool hasContentChanged() const;
  // Drops the cached frame.
  void resetCaches();

  // The rectangles mapped to device pixels, widened by half a pixel and rounded out, cut to the
  // clip; empty results are dropped.
  static std::vector<Rect> MapDirtyRegions(const std::vector<Rect>& rects, const Matrix& matrix,
                                           bool resolveOverlaps, const std::optional<Rect>& clip);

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
  // The key of a zoom scale at a precision: 0 for a negative, vanishing or NaN scale, -round(p / s)
  // below 1, round(p * s) otherwise, with the magnitude clamped to kMaxZoomKey.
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
  void resetTiles();
  std::vector<Rect> renderDirect(Surface* surface, bool autoClear);
  std::vector<Rect> renderPartial(Surface* surface, bool autoClear, const std::vector<Rect>& dirtyRegions);
  void drawRootLayer(Surface* surface, const Rect& deviceRect, const Matrix& viewMatrix, bool autoClear);
  void drawDirtyRegions(Canvas* canvas, std::vector<Rect> regions);

  std::shared_ptr<RootLayer> root_;
  Color backgroundColor_ = Color::Transparent();
  int rasterCacheMaxSize_ = 0;
  bool showDirtyRegions_ = false;
  std::vector<std::shared_ptr<Surface>> cacheSurfaces_;
  int64_t previousZoomKey_ = 0;
  float previousOffsetX_ = 0;
  float previousOffsetY_ = 0;
  std::deque<std::vector<Rect>> dirtyRegionHistory_;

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
