#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/tile.h"
#include "vexa/src/layers/tile_grid.h"

namespace vexa {

class BackgroundCache;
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
  // copy of the last frame and composes it, mode 2 keeps the content in tiles per zoom level and
  // composes the visible ones. Nothing is drawn for a zoom key of 0.
  void render(Surface* surface, bool autoClear = true);
  // Whether the next render would draw something new.
  bool hasContentChanged() const;
  // Drops the cached frame, every tile grid, atlas and free tile; the tile budget becomes 0.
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

  int tileSize() const { return tileSize_; }
  // At least 1; a change resets the tile state.
  void setTileSize(int size);
  // 0: missing tiles are rendered at once; 1: tiles of other zoom levels stand in for them until
  // idle frames render them; other values also let positions without a stand-in wait while the
  // content is unchanged.
  int zoomFallbackMode() const { return zoomFallbackMode_; }
  void setZoomFallbackMode(int mode) { zoomFallbackMode_ = mode; }
  // Missing tiles an idle frame renders when stand-ins are in use.
  int idleFrameTileQuota() const { return idleFrameTileQuota_; }
  void setIdleFrameTileQuota(int quota) { idleFrameTileQuota_ = quota; }
  // Whether the last tiled frame showed stand-ins or waiting positions.
  bool frameIncomplete() const { return frameIncomplete_; }

  // The tile pool. The budget is the most tiles all atlases may hold; it is sized from the target
  // before every tiled frame.
  int tileBudget() const { return tileBudget_; }
  void updateTileBudget(Surface* surface);
  // Adds one atlas sized from the remaining budget, its tiles all free. True when free tiles exist.
  bool addAtlasSurface(Surface* surface);
  // One new atlas whose first columns x rows squares hold the returned tiles (row order); the
  // rest of it goes to the free list. Empty when the budget does not allow it.
  std::vector<std::shared_ptr<Tile>> createRangeAtlas(Surface* surface, int columns, int rows);
  // Exactly count tiles, adding atlases and then reclaiming the unused tiles of the zoom levels
  // farthest from the current one; empty (keeping what was gathered free) when that is not enough.
  std::vector<std::shared_ptr<Tile>> takeFreeTiles(Surface* surface, size_t count,
                                                   const std::vector<std::pair<float, TileGrid*>>& levels);
  // Gives the tiles of the draws back from the current zoom level's grid to the free list.
  void releaseDirtyTiles(const std::vector<TileDraw>& dirtyDraws);
  const std::vector<std::shared_ptr<Surface>>& cacheSurfaces() const { return cacheSurfaces_; }
  const std::vector<std::shared_ptr<Tile>>& freeTiles() const { return freeTiles_; }
  // The grid of a zoom key, or null.
  const TileGrid* tileGrid(int64_t key) const;
  size_t tileGridCount() const { return tileGrids_.size(); }

  bool needsRedraw() const { return needsRedraw_; }
  void clearRedraw() { needsRedraw_ = false; }
  uint64_t tileResets() const { return tileResets_; }
  uint64_t rootInvalidations() const { return rootInvalidations_; }

 private:
  void resetTiles();
  std::vector<Rect> renderDirect(Surface* surface, bool autoClear);
  std::vector<Rect> renderPartial(Surface* surface, bool autoClear, const std::vector<Rect>& dirtyRegions);
  std::vector<Rect> renderTiled(Surface* surface, bool autoClear, const std::vector<Rect>& dirtyRegions);
  std::vector<TileDraw> invalidateTileGrids(const std::vector<Rect>& dirtyRegions, const Rect& visible);
  void invalidateCurrentGrid(TileGrid* grid, const std::vector<Rect>& dirtyRegions, const Rect& visible,
                             std::vector<TileDraw>* dirtyDraws);
  std::vector<TileDraw> collectRenderTiles(Surface* surface, bool contentChanged, bool autoClear,
                                           std::vector<TileDraw>* dirtyDraws,
                                           std::vector<Rect>* uncoveredRects,
                                           std::vector<TileDraw>* fallbackDraws);
  std::vector<std::pair<float, TileGrid*>> sortedZoomLevels() const;
  std::vector<std::pair<float, TileGrid*>> substituteOrder(
      const std::vector<std::pair<float, TileGrid*>>& levels) const;
  std::vector<TileDraw> findSubstituteDraws(int x, int y, const Rect& content,
                                            const std::vector<std::pair<float, TileGrid*>>& order) const;
  std::vector<TileDraw> collectFallbackDraws(int x, int y, const Rect& content,
                                             const std::vector<std::pair<float, TileGrid*>>& order) const;
  void drawTileContent(const TileDraw& draw, BackgroundCache* backgroundCache);
  void composeTiles(std::vector<TileDraw>& draws, const std::vector<Rect>& uncoveredRects, Surface* surface,
                    bool autoClear, const Rect& visible);
  void drawFallbackTiles(const std::vector<TileDraw>& fallbackDraws, Surface* surface, bool autoClear);
  // The content rectangle in pixels of the current zoom: the root's render bounds scaled and
  // widened to whole pixels.
  Rect contentRect() const;
  float scaleOfKey(int64_t key) const;
  void drawRootLayer(Surface* surface, const Rect& deviceRect, const Matrix& viewMatrix, bool autoClear,
                     BackgroundCache* backgroundCache);
  // Captures the backgrounds the tree's background-reading styles need for these device regions;
  // null when none is needed or none can be captured.
  std::unique_ptr<BackgroundCache> prepareBackgroundCache(Surface* surface, const std::vector<Rect>& regions);
  void drawDirtyRegions(Canvas* canvas, std::vector<Rect> regions);

  std::shared_ptr<RootLayer> root_;
  Color backgroundColor_ = Color::Transparent();
  int rasterCacheMaxSize_ = 0;
  bool showDirtyRegions_ = false;
  std::vector<std::shared_ptr<Surface>> cacheSurfaces_;
  int64_t previousZoomKey_ = 0;
  float previousOffsetX_ = 0;
  float previousOffsetY_ = 0;
  // Motion tracking of the tiled path.
  int64_t tilePreviousZoomKey_ = 1000;
  float tilePreviousOffsetX_ = 0;
  float tilePreviousOffsetY_ = 0;
  float zoomAnchorX_ = 0;
  float zoomAnchorY_ = 0;
  int tileSize_ = 256;
  int zoomFallbackMode_ = 0;
  int idleFrameTileQuota_ = 5;
  bool frameIncomplete_ = false;
  int tileBudget_ = 0;
  std::unordered_map<int64_t, std::unique_ptr<TileGrid>> tileGrids_;
  std::vector<std::shared_ptr<Tile>> freeTiles_;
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
