#include "vexa/src/layers/display_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/layers/background_capture.h"
#include "vexa/src/layers/background_drawer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

namespace {

constexpr size_t kDirtyHistoryFrames = 5;
// Atlases are never wider or taller than this many pixels.
constexpr int kMaxAtlasSide = 8192;
// The largest float below 2^31: tile indices are clamped to it before conversion.
constexpr double kMaxTileIndex = 2147483520.0;

int ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

int ClampTileIndex(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -kMaxTileIndex, kMaxTileIndex));
}

// The overlap of two rectangles, or an empty rectangle.
Rect Intersection(const Rect& a, const Rect& b) {
  Rect result = a;
  if (!result.intersect(b)) return Rect::MakeEmpty();
  return result;
}

Rect TileSquare(int x, int y, int tileSize) {
  const float t = static_cast<float>(tileSize);
  return Rect::MakeXYWH(t * x, t * y, t, t);
}

// Paint for composing tiles: white (the image's own colours), replacing the target when it is
// cleared. Tiles sit on whole pixels; an antialiased replacing draw would also touch the pixels
// just outside its rectangle.
CanvasPaint TilePaint(bool autoClear) {
  CanvasPaint paint;
  paint.paint.setColor(Color::White());
  paint.paint.setBlendMode(autoClear ? BlendMode::Src : BlendMode::SrcOver);
  paint.paint.setAntiAlias(false);
  return paint;
}

// How far a zoom level is from the current zoom: at least 1, larger is farther.
float ZoomDistance(float scale, float zoom) {
  float f = std::fabs(scale / zoom);
  return f < 1 ? 1 / f : f;
}

Matrix InverseOrIdentity(const Matrix& matrix) {
  Matrix inverse;
  if (matrix.isIdentity() || !matrix.invert(&inverse)) return Matrix::I();
  return inverse;
}

}  // namespace

DisplayList::DisplayList() : root_(RootLayer::Make()) {}

DisplayList::~DisplayList() {
  resetCaches();
}

void DisplayList::resetTiles() {
  ++tileResets_;
  resetCaches();
}

void DisplayList::resetCaches() {
  tileGrids_.clear();
  freeTiles_.clear();
  cacheSurfaces_.clear();
  tileBudget_ = 0;
}

void DisplayList::setBackgroundColor(const Color& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  root_->invalidateContent();
  resetCaches();
}

float DisplayList::keyScale() const {
  if (zoomKey_ >= 0) return static_cast<float>(zoomKey_) / static_cast<float>(precision_);
  return static_cast<float>(precision_) / static_cast<float>(-zoomKey_);
}

Matrix DisplayList::viewMatrix() const {
  Matrix matrix = Matrix::MakeScale(keyScale(), keyScale());
  matrix.postTranslate(offsetX_, offsetY_);
  return matrix;
}

bool DisplayList::hasContentChanged() const {
  if (needsRedraw_ || frameIncomplete_ || root_->dirtyDescendants()) return true;
  if (!showDirtyRegions_) return false;
  for (const auto& list : dirtyRegionHistory_) {
    if (!list.empty()) return true;
  }
  return false;
}

void DisplayList::render(Surface* surface, bool autoClear) {
  if (surface == nullptr) return;
  needsRedraw_ = false;
  std::vector<Rect> regions = root_->updateDirtyRegions();
  if (zoomKey_ == 0) {
    if (autoClear) surface->getCanvas()->clear();
    return;
  }
  if (renderMode_ == 1) {
    regions = renderPartial(surface, autoClear, regions);
  } else if (renderMode_ == 2) {
    regions = renderTiled(surface, autoClear, regions);
  } else {
    regions = renderDirect(surface, autoClear);
  }
  if (showDirtyRegions_) drawDirtyRegions(surface->getCanvas(), std::move(regions));
  root_->markUnchangedSinceRender();
}

std::vector<Rect> DisplayList::renderDirect(Surface* surface, bool autoClear) {
  const Rect whole =
      Rect::MakeWH(static_cast<float>(surface->width()), static_cast<float>(surface->height()));
  std::unique_ptr<BackgroundCache> backgroundCache;
  if (root_->hasBackgroundStyle()) backgroundCache = prepareBackgroundCache(surface, {whole});
  drawRootLayer(surface, whole, viewMatrix(), autoClear, backgroundCache.get());
  return {Rect::MakeEmpty()};
}

std::unique_ptr<BackgroundCache> DisplayList::prepareBackgroundCache(Surface* surface,
                                                                     const std::vector<Rect>& regions) {
  if (!root_->hasBackgroundStyle() || regions.empty() || surface->getContext() == nullptr) return nullptr;
  const Matrix view = viewMatrix();
  const Matrix inverse = InverseOrIdentity(view);
  Rect deviceUnion = Rect::MakeEmpty();
  std::vector<Rect> deviceRegions;
  std::vector<Rect> rootRegions;
  const float outset = root_->maxBackgroundOutset();
  for (const Rect& region : regions) {
    if (region.isEmpty()) continue;
    deviceUnion.join(region);
    deviceRegions.push_back(region);
    Rect local = inverse.mapRect(region);
    local.roundOut();
    if (outset > 0) local.outset(outset, outset);
    rootRegions.push_back(local);
  }
  if (rootRegions.empty()) return nullptr;
  auto target =
      root_->makeBackgroundTarget(surface->getContext(), deviceUnion, view, false, surface->colorSpace());
  if (target == nullptr) return nullptr;
  auto cache = std::make_unique<BackgroundCache>();
  cache->multiRegion = rootRegions.size() > 1;
  cache->regions = rootRegions;
  cache->targetWidth = surface->width();
  cache->targetHeight = surface->height();
  cache->setDeviceRegions(deviceRegions);
  if (!(backgroundColor_.red == 0 && backgroundColor_.green == 0 && backgroundColor_.blue == 0 &&
        backgroundColor_.alpha == 0)) {
    if (Canvas* canvas = target->getCanvas()) canvas->drawColor(backgroundColor_, BlendMode::SrcOver);
  }
  LayerDrawParams params;
  params.context = surface->getContext();
  params.dstColorSpace = surface->colorSpace();
  params.rasterCacheMaxSize = rasterCacheMaxSize_;
  root_->captureBackgrounds(params, std::move(target), cache.get(), rootRegions);
  return cache;
}

std::vector<Rect> DisplayList::renderPartial(Surface* surface, bool autoClear,
                                             const std::vector<Rect>& dirtyRegions) {
  std::shared_ptr<Surface> cache = cacheSurfaces_.empty() ? nullptr : cacheSurfaces_.front();
  bool fresh = false;
  if (cache == nullptr || cache->getContext() != surface->getContext() ||
      cache->width() != surface->width() || cache->height() != surface->height() ||
      !ColorSpace::Equals(cache->colorSpace(), surface->colorSpace())) {
    cacheSurfaces_.clear();
    cache = Surface::Make(surface->getContext(), surface->width(), surface->height(), ColorType::RGBA8888, 1,
                          false, surface->renderFlags(), surface->colorSpace());
    if (cache == nullptr) {
      PrintError("DisplayList::renderPartial: Failed to create partial cache surface.");
      return renderDirect(surface, autoClear);
    }
    cacheSurfaces_.push_back(cache);
    fresh = true;
  }
  const Rect whole = Rect::MakeWH(static_cast<float>(cache->width()), static_cast<float>(cache->height()));
  const Matrix view = viewMatrix();
  std::vector<Rect> regions;
  if (fresh || previousZoomKey_ != zoomKey_ || previousOffsetX_ != offsetX_ || previousOffsetY_ != offsetY_) {
    regions = {whole};
    previousZoomKey_ = zoomKey_;
    previousOffsetX_ = offsetX_;
    previousOffsetY_ = offsetY_;
  } else {
    regions = MapDirtyRegions(dirtyRegions, view, true, whole);
  }
  std::unique_ptr<BackgroundCache> backgroundCache;
  if (root_->hasBackgroundStyle()) backgroundCache = prepareBackgroundCache(surface, regions);
  for (const Rect& region : regions) drawRootLayer(cache.get(), region, view, true, backgroundCache.get());

  Canvas* canvas = surface->getCanvas();
  const int count = canvas->save();
  canvas->resetMatrix();
  CanvasPaint paint;
  paint.paint.setColor(Color::White());
  paint.paint.setBlendMode(autoClear ? BlendMode::Src : BlendMode::SrcOver);
  canvas->drawImage(cache->makeImageSnapshot(), 0, 0,
                    SamplingOptions{FilterMode::Nearest, MipmapMode::Linear}, &paint);
  canvas->restoreToCount(count);
  return regions;
}

void DisplayList::drawRootLayer(Surface* surface, const Rect& deviceRect, const Matrix& view, bool autoClear,
                                BackgroundCache* backgroundCache) {
  Canvas* canvas = surface->getCanvas();
  const int count = canvas->save();
  const Rect whole =
      Rect::MakeWH(static_cast<float>(surface->width()), static_cast<float>(surface->height()));
  if (!(deviceRect == whole)) canvas->clipRect(deviceRect, false);
  if (autoClear) canvas->drawColor(Color::Transparent(), BlendMode::Src);
  canvas->setMatrix(view);
  LayerDrawParams params;
  params.context = surface->getContext();
  Rect local;
  InverseOrIdentity(view).mapRect(&local, deviceRect);
  local.roundOut();
  const std::vector<Rect> renderRects = {local};
  params.renderRects = &renderRects;
  params.dstColorSpace = surface->colorSpace();
  params.rasterCacheMaxSize = rasterCacheMaxSize_;
  canvas->drawColor(backgroundColor_, BlendMode::SrcOver);
  const bool cacheStyleOutputs = backgroundCache != nullptr && backgroundColor_.alpha == 1.0f &&
                                 backgroundCache->multiRegion && backgroundCache->regionsCoverUnion;
  BackgroundReplayDrawer replay(backgroundCache, cacheStyleOutputs);
  params.backgroundDrawer =
      backgroundCache != nullptr ? static_cast<BackgroundDrawer*>(&replay) : BackgroundDrawer::Default();
  root_->drawLayer(params, canvas, 1.0f, BlendMode::SrcOver);
  canvas->restoreToCount(count);
}

std::vector<Rect> DisplayList::MapDirtyRegions(const std::vector<Rect>& rects, const Matrix& matrix,
                                               bool resolveOverlaps, const std::optional<Rect>& clip) {
  std::vector<Rect> result;
  for (const Rect& rect : rects) {
    Rect mapped;
    matrix.mapRect(&mapped, rect);
    if (mapped.isEmpty()) continue;
    mapped.setLTRB(std::floor(mapped.left - 0.5f), std::floor(mapped.top - 0.5f),
                   std::ceil(mapped.right + 0.5f), std::ceil(mapped.bottom + 0.5f));
    if (clip.has_value() && !mapped.intersect(*clip)) continue;
    result.push_back(mapped);
  }
  if (resolveOverlaps) SeparateOverlappingRects(result.data(), result.size());
  return result;
}

void DisplayList::drawDirtyRegions(Canvas* canvas, std::vector<Rect> regions) {
  if (dirtyRegionHistory_.empty()) dirtyRegionHistory_.resize(kDirtyHistoryFrames);
  dirtyRegionHistory_.push_back(std::move(regions));
  dirtyRegionHistory_.pop_front();
  const int count = canvas->save();
  canvas->resetMatrix();
  CanvasPaint paint;
  paint.paint.setColor({1, 0, 0, 0.15f});
  for (const auto& list : dirtyRegionHistory_) {
    for (const Rect& rect : list) canvas->drawRect(rect, paint);
  }
  canvas->restoreToCount(count);
}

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
  if (std::isnan(scale) || scale < 0 || std::fabs(scale) <= 1.0f / 4096) return 0;
  const double magnitude = scale < 1 ? double(precision) / scale : double(precision) * scale;
  const int64_t key = magnitude >= double(kMaxZoomKey) ? kMaxZoomKey : std::llround(magnitude);
  return scale < 1 ? -key : key;
}

void DisplayList::setZoomKeyPrecision(int precision) {
  precision = precision < 1 ? 1 : precision;
  if (precision == precision_) return;
  // Tile grids and the tile motion tracking follow the new precision.
  const double factor = double(precision) / double(precision_);
  auto rescale = [factor](int64_t key) {
    return static_cast<int64_t>(
        std::clamp(std::round(double(key) * factor), -double(kMaxZoomKey), double(kMaxZoomKey)));
  };
  tilePreviousZoomKey_ = rescale(tilePreviousZoomKey_);
  std::unordered_map<int64_t, std::unique_ptr<TileGrid>> grids;
  for (auto& [key, grid] : tileGrids_) grids[rescale(key)] = std::move(grid);
  tileGrids_ = std::move(grids);
  precision_ = precision;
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

void DisplayList::setTileSize(int size) {
  if (size < 1) size = 1;
  if (size == tileSize_) return;
  tileSize_ = size;
  resetTiles();
}

const TileGrid* DisplayList::tileGrid(int64_t key) const {
  auto it = tileGrids_.find(key);
  return it == tileGrids_.end() ? nullptr : it->second.get();
}

float DisplayList::scaleOfKey(int64_t key) const {
  if (key >= 0) return static_cast<float>(key) / static_cast<float>(precision_);
  return static_cast<float>(precision_) / static_cast<float>(-key);
}

Rect DisplayList::contentRect() const {
  const Rect& bounds = root_->renderBounds();
  const float zoom = keyScale();
  return Rect::MakeLTRB(std::floor(bounds.left * zoom), std::floor(bounds.top * zoom),
                        std::ceil(bounds.right * zoom), std::ceil(bounds.bottom * zoom));
}

namespace {

// Tiles per atlas side for a target: the texture limit (and the atlas limit) over the tile size.
int64_t AtlasSideTiles(Surface* surface, int tileSize) {
  int maxTexture = kMaxAtlasSide;
  Context* context = surface->getContext();
  if (context != nullptr && context->gpu() != nullptr) {
    maxTexture = std::min(maxTexture, context->gpu()->limits()->maxTextureDimension2D);
  }
  return std::max(maxTexture, 0) / tileSize;
}

int64_t AllocatedTiles(const std::vector<std::shared_ptr<Surface>>& atlases, int tileSize) {
  int64_t count = 0;
  for (const auto& atlas : atlases)
    count += int64_t{atlas->width() / tileSize} * (atlas->height() / tileSize);
  return count;
}

int64_t AtlasColumns(int64_t n) {
  return static_cast<int64_t>(std::min(std::floor(std::sqrt(static_cast<double>(n))), kMaxTileIndex));
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

std::shared_ptr<Surface> MakeAtlas(Surface* target, int64_t columns, int64_t rows, int tileSize) {
  const int64_t width = columns * tileSize, height = rows * tileSize;
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) return nullptr;
  return Surface::Make(target->getContext(), static_cast<int>(width), static_cast<int>(height),
                       ColorType::RGBA8888, 1, false, target->renderFlags(), target->colorSpace());
}

}  // namespace

void DisplayList::updateTileBudget(Surface* surface) {
  const double t = tileSize_;
  const int need = ClampToInt((std::ceil(surface->width() / t) + 1) * (std::ceil(surface->height() / t) + 1));
  if (tileBudget_ > 0) {
    if (tileBudget_ >= need) return;
    resetCaches();
  }
  int64_t budget = std::max(minTileCount_, need);
  const int64_t side = AtlasSideTiles(surface, tileSize_);
  if (side > 0) {
    const int64_t perAtlas = side * side;
    const int64_t rest = budget % perAtlas;
    budget -= rest;
    if (rest > 0) {
      const int64_t columns = AtlasColumns(rest);
      budget += columns * CeilDiv(rest, columns);
    }
  }
  tileBudget_ = static_cast<int>(std::min<int64_t>(budget, std::numeric_limits<int>::max()));
}

bool DisplayList::addAtlasSurface(Surface* surface) {
  const int64_t allocated = AllocatedTiles(cacheSurfaces_, tileSize_);
  if (allocated >= tileBudget_) return false;
  const int64_t side = AtlasSideTiles(surface, tileSize_);
  const int64_t n = std::min(side * side, tileBudget_ - allocated);
  if (n <= 0) return false;
  const int64_t columns = AtlasColumns(n);
  const int64_t rows = CeilDiv(n, columns);
  auto atlas = MakeAtlas(surface, columns, rows, tileSize_);
  if (atlas == nullptr) return false;
  cacheSurfaces_.push_back(atlas);
  const uint64_t index = cacheSurfaces_.size() - 1;
  freeTiles_.reserve(freeTiles_.size() + columns * rows);
  for (int64_t j = 0; j < rows; ++j) {
    for (int64_t i = 0; i < columns; ++i) {
      auto tile = std::make_shared<Tile>();
      tile->surfaceIndex = index;
      tile->sourceX = static_cast<int32_t>(i);
      tile->sourceY = static_cast<int32_t>(j);
      freeTiles_.push_back(std::move(tile));
    }
  }
  return !freeTiles_.empty();
}

std::vector<std::shared_ptr<Tile>> DisplayList::createRangeAtlas(Surface* surface, int columns, int rows) {
  std::vector<std::shared_ptr<Tile>> result;
  const int64_t allocated = AllocatedTiles(cacheSurfaces_, tileSize_);
  if (allocated >= tileBudget_ || columns <= 0 || rows <= 0) return result;
  const int64_t side = AtlasSideTiles(surface, tileSize_);
  const int64_t n = std::min(side * side, tileBudget_ - allocated);
  if (n <= 0 || n < int64_t{columns} * rows) return result;
  int64_t atlasColumns, atlasRows;
  const int64_t m = AtlasColumns(n);
  if (m < columns) {
    atlasColumns = columns;
    atlasRows = CeilDiv(n, columns);
  } else {
    atlasColumns = m;
    atlasRows = CeilDiv(n, m);
    if (atlasRows < rows) {
      atlasColumns = CeilDiv(n, rows);
      atlasRows = rows;
    }
  }
  auto atlas = MakeAtlas(surface, atlasColumns, atlasRows, tileSize_);
  if (atlas == nullptr) return result;
  cacheSurfaces_.push_back(atlas);
  const uint64_t index = cacheSurfaces_.size() - 1;
  freeTiles_.reserve(freeTiles_.size() + atlasColumns * atlasRows - int64_t{columns} * rows);
  result.reserve(int64_t{columns} * rows);
  for (int64_t j = 0; j < atlasRows; ++j) {
    for (int64_t i = 0; i < atlasColumns; ++i) {
      auto tile = std::make_shared<Tile>();
      tile->surfaceIndex = index;
      tile->sourceX = static_cast<int32_t>(i);
      tile->sourceY = static_cast<int32_t>(j);
      (i < columns && j < rows ? result : freeTiles_).push_back(std::move(tile));
    }
  }
  return result;
}

std::vector<std::shared_ptr<Tile>> DisplayList::takeFreeTiles(
    Surface* surface, size_t count, const std::vector<std::pair<float, TileGrid*>>& levels) {
  while (freeTiles_.size() < count && addAtlasSurface(surface)) {
  }
  if (freeTiles_.size() >= count) {
    std::vector<std::shared_ptr<Tile>> result(freeTiles_.end() - count, freeTiles_.end());
    freeTiles_.resize(freeTiles_.size() - count);
    return result;
  }
  std::vector<std::shared_ptr<Tile>> result = std::move(freeTiles_);
  freeTiles_.clear();
  const float zoom = keyScale();
  const float centerX = surface->width() / 2.0f - offsetX_;
  const float centerY = surface->height() / 2.0f - offsetY_;
  size_t front = 0, back = levels.size();
  while (result.size() < count && front < back) {
    size_t pick;
    if (ZoomDistance(levels[back - 1].first, zoom) > ZoomDistance(levels[front].first, zoom)) {
      pick = --back;
    } else {
      pick = front++;
    }
    const float s = levels[pick].first / zoom;
    TileGrid* grid = levels[pick].second;
    for (auto& tile : grid->collectUnusedTiles(centerX * s, centerY * s)) {
      if (result.size() >= count) break;
      grid->removeTile(tile->tileX, tile->tileY);
      result.push_back(std::move(tile));
    }
  }
  if (result.size() == count) return result;
  freeTiles_ = std::move(result);
  return {};
}

void DisplayList::releaseDirtyTiles(const std::vector<TileDraw>& dirtyDraws) {
  if (dirtyDraws.empty()) return;
  auto it = tileGrids_.find(zoomKey_);
  if (it == tileGrids_.end()) return;
  TileGrid* grid = it->second.get();
  for (const auto& draw : dirtyDraws) {
    for (const auto& tile : draw.tiles) {
      if (grid->removeTile(tile->tileX, tile->tileY)) freeTiles_.push_back(tile);
    }
  }
  if (grid->empty()) tileGrids_.erase(it);
}

std::vector<Rect> DisplayList::renderTiled(Surface* surface, bool autoClear,
                                           const std::vector<Rect>& dirtyRegions) {
  if (!cacheSurfaces_.empty() &&
      (cacheSurfaces_.front()->getContext() != surface->getContext() ||
       !ColorSpace::Equals(cacheSurfaces_.front()->colorSpace(), surface->colorSpace()))) {
    resetCaches();
  }
  updateTileBudget(surface);
  const float width = static_cast<float>(surface->width()), height = static_cast<float>(surface->height());
  const Rect visible = Rect::MakeLTRB(-offsetX_, -offsetY_, width - offsetX_, height - offsetY_);
  std::vector<TileDraw> dirtyDraws = invalidateTileGrids(dirtyRegions, visible);
  std::vector<Rect> uncoveredRects;
  std::vector<TileDraw> fallbackDraws;
  std::vector<TileDraw> draws = collectRenderTiles(surface, !dirtyRegions.empty(), autoClear, &dirtyDraws,
                                                   &uncoveredRects, &fallbackDraws);
  if (draws.empty() && fallbackDraws.empty() && uncoveredRects.empty()) {
    // A direct frame is complete: stand-ins counted by a collection that then failed must not
    // keep asking for frames.
    frameIncomplete_ = false;
    releaseDirtyTiles(dirtyDraws);
    return renderDirect(surface, autoClear);
  }
  std::unique_ptr<BackgroundCache> backgroundCache;
  if (!dirtyDraws.empty() && root_->hasBackgroundStyle()) {
    std::vector<Rect> regions;
    for (const auto& draw : dirtyDraws) {
      Rect moved = draw.destRect;
      moved.offset(offsetX_, offsetY_);
      regions.push_back(moved);
    }
    backgroundCache = prepareBackgroundCache(surface, regions);
  }
  std::vector<Rect> result;
  const Rect target = Rect::MakeWH(width, height);
  for (const auto& draw : dirtyDraws) {
    drawTileContent(draw, backgroundCache.get());
    Rect changed = draw.destRect;
    changed.offset(offsetX_, offsetY_);
    changed = Intersection(changed, target);
    if (!changed.isEmpty()) result.push_back(changed);
  }
  composeTiles(draws, uncoveredRects, surface, autoClear, visible);
  drawFallbackTiles(fallbackDraws, surface, autoClear);
  return result;
}

std::vector<TileDraw> DisplayList::invalidateTileGrids(const std::vector<Rect>& dirtyRegions,
                                                       const Rect& visible) {
  std::vector<TileDraw> dirtyDraws;
  if (dirtyRegions.empty()) return dirtyDraws;
  std::vector<int64_t> emptied;
  for (auto& [key, grid] : tileGrids_) {
    if (key == zoomKey_) {
      invalidateCurrentGrid(grid.get(), dirtyRegions, visible, &dirtyDraws);
      continue;
    }
    const float scale = scaleOfKey(key);
    for (const Rect& rect :
         MapDirtyRegions(dirtyRegions, Matrix::MakeScale(scale, scale), false, std::nullopt)) {
      for (auto& tile : grid->getTilesInRect(rect, 0)) {
        grid->removeTile(tile->tileX, tile->tileY);
        freeTiles_.push_back(std::move(tile));
      }
    }
    if (grid->empty()) emptied.push_back(key);
  }
  for (int64_t key : emptied) tileGrids_.erase(key);
  return dirtyDraws;
}

void DisplayList::invalidateCurrentGrid(TileGrid* grid, const std::vector<Rect>& dirtyRegions,
                                        const Rect& visible, std::vector<TileDraw>* dirtyDraws) {
  const float zoom = keyScale();
  for (const Rect& rect : MapDirtyRegions(dirtyRegions, Matrix::MakeScale(zoom, zoom), true, std::nullopt)) {
    bool continuous = false;
    auto tiles = grid->getTilesInRect(rect, 0, &continuous);
    if (tiles.empty()) continue;
    const bool inside = rect.left >= visible.left && rect.top >= visible.top && rect.right <= visible.right &&
                        rect.bottom <= visible.bottom;
    if (continuous && inside) {
      dirtyDraws->push_back(TileDraw::Make(std::move(tiles), tileSize_, rect, 1));
      continue;
    }
    for (auto& tile : tiles) {
      const Rect square = TileSquare(tile->tileX, tile->tileY, tileSize_);
      if (square.intersects(visible)) {
        const Rect part = Intersection(square, rect);
        if (!part.isEmpty()) dirtyDraws->push_back(TileDraw::Make({tile}, tileSize_, part, 1));
      } else {
        grid->removeTile(tile->tileX, tile->tileY);
        freeTiles_.push_back(std::move(tile));
      }
    }
  }
}

std::vector<std::pair<float, TileGrid*>> DisplayList::sortedZoomLevels() const {
  std::vector<std::pair<float, TileGrid*>> levels;
  levels.reserve(tileGrids_.size());
  for (const auto& [key, grid] : tileGrids_) levels.emplace_back(scaleOfKey(key), grid.get());
  std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return levels;
}

std::vector<std::pair<float, TileGrid*>> DisplayList::substituteOrder(
    const std::vector<std::pair<float, TileGrid*>>& levels) const {
  std::vector<std::pair<float, TileGrid*>> order;
  if (zoomFallbackMode_ == 0) return order;
  const float zoom = keyScale();
  for (const auto& level : levels) {
    if (!(level.first < zoom)) order.push_back(level);
  }
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (it->first < zoom) order.push_back(*it);
  }
  return order;
}

std::vector<TileDraw> DisplayList::findSubstituteDraws(
    int x, int y, const Rect& content, const std::vector<std::pair<float, TileGrid*>>& order) const {
  std::vector<TileDraw> draws;
  const int perSide = std::max(tileSize_ / 64, 1);
  const int cell = tileSize_ / perSide;
  const float zoom = keyScale();
  const Rect square = TileSquare(x, y, tileSize_);
  for (int i = 0; i < perSide; ++i) {
    for (int j = 0; j < perSide; ++j) {
      const Rect clipped =
          Intersection(Rect::MakeXYWH(square.left + float(i * cell), square.top + float(j * cell),
                                      float(cell), float(cell)),
                       content);
      if (clipped.isEmpty()) continue;
      bool covered = false;
      for (const auto& [scale, grid] : order) {
        if (scale == zoom || grid->empty()) continue;
        const float s = scale / zoom;
        const Rect r =
            Rect::MakeLTRB(clipped.left * s, clipped.top * s, clipped.right * s, clipped.bottom * s);
        auto tiles = grid->getTilesInRect(r, 1);
        if (tiles.empty()) continue;
        for (auto& tile : tiles) {
          const Rect part = Intersection(TileSquare(tile->tileX, tile->tileY, tileSize_), r);
          if (!part.isEmpty()) draws.push_back(TileDraw::Make({tile}, tileSize_, part, zoom / scale));
        }
        covered = true;
        break;
      }
      if (!covered) return {};
    }
  }
  return draws;
}

std::vector<TileDraw> DisplayList::collectFallbackDraws(
    int x, int y, const Rect& content, const std::vector<std::pair<float, TileGrid*>>& order) const {
  std::vector<TileDraw> draws;
  const Rect square = Intersection(TileSquare(x, y, tileSize_), content);
  if (square.isEmpty()) return draws;
  const float zoom = keyScale();
  auto levels = order;
  std::sort(levels.begin(), levels.end(), [zoom](const auto& a, const auto& b) {
    const float fa = ZoomDistance(a.first, zoom), fb = ZoomDistance(b.first, zoom);
    return fa != fb ? fa > fb : a.first < b.first;
  });
  for (const auto& [scale, grid] : levels) {
    if (scale == zoom || grid->empty()) continue;
    const float s = scale / zoom;
    const Rect r = Rect::MakeLTRB(square.left * s, square.top * s, square.right * s, square.bottom * s);
    for (auto& tile : grid->getTilesInRect(r, 0)) {
      const Rect part = Intersection(TileSquare(tile->tileX, tile->tileY, tileSize_), r);
      if (!part.isEmpty()) draws.push_back(TileDraw::Make({tile}, tileSize_, part, zoom / scale));
    }
  }
  return draws;
}

std::vector<TileDraw> DisplayList::collectRenderTiles(Surface* surface, bool contentChanged, bool autoClear,
                                                      std::vector<TileDraw>* dirtyDraws,
                                                      std::vector<Rect>* uncoveredRects,
                                                      std::vector<TileDraw>* fallbackDraws) {
  std::vector<TileDraw> result;
  int quota = 0;
  if (offsetX_ == tilePreviousOffsetX_ && offsetY_ == tilePreviousOffsetY_ &&
      zoomKey_ == tilePreviousZoomKey_) {
    quota = idleFrameTileQuota_;
  } else {
    if (zoomKey_ == tilePreviousZoomKey_) {
      zoomAnchorX_ += tilePreviousOffsetX_ - offsetX_;
      zoomAnchorY_ += tilePreviousOffsetY_ - offsetY_;
    } else {
      const float g = keyScale() / scaleOfKey(tilePreviousZoomKey_);
      if (g != 1) {
        zoomAnchorX_ = (offsetX_ - g * tilePreviousOffsetX_) / (1 - g) - offsetX_;
        zoomAnchorY_ = (offsetY_ - g * tilePreviousOffsetY_) / (1 - g) - offsetY_;
      }
    }
    tilePreviousOffsetX_ = offsetX_;
    tilePreviousOffsetY_ = offsetY_;
    tilePreviousZoomKey_ = zoomKey_;
  }
  const int fallbackMode = zoomFallbackMode_;
  frameIncomplete_ = false;
  auto& slot = tileGrids_[zoomKey_];
  if (slot == nullptr) slot = std::make_unique<TileGrid>(tileSize_);
  TileGrid* grid = slot.get();

  const Rect content = contentRect();
  const Rect visible = Intersection(Rect::MakeLTRB(-offsetX_, -offsetY_, float(surface->width()) - offsetX_,
                                                   float(surface->height()) - offsetY_),
                                    content);
  if (visible.isEmpty()) return result;
  const double t = tileSize_;
  const int left = ClampTileIndex(std::floor(visible.left / t));
  const int top = ClampTileIndex(std::floor(visible.top / t));
  const int right = ClampTileIndex(std::ceil(visible.right / t));
  const int bottom = ClampTileIndex(std::ceil(visible.bottom / t));
  if (right <= left || bottom <= top) return result;
  const size_t positionCount = size_t(int64_t{right} - left) * size_t(int64_t{bottom} - top);
  result.reserve(positionCount);
  std::vector<std::pair<int, int>> missing;
  missing.reserve(positionCount);

  const auto levels = sortedZoomLevels();
  const auto order = substituteOrder(levels);
  std::vector<std::pair<int, int>> positions;
  positions.reserve(positionCount);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) positions.emplace_back(x, y);
  }
  const float ax = zoomAnchorX_, ay = zoomAnchorY_, size = float(tileSize_);
  std::sort(positions.begin(), positions.end(), [&](const auto& a, const auto& b) {
    return compareTileDistance(ax, ay, size, a.first, a.second, b.first, b.second, false);
  });
  for (const auto& [x, y] : positions) {
    if (auto tile = grid->getTile(x, y)) {
      result.push_back(
          TileDraw::Make({tile}, tileSize_, Intersection(TileSquare(x, y, tileSize_), visible), 1));
    } else if (fallbackMode == 0) {
      missing.emplace_back(x, y);
    } else if (quota > 0) {
      --quota;
      missing.emplace_back(x, y);
    } else {
      auto substitutes = findSubstituteDraws(x, y, content, order);
      if (!substitutes.empty()) {
        frameIncomplete_ = true;
        for (auto& draw : substitutes) result.push_back(std::move(draw));
      } else if (!contentChanged && fallbackMode != 1) {
        frameIncomplete_ = true;
        uncoveredRects->push_back(TileSquare(x, y, tileSize_));
        if (autoClear) {
          for (auto& draw : collectFallbackDraws(x, y, content, order))
            fallbackDraws->push_back(std::move(draw));
        }
      } else {
        missing.emplace_back(x, y);
      }
    }
  }

  std::vector<std::shared_ptr<Tile>> tiles;
  bool wholeRange = false;
  if (result.empty() && fallbackDraws->empty()) {
    tiles = createRangeAtlas(surface, right - left, bottom - top);
    missing.clear();
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) missing.emplace_back(x, y);
    }
    uncoveredRects->clear();
    frameIncomplete_ = false;
    wholeRange = !tiles.empty();
  }
  if (!wholeRange) tiles = takeFreeTiles(surface, missing.size(), levels);
  if (tiles.size() != missing.size()) {
    PrintError("DisplayList::collectRenderTiles() Not enough free tiles available.");
    return {};
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    auto& tile = tiles[i];
    tile->tileX = missing[i].first;
    tile->tileY = missing[i].second;
    result.push_back(TileDraw::Make(
        {tile}, tileSize_, Intersection(TileSquare(tile->tileX, tile->tileY, tileSize_), visible), 1));
    grid->setTile(tile);
  }
  if (wholeRange) {
    dirtyDraws->push_back(TileDraw::Make(
        tiles, tileSize_,
        Rect::MakeLTRB(float(left) * size, float(top) * size, float(right) * size, float(bottom) * size), 1));
  } else {
    for (auto& tile : tiles) dirtyDraws->push_back(TileDraw::Make({tile}, tileSize_, Rect::MakeEmpty(), 1));
  }
  return result;
}

void DisplayList::drawTileContent(const TileDraw& draw, BackgroundCache* backgroundCache) {
  Surface* atlas = cacheSurfaces_[draw.tiles.front()->surfaceIndex].get();
  const float zoom = keyScale();
  Matrix matrix = Matrix::MakeScale(zoom, zoom);
  matrix.postTranslate(draw.sourceRect.left - draw.destRect.left, draw.sourceRect.top - draw.destRect.top);
  drawRootLayer(atlas, draw.sourceRect, matrix, true, backgroundCache);
}

void DisplayList::composeTiles(std::vector<TileDraw>& draws, const std::vector<Rect>& uncoveredRects,
                               Surface* surface, bool autoClear, const Rect& visible) {
  std::sort(draws.begin(), draws.end(), [](const TileDraw& a, const TileDraw& b) {
    return a.tiles.front()->surfaceIndex < b.tiles.front()->surfaceIndex;
  });
  Canvas* canvas = surface->getCanvas();
  const int count = canvas->save();
  canvas->setMatrix(Matrix::MakeTrans(offsetX_, offsetY_));
  CanvasPaint paint = TilePaint(autoClear);
  Rect bounds = Rect::MakeEmpty();
  uint64_t snapshotIndex = std::numeric_limits<uint64_t>::max();
  std::shared_ptr<Image> snapshot;
  for (const auto& draw : draws) {
    const uint64_t index = draw.tiles.front()->surfaceIndex;
    if (index != snapshotIndex) {
      snapshot = cacheSurfaces_[index]->makeImageSnapshot();
      snapshotIndex = index;
    }
    const SamplingOptions sampling = draw.exactScale
                                         ? SamplingOptions{FilterMode::Nearest, MipmapMode::None}
                                         : SamplingOptions{FilterMode::Linear, MipmapMode::Nearest};
    canvas->drawImageRect(snapshot, draw.sourceRect, draw.destRect, sampling, &paint, SrcRectConstraint::Fast,
                          &draw.tileRect);
    bounds.join(draw.destRect);
  }
  paint.paint.setColor(backgroundColor_);
  for (const Rect& rect : uncoveredRects) {
    canvas->drawRect(rect, paint);
    bounds.join(rect);
  }
  if (!(bounds.left <= visible.left && bounds.top <= visible.top && visible.right <= bounds.right &&
        visible.bottom <= bounds.bottom)) {
    Rect limited = bounds;
    limited.intersect(contentRect());
    const Rect strips[] = {
        Rect::MakeLTRB(visible.left, visible.top, limited.left, limited.bottom),
        Rect::MakeLTRB(limited.left, visible.top, visible.right, limited.top),
        Rect::MakeLTRB(limited.right, limited.top, visible.right, visible.bottom),
        Rect::MakeLTRB(visible.left, limited.bottom, limited.right, visible.bottom),
    };
    for (const Rect& strip : strips) {
      if (strip.right > strip.left && strip.bottom > strip.top) canvas->drawRect(strip, paint);
    }
  }
  canvas->restoreToCount(count);
}

void DisplayList::drawFallbackTiles(const std::vector<TileDraw>& fallbackDraws, Surface* surface,
                                    bool autoClear) {
  if (fallbackDraws.empty()) return;
  Canvas* canvas = surface->getCanvas();
  const int count = canvas->save();
  canvas->setMatrix(Matrix::MakeTrans(offsetX_, offsetY_));
  CanvasPaint paint = TilePaint(autoClear);
  for (const auto& draw : fallbackDraws) {
    canvas->drawImageRect(cacheSurfaces_[draw.tiles.front()->surfaceIndex]->makeImageSnapshot(),
                          draw.sourceRect, draw.destRect,
                          SamplingOptions{FilterMode::Linear, MipmapMode::Nearest}, &paint,
                          SrcRectConstraint::Fast, &draw.tileRect);
  }
  canvas->restoreToCount(count);
}

}  // namespace vexa
