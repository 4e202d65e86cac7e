#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/layers/background_capture.h"
#include "vexa/src/layers/background_drawer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_3d_scene.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/layer_raster_cache.h"
#include "vexa/src/layers/layer_style.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

bool OverlapsWithArea(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Restores a canvas to the depth it had when the guard was made.
class AutoCanvasRestore {
 public:
  explicit AutoCanvasRestore(Canvas* canvas) : canvas_(canvas), count_(canvas->save()) {}
  ~AutoCanvasRestore() { canvas_->restoreToCount(count_); }
  AutoCanvasRestore(const AutoCanvasRestore&) = delete;
  AutoCanvasRestore& operator=(const AutoCanvasRestore&) = delete;

 private:
  Canvas* canvas_;
  int count_;
};

}  // namespace

std::optional<Rect> GetLocalClipBounds(const Canvas* canvas) {
  if (canvas == nullptr) return std::nullopt;
  std::optional<Rect> clip = canvas->getClipBounds();
  Surface* surface = canvas->getSurface();
  Rect rect;
  if (clip.has_value()) {
    rect = *clip;
    if (surface != nullptr && !rect.intersect(Rect::MakeWH(static_cast<float>(surface->width()),
                                                           static_cast<float>(surface->height())))) {
      rect.setEmpty();
    }
  } else {
    if (surface == nullptr) return std::nullopt;
    rect = Rect::MakeWH(static_cast<float>(surface->width()), static_cast<float>(surface->height()));
  }
  if (!rect.isEmpty()) {
    const Matrix& matrix = canvas->getMatrix();
    if (!matrix.isIdentity()) {
      Matrix inverse;
      if (!matrix.invert(&inverse)) return Rect::MakeEmpty();
      inverse.mapRect(&rect, rect);
    }
    rect.roundOut();
  }
  return rect;
}

namespace {

bool DrawLayerForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                      BlendMode mode) {
  return layer->drawLayer(params, canvas, alpha, mode);
}

bool HasOwnBackgroundStyle(const std::vector<std::shared_ptr<LayerStyle>>& styles) {
  for (const auto& style : styles) {
    if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) != 0) return true;
  }
  return false;
}

}  // namespace

bool Layer::hasBackgroundStyle() const {
  if (!dirtyDescendants_) return maxBackgroundOutset_ > 0;
  return HasOwnBackgroundStyle(layerStyles_) || hasDescendantBackgroundStyle();
}

bool Layer::hasDescendantBackgroundStyle() const {
  for (const auto& child : children_) {
    if (child->dirtyDescendants_) {
      if (HasOwnBackgroundStyle(child->layerStyles_) || child->hasDescendantBackgroundStyle()) return true;
    } else if (child->maxBackgroundOutset_ > 0) {
      return true;
    }
  }
  return false;
}

void Layer::draw(Canvas* canvas, float alpha, BlendMode blendMode) {
  if (canvas == nullptr || !(alpha > 0)) return;
  LayerDrawParams params;
  params.dstColorSpace = ColorSpace::MakeSRGB();
  const Rect rawBounds = getBoundsInternal(Matrix3D(), false);
  Rect drawRect = rawBounds;
  if (auto clip = GetLocalClipBounds(canvas)) {
    if (!drawRect.intersect(*clip)) return;
    drawRect.roundOut();
  }
  if (drawRect.isEmpty()) return;

  Matrix3D inverse;
  const Matrix3D global = getGlobalMatrix3D();
  const bool invertible = global.invert(&inverse);
  if (!invertible) inverse = Matrix3D();
  std::vector<Rect> renderRects;
  if (invertible && root_ != nullptr) {
    root_->updateRenderBounds(nullptr, false);
    renderRects.push_back(global.mapRect(drawRect));
    params.renderRects = &renderRects;
  }
  Context* context = nullptr;
  if (Surface* surface = canvas->getSurface()) {
    if (auto colorSpace = surface->colorSpace()) params.dstColorSpace = colorSpace;
    context = surface->getContext();
    if ((surface->renderFlags() & 1) == 0) params.context = context;
  }
  BackgroundCache cache;
  bool readsBackground = false;
  if (dirtyDescendants_) {
    readsBackground = HasOwnBackgroundStyle(layerStyles_) || hasDescendantBackgroundStyle();
  } else {
    readsBackground = maxBackgroundOutset_ > 0;
  }
  const bool backgroundNeeded = invertible && !canPreserve3D() && readsBackground;
  bool captured = false;
  if (backgroundNeeded && context != nullptr) {
    const Rect sourceRect = maxBackgroundOutset_ > 0 ? drawRect : rawBounds;
    const Rect deviceRect = canvas->getMatrix().mapRect(sourceRect);
    Matrix backgroundMatrix = canvas->getMatrix();
    if (root_ != nullptr) backgroundMatrix.preConcat(inverse.asMatrix());
    const bool fullBounds = sourceRect == rawBounds;
    auto target =
        makeBackgroundTarget(context, deviceRect, backgroundMatrix, fullBounds, params.dstColorSpace);
    if (target != nullptr) {
      captured = true;
      Layer* start = root_ != nullptr ? static_cast<Layer*>(root_) : this;
      std::vector<Rect> regions = {root_ != nullptr ? renderRects.front() : drawRect};
      start->captureBackgrounds(params, std::move(target), &cache, regions);
    }
  }
  AutoCanvasRestore restore(canvas);
  BackgroundReplayDrawer replay(captured ? &cache : nullptr, false);
  params.backgroundDrawer =
      backgroundNeeded ? static_cast<BackgroundDrawer*>(&replay) : BackgroundDrawer::Default();
  if (canPreserve3D()) {
    drawIn3DContext(params, canvas, matrix3D_, DrawLayerForward, alpha);
  } else {
    drawLayer(params, canvas, alpha, blendMode);
  }
}

bool Layer::drawLayer(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode) {
  if (std::fabs(canvas->getMatrix().getMaxScale()) <= kMinDrawScale) return true;
  if (params.renderRects != nullptr && !params.renderRects->empty() && !renderBounds_.isEmpty()) {
    bool meets = false;
    for (const Rect& rect : *params.renderRects) meets = meets || OverlapsWithArea(rect, renderBounds_);
    if (!meets) return true;
  }
  std::shared_ptr<MaskFilter> maskFilter;
  if (!prepareMask(params, canvas, &maskFilter)) return true;
  if (canUseRasterCache(params, blendMode) &&
      drawWithRasterCache(params, canvas, alpha, blendMode, maskFilter)) {
    return true;
  }
  if (canPreserve3D()) {
    drawDirectly(params, canvas, alpha);
  } else if (blendMode != BlendMode::SrcOver || !passThroughBackground_ || (alpha < 1 && groupOpacity_) ||
             (!filters_.empty() && (maskFilter != nullptr || !params.excludeEffects)) ||
             (filters_.empty() && maskFilter != nullptr)) {
    drawOffscreen(params, canvas, alpha, blendMode, maskFilter);
  } else {
    drawDirectly(params, canvas, alpha);
  }
  return true;
}

bool Layer::prepareMask(const LayerDrawParams& params, Canvas* canvas,
                        std::shared_ptr<MaskFilter>* maskFilter) {
  if (!hasActiveMask()) return true;
  const auto clip = GetLocalClipBounds(canvas);
  const float scale = canvas->getMatrix().getMaxScale();
  LayerMask mask = buildMask(params, scale, clip);
  if (mask.maskFilter != nullptr) {
    if (maskFilter != nullptr) *maskFilter = std::move(mask.maskFilter);
    return true;
  }
  // An empty inverse path covers everything: nothing to clip.
  if (!mask.path.isEmpty()) canvas->clipPath(mask.path, mask_->edgeAntialiasing_);
  return !mask.path.isEmpty() || mask.path.isInverseFillType();
}

void Layer::drawDirectly(const LayerDrawParams& params, Canvas* canvas, float alpha) {
  LayerStyleSource* sources = nullptr;
  std::unique_ptr<LayerStyleSource> owned;
  if (params.backgroundDrawer != nullptr) {
    sources = params.backgroundDrawer->findStyleSource(reinterpret_cast<uint64_t>(this));
  }
  if (sources == nullptr) {
    owned = prepareStyleSources(params, canvas->getMatrix());
    sources = owned.get();
    if (owned != nullptr && params.backgroundDrawer != nullptr &&
        params.backgroundDrawer->shouldKeepStyleSource(this)) {
      sources = params.backgroundDrawer->keepStyleSource(this, owned);
    }
  }
  drawContents(params, canvas, alpha, sources, nullptr);
}

void Layer::drawContents(const LayerDrawParams& params, Canvas* canvas, float alpha,
                         const LayerStyleSource* sources, const Layer* stopLayer) {
  auto drawStyles = [&](LayerStylePosition position) {
    if (sources == nullptr) return;
    for (const auto& style : layerStyles_) {
      if (style->position() != position) continue;
      if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) != 0) {
        params.drawBackgroundStyle(canvas, this, alpha, style.get(), sources);
      } else {
        drawStyle(canvas, alpha, style.get(), *sources);
      }
    }
  };
  drawStyles(LayerStylePosition::Below);
  bool foregroundRemains = false;
  auto content = getContent();
  if (content != nullptr) foregroundRemains = content->drawDefault(canvas, alpha, edgeAntialiasing_);
  drawChildren(params, canvas, alpha, stopLayer);
  if (stopLayer != nullptr) return;
  drawStyles(LayerStylePosition::Above);
  if (foregroundRemains) content->drawForeground(canvas, alpha, edgeAntialiasing_);
}

bool Layer::drawChildren(const LayerDrawParams& params, Canvas* canvas, float alpha, const Layer* stopLayer) {
  // A layer a 3D context collected: the context draws its children itself.
  if (params.scene3D != nullptr && params.scene3D->drawingLayer() == this && canPreserve3D()) return true;
  int32_t last = static_cast<int32_t>(children_.size()) - 1;
  if (params.backgroundDrawer != nullptr) {
    const int32_t answer = params.backgroundDrawer->lastChildToDraw(this, canvas, alpha);
    if (answer < 0) return true;
    last = std::min(last, answer);
  }
  if (last < 0) return true;
  for (int32_t index = 0; index <= last; ++index) {
    Layer* child = children_[static_cast<size_t>(index)].get();
    if (stopLayer != nullptr && child == stopLayer) break;
    if (child->maskOwner_ != nullptr || !child->visible_ || !(child->alpha_ > 0)) continue;
    if (params.backgroundDrawer == nullptr || index == last) {
      drawChild(params, canvas, child, alpha, DrawLayerForward);
    } else {
      params.backgroundDrawer->beginFullSubtree();
      drawChild(params, canvas, child, alpha, DrawLayerForward);
      params.backgroundDrawer->endFullSubtree();
    }
  }
  return true;
}

bool Layer::DrawLayerForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                             BlendMode blendMode) {
  return layer->drawLayer(params, canvas, alpha, blendMode);
}

bool Layer::drawChild(const LayerDrawParams& params, Canvas* canvas, Layer* child, float alpha,
                      const LayerDrawCallback& callback) {
  if (child->canPreserve3D()) {
    child->drawIn3DContext(params, canvas, child->matrix3D_, callback, alpha * child->alpha_);
    return true;
  }
  AutoCanvasRestore restore(canvas);
  canvas->concat(child->getMatrixWithScrollRect().asMatrix());
  if (child->scrollRect_ != nullptr) canvas->clipRect(*child->scrollRect_, child->edgeAntialiasing_);
  return callback(child, params, canvas, alpha * child->alpha_, child->blendMode_);
}

bool Layer::drawOffscreen(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode,
                          const std::shared_ptr<MaskFilter>& maskFilter) {
  const auto clip = GetLocalClipBounds(canvas);
  OffscreenImage offscreen;
  if (passThroughBackground_ && blendMode == BlendMode::SrcOver && readsBackground_ && filters_.empty() &&
      !canPreserve3D() && canvas->getSurface() != nullptr) {
    offscreen = makeOffscreenImageOverBackdrop(params, canvas, clip);
  } else {
    offscreen = makeOffscreenImage(params, canvas->getMatrix(), clip);
  }
  if (offscreen.image == nullptr) return false;
  Matrix inverse;
  if (!InvertOrIdentity(offscreen.matrix, &inverse)) return false;
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  paint.paint.setAntiAlias(false);
  if (maskFilter != nullptr) paint.paint.setMaskFilter(maskFilter->makeWithMatrix(inverse));
  canvas->concat(offscreen.matrix);
  const bool filtered = !filters_.empty() && !params.excludeEffects;
  const SamplingOptions sampling = filtered ? SamplingOptions{FilterMode::Linear, MipmapMode::Nearest}
                                            : SamplingOptions{FilterMode::Nearest, MipmapMode::None};
  canvas->drawImage(std::move(offscreen.image), sampling, &paint);
  return true;
}

// --- offscreen images ---------------------------------------------------------------------------

std::optional<Rect> Layer::getOffscreenBounds(const std::optional<Rect>& clip, bool skipFilters) {
  // The offscreen image holds what the filters read, not what they write: a shadow-only drop
  // shadow's output lies beside the content, and cutting the content to it loses the shadow.
  Rect bounds =
      filters_.empty() ? getBoundsInternal(Matrix3D(), false) : computeBounds(Matrix3D(), false, false, true);
  if (clip.has_value()) {
    Rect clipRect = *clip;
    if (!skipFilters) {
      for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
        clipRect = (*it)->filterBounds(clipRect, 1.0f, true);
    }
    if (!bounds.intersect(clipRect)) return std::nullopt;
  }
  bounds.roundOut();
  return bounds;
}

std::shared_ptr<Image> Layer::applyFilters(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                           Point* offset) {
  if (image == nullptr || filters_.empty()) return image;
  Rect reference = clip;
  for (const auto& filter : filters_) {
    Point moved;
    image = filter->applyFilter(std::move(image), scale, reference, &moved);
    if (image == nullptr) return nullptr;
    if (offset != nullptr) {
      offset->x += moved.x;
      offset->y += moved.y;
    }
    reference.offset(-moved.x, -moved.y);
  }
  return image;
}

Rect Layer::contentRectInImage(float scale, const Point& offset) {
  const Rect bounds = computeBounds(Matrix3D(), false, true);
  return Rect::MakeXYWH(bounds.left * scale - offset.x, bounds.top * scale - offset.y, bounds.width() * scale,
                        bounds.height() * scale);
}

namespace {

// Sets a capture drawer's matrix override for the lifetime of the guard.
class AutoMatrixOverride {
 public:
  AutoMatrixOverride(BackgroundCaptureDrawer* drawer, const Matrix& matrix) : drawer_(drawer) {
    if (drawer_ == nullptr) return;
    savedMatrix_ = drawer_->matrixOverride;
    savedFlag_ = drawer_->hasMatrixOverride;
    drawer_->matrixOverride = matrix;
    drawer_->hasMatrixOverride = true;
  }
  ~AutoMatrixOverride() {
    if (drawer_ == nullptr) return;
    drawer_->matrixOverride = savedMatrix_;
    drawer_->hasMatrixOverride = savedFlag_;
  }
  AutoMatrixOverride(const AutoMatrixOverride&) = delete;
  AutoMatrixOverride& operator=(const AutoMatrixOverride&) = delete;

 private:
  BackgroundCaptureDrawer* drawer_;
  Matrix savedMatrix_;
  bool savedFlag_ = false;
};

}  // namespace

OffscreenImage Layer::makeOffscreenImage(const LayerDrawParams& params, const Matrix& canvasMatrix,
                                         const std::optional<Rect>& clip) {
  const auto bounds = getOffscreenBounds(clip, params.excludeEffects);
  if (!bounds.has_value() || bounds->isEmpty()) return {};
  const bool filtersFollow = !params.excludeEffects && !filters_.empty();
  Matrix q = canvasMatrix;
  if (filtersFollow) {
    const float s = canvasMatrix.getMaxScale();
    q = Matrix::MakeScale(s, s);
  }
  const Rect r = RoundedOut(q.mapRect(*bounds));
  if (r.isEmpty()) return {};
  const int width = static_cast<int>(r.width());
  const int height = static_cast<int>(r.height());

  OffscreenImage result;
  Point imageOrigin;
  BackgroundDrawer* drawer = params.backgroundDrawer;
  std::shared_ptr<Surface> surface;
  if (drawer != nullptr && drawer->needsBackground(this) && params.context != nullptr) {
    surface = Surface::MakeFrom(params.context, width, height, false, 1, false, 0, params.dstColorSpace);
  }
  if (surface != nullptr) {
    Matrix d = q;
    d.postTranslate(-r.left, -r.top);
    Canvas* canvas = surface->getCanvas();
    canvas->setMatrix(d);
    LayerDrawParams copy = params;
    std::unique_ptr<BackgroundDrawer> child;
    if (drawer != nullptr) {
      child = drawer->makeChild(surface.get(), params, *bounds, canvasMatrix, d);
      if (child != nullptr) {
        copy.backgroundDrawer = child.get();
        if (const auto* regions = child->captureRegions()) copy.renderRects = regions;
      }
    }
    drawDirectly(copy, canvas, 1.0f);
    Matrix inverse;
    if (!InvertOrIdentity(d, &inverse)) return {};
    result.image = surface->makeImageSnapshot();
    result.matrix = inverse;
    imageOrigin = {r.left, r.top};
  } else {
    PictureRecorder recorder;
    Canvas* canvas = recorder.beginRecording();
    canvas->clipRect(r, false);
    canvas->setMatrix(q);
    {
      BackgroundCaptureDrawer* capture = drawer != nullptr ? drawer->asCaptureDrawer() : nullptr;
      if (capture != nullptr && capture->needsBackground(this)) capture = nullptr;
      AutoMatrixOverride override(capture, canvasMatrix);
      drawDirectly(params, canvas, 1.0f);
    }
    Point offset;
    result.image =
        RasterizePicture(recorder.finishRecordingAsPicture(), &offset, nullptr, params.dstColorSpace, true);
    if (result.image == nullptr) return {};
    Matrix inverse;
    if (!InvertOrIdentity(q, &inverse)) return {};
    inverse.preTranslate(offset.x, offset.y);
    result.matrix = inverse;
    imageOrigin = offset;
  }
  if (result.image == nullptr) return {};
  if (filtersFollow) {
    const float s = q.getMaxScale();
    Rect own = getBoundsInternal(Matrix3D(), false);
    own.scale(s, s);
    own.offset(-imageOrigin.x, -imageOrigin.y);
    Point offset;
    result.image = applyFilters(std::move(result.image), s, own, &offset);
    if (result.image == nullptr) return {};
    result.matrix.preTranslate(offset.x, offset.y);
  }
  return result;
}

OffscreenImage Layer::makeOffscreenImageOverBackdrop(const LayerDrawParams& params, Canvas* canvas,
                                                     const std::optional<Rect>& clip) {
  const auto bounds = getOffscreenBounds(clip, true);
  if (!bounds.has_value() || bounds->isEmpty()) return {};
  Surface* target = canvas->getSurface();
  if (target == nullptr) return {};
  auto backdrop = target->makeImageSnapshot();
  if (backdrop == nullptr) return {};
  const Matrix m = canvas->getMatrix();
  Rect dev = RoundedOut(m.mapRect(*bounds));
  if (!dev.intersect(
          Rect::MakeWH(static_cast<float>(backdrop->width()), static_cast<float>(backdrop->height()))) ||
      dev.isEmpty()) {
    return {};
  }
  Matrix d = m;
  d.postTranslate(-dev.left, -dev.top);
  Matrix inverse;
  if (!InvertOrIdentity(d, &inverse)) return {};
  std::shared_ptr<Surface> surface;
  if (params.context != nullptr) {
    surface = Surface::MakeFrom(params.context, static_cast<int>(dev.width()), static_cast<int>(dev.height()),
                                false, 1, false, 0, params.dstColorSpace);
  }
  OffscreenImage result;
  if (surface != nullptr) {
    Canvas* offscreen = surface->getCanvas();
    offscreen->drawBackdrop(backdrop, dev);
    offscreen->setMatrix(d);
    LayerDrawParams copy = params;
    std::unique_ptr<BackgroundDrawer> child;
    if (params.backgroundDrawer != nullptr) {
      child = params.backgroundDrawer->makeChild(surface.get(), params, *bounds, m, d);
      if (child != nullptr) {
        copy.backgroundDrawer = child.get();
        if (const auto* regions = child->captureRegions()) copy.renderRects = regions;
      }
    }
    drawDirectly(copy, offscreen, 1.0f);
    result.image = surface->makeImageSnapshot();
    result.matrix = inverse;
    return result;
  }
  PictureRecorder recorder;
  Canvas* recording = recorder.beginRecording();
  recording->clipRect(Rect::MakeWH(dev.width(), dev.height()), true);
  recording->drawBackdrop(backdrop, dev);
  recording->setMatrix(d);
  drawDirectly(params, recording, 1.0f);
  Point offset;
  result.image =
      RasterizePicture(recorder.finishRecordingAsPicture(), &offset, nullptr, params.dstColorSpace, true);
  if (result.image == nullptr) return {};
  inverse.preTranslate(offset.x, offset.y);
  result.matrix = inverse;
  return result;
}

// --- raster cache -------------------------------------------------------------------------------

void Layer::markUnchangedSinceRender() {
  if (unchangedSinceRender_) return;
  unchangedSinceRender_ = true;
  for (const auto& child : children_) child->markUnchangedSinceRender();
}

bool Layer::canUseRasterCache(const LayerDrawParams& params, BlendMode blendMode) {
  if (canPreserve3D() || params.excludeEffects || params.rasterCacheMaxSize <= 0) return false;
  if (rasterCache_ != nullptr) {
    if (rasterCache_->sizeLimit() != params.rasterCacheMaxSize) {
      rasterCache_ = std::make_unique<LayerRasterCache>(params.rasterCacheMaxSize);
    }
    return true;
  }
  if (passThroughBackground_ && blendMode == BlendMode::SrcOver && readsBackground_ && filters_.empty()) {
    return false;
  }
  if (dirtyDescendants_) {
    if (HasOwnBackgroundStyle(layerStyles_) || hasDescendantBackgroundStyle()) return false;
  } else if (maxBackgroundOutset_ > 0) {
    return false;
  }
  if (!unchangedSinceRender_) return false;
  if (children_.empty() && layerStyles_.empty() && filters_.empty()) {
    auto content = getContent();
    if (content == nullptr || getBounds(nullptr, false).isEmpty()) return false;
    if (static_cast<int32_t>(content->type()) < 2) return false;
  }
  rasterCache_ = std::make_unique<LayerRasterCache>(params.rasterCacheMaxSize);
  return true;
}

namespace {

int32_t ClampToInt(float value) {
  constexpr float kLimit = 2147483520.0f;
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

bool Layer::drawWithRasterCache(const LayerDrawParams& params, Canvas* canvas, float alpha,
                                BlendMode blendMode, const std::shared_ptr<MaskFilter>& maskFilter) {
  const Rect bounds = getBoundsInternal(Matrix3D(), false);
  const int32_t needed =
      ClampToInt(std::round(canvas->getMatrix().getMaxScale() * std::max(bounds.width(), bounds.height())));
  const int32_t limit = params.rasterCacheMaxSize;
  int32_t size = limit;
  if (limit < needed) {
    size = needed;
  } else if (limit > 32) {
    while (size / 2 >= std::max(needed, 32)) size /= 2;
  }
  LayerRasterCache* cache = getRasterCache(params, size, bounds);
  if (cache == nullptr) return false;
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  paint.paint.setAntiAlias(edgeAntialiasing_);
  if (maskFilter != nullptr) paint.paint.setMaskFilter(maskFilter);
  cache->draw(params.context, size, canvas, paint);
  return true;
}

LayerRasterCache* Layer::getRasterCache(const LayerDrawParams& params, int32_t size,
                                        const Rect& localBounds) {
  if (rasterCache_ == nullptr) return nullptr;
  if (rasterCache_->has(params.context, size)) return rasterCache_.get();
  if ((params.renderFlags & 1) != 0 || params.rasterCacheMaxSize < size) return nullptr;
  const float side = std::max(localBounds.width(), localBounds.height());
  if (std::fabs(side) <= kMinDrawScale) return nullptr;
  Matrix matrix;
  auto image = rasterizeLayer(params, static_cast<float>(size) / side, localBounds, &matrix);
  if (image == nullptr || params.context == nullptr) return nullptr;
  auto textureImage = image->makeTextureImage(params.context);
  if (textureImage == nullptr || textureImage->type() != Image::kTextureProxy) return nullptr;
  rasterCache_->store(params.context, size,
                      static_cast<const TextureProxyImage&>(*textureImage).textureProxy(), matrix,
                      params.dstColorSpace);
  return rasterCache_->has(params.context, size) ? rasterCache_.get() : nullptr;
}

std::shared_ptr<Image> Layer::rasterizeLayer(const LayerDrawParams& params, float scale,
                                             const Rect& localBounds, Matrix* matrix) {
  if (std::fabs(scale) <= kMinDrawScale) return nullptr;
  LayerDrawParams copy = params;
  copy.renderFlags |= 1;
  copy.renderRects = nullptr;
  copy.backgroundDrawer = BackgroundDrawer::Default();
  Rect device = localBounds;
  device.scale(scale, scale);
  if (!filters_.empty()) {
    Rect reach = device;
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
      reach = (*it)->filterBounds(reach, scale, true);
    if (!device.intersect(reach)) return nullptr;
  }
  PictureRecorder recorder;
  Canvas* canvas = recorder.beginRecording();
  canvas->scale(scale, scale);
  drawDirectly(copy, canvas, 1.0f);
  Point offset;
  auto image =
      RasterizePicture(recorder.finishRecordingAsPicture(), &offset, &device, params.dstColorSpace, false);
  if (image == nullptr) return nullptr;
  if (!filters_.empty()) {
    Point moved;
    image = applyFilters(std::move(image), scale, contentRectInImage(scale, offset), &moved);
    if (image == nullptr) return nullptr;
    offset.x += moved.x;
    offset.y += moved.y;
  }
  if (matrix != nullptr) {
    *matrix = Matrix::MakeScale(1 / scale, 1 / scale);
    matrix->preTranslate(offset.x, offset.y);
  }
  return image;
}

}  // namespace vexa
