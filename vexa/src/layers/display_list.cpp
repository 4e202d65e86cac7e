#include "vexa/src/layers/display_list.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

namespace {

constexpr size_t kDirtyHistoryFrames = 5;

// Marks the tree as drawn, skipping subtrees already marked.
void MarkRendered(Layer* layer) {
  if (layer->unchangedSinceRender()) return;
  layer->setUnchangedSinceRender(true);
  for (const auto& child : layer->children()) MarkRendered(child.get());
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
  cacheSurfaces_.clear();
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
  if (needsRedraw_ || root_->dirtyDescendants()) return true;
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
  } else {
    // Tiles are drawn like a direct frame.
    regions = renderDirect(surface, autoClear);
  }
  if (showDirtyRegions_) drawDirtyRegions(surface->getCanvas(), std::move(regions));
  MarkRendered(root_.get());
}

std::vector<Rect> DisplayList::renderDirect(Surface* surface, bool autoClear) {
  drawRootLayer(surface,
                Rect::MakeWH(static_cast<float>(surface->width()), static_cast<float>(surface->height())),
                viewMatrix(), autoClear);
  return {Rect::MakeEmpty()};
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
  for (const Rect& region : regions) drawRootLayer(cache.get(), region, view, true);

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

void DisplayList::drawRootLayer(Surface* surface, const Rect& deviceRect, const Matrix& view,
                                bool autoClear) {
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
