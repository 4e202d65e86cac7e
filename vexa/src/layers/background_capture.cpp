#include "vexa/src/layers/background_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

namespace {

const SamplingOptions kLinearMipmaps = {FilterMode::Linear, MipmapMode::Linear};

int32_t SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int MaxTextureSize(Context* context) {
  return context->gpu()->limits()->maxTextureDimension2D;
}

}  // namespace

// --- targets --------------------------------------------------------------------------------------

float SurfaceBackgroundTarget::BlurOutsetLimit() {
  static const float limit = [] {
    auto blur = ImageFilter::Blur(10, 10, TileMode::Decal);
    if (blur == nullptr) return 0.0f;
    return blur->filterBounds(Rect::MakeEmpty()).right;
  }();
  return limit;
}

std::shared_ptr<SurfaceBackgroundTarget> SurfaceBackgroundTarget::Make(
    Context* context, const Rect& deviceRect, float maxOutset, float minOutset, const Matrix& matrix,
    std::shared_ptr<ColorSpace> colorSpace) {
  if (context == nullptr) return nullptr;
  const int maxSize = MaxTextureSize(context);
  if (maxSize < 3) return nullptr;
  Rect r = deviceRect;
  r.outset(maxOutset, maxOutset);
  r.roundOut();
  if (r.isEmpty()) return nullptr;
  const float limit = BlurOutsetLimit();
  const float s1 = minOutset > limit ? limit / minOutset : 1.0f;
  const float side = maxSize < 2048 ? static_cast<float>(maxSize - 2) : 2046.0f;
  const float k = std::min({s1, side / r.width(), side / r.height()});
  Rect r2 = r;
  r2.scale(k, k);
  r2.roundOut();
  Matrix m = Matrix::MakeTrans(-r2.left, -r2.top);
  m.preScale(k, k);
  m.preConcat(matrix);
  Matrix inverse;
  if (!InvertOrIdentity(m, &inverse)) return nullptr;
  const int width = static_cast<int>(r2.width());
  const int height = static_cast<int>(r2.height());
  if (width <= 0 || height <= 0) return nullptr;
  auto surface = Surface::MakeFrom(context, width, height, false, 1, false, 0, colorSpace);
  if (surface == nullptr) return nullptr;
  auto target = std::make_shared<SurfaceBackgroundTarget>();
  target->matrix = inverse;
  target->canvasMatrix = inverse;
  target->bounds = inverse.mapRect(Rect::MakeWH(static_cast<float>(width), static_cast<float>(height)));
  target->scale = k;
  target->colorSpace = std::move(colorSpace);
  target->drawSurface_ = surface.get();
  target->surface_ = std::move(surface);
  Canvas* canvas = target->drawSurface_->getCanvas();
  canvas->clear(Color::Transparent());
  canvas->setMatrix(m);
  return target;
}

std::shared_ptr<SurfaceBackgroundTarget> BackgroundTarget::makeChild(Surface* surface, const Rect& rect,
                                                                     const Matrix& drawMatrix,
                                                                     const Matrix& offscreenMatrix) {
  if (rect.isEmpty()) return nullptr;
  const Rect q = RoundedOut(rect);
  Matrix drawInverse;
  if (!InvertOrIdentity(drawMatrix, &drawInverse)) return nullptr;
  const Rect a = RoundedOut(drawInverse.mapRect(q));
  const Rect b = RoundedOut(offscreenMatrix.mapRect(a));
  if (b.isEmpty()) return nullptr;
  Matrix ownInverse;
  if (!InvertOrIdentity(matrix, &ownInverse)) return nullptr;
  const Rect c = RoundedOut(ownInverse.mapRect(q));
  auto child = std::make_shared<SurfaceBackgroundTarget>();
  child->matrix = matrix;
  child->matrix.preTranslate(c.left, c.top);
  child->bounds = q;
  child->scale = scale;
  child->colorSpace = colorSpace;
  child->parent = this;
  child->offset = {c.left, c.top};
  child->drawSurface_ = surface;
  if (static_cast<int32_t>(b.width()) <= 0 || static_cast<int32_t>(b.height()) <= 0) return nullptr;
  Matrix offscreenInverse;
  if (!InvertOrIdentity(offscreenMatrix, &offscreenInverse)) return nullptr;
  child->canvasMatrix = drawMatrix;
  child->canvasMatrix.preConcat(offscreenInverse);
  return child;
}

Canvas* SurfaceBackgroundTarget::getCanvas() {
  return drawSurface_ != nullptr ? drawSurface_->getCanvas() : nullptr;
}

std::shared_ptr<Image> SurfaceBackgroundTarget::makeSnapshot() {
  return drawSurface_ != nullptr ? drawSurface_->makeImageSnapshot() : nullptr;
}

std::shared_ptr<Image> BackgroundTarget::backgroundImage() {
  auto own = makeSnapshot();
  if (parent == nullptr) return own;
  Matrix inverse;
  if (!InvertOrIdentity(parent->matrix, &inverse)) return nullptr;
  const float s = inverse.getMaxScale();
  const int32_t w = SaturateToInt(std::ceil(static_cast<double>(bounds.width()) * s));
  const int32_t h = SaturateToInt(std::ceil(static_cast<double>(bounds.height()) * s));
  if (w < 1 || h < 1) return nullptr;
  Matrix m2 = inverse;
  m2.preConcat(canvasMatrix);
  m2.postTranslate(-offset.x, -offset.y);
  std::shared_ptr<Image> cut;
  Point cutPosition;
  if (auto parentImage = parent->backgroundImage()) {
    Rect area = Rect::MakeXYWH(offset.x, offset.y, static_cast<float>(w), static_cast<float>(h));
    if (area.intersect(Rect::MakeWH(static_cast<float>(parentImage->width()),
                                    static_cast<float>(parentImage->height())))) {
      cut = parentImage->makeSubset(area);
      cutPosition = {area.left - offset.x, area.top - offset.y};
    }
  }
  if (cut == nullptr && own == nullptr) return nullptr;
  PictureRecorder recorder;
  Canvas* canvas = recorder.beginRecording();
  if (cut != nullptr) canvas->drawImage(cut, cutPosition.x, cutPosition.y, kLinearMipmaps);
  if (own != nullptr) {
    canvas->concat(m2);
    canvas->drawImage(own, kLinearMipmaps);
  }
  auto picture = recorder.finishRecordingAsPicture();
  if (picture == nullptr) return nullptr;
  return PictureImage::Make(std::move(picture), w, h, nullptr, nullptr);
}

// --- capture drawer -------------------------------------------------------------------------------

bool BackgroundCaptureDrawer::needsBackground(const Layer* layer) const {
  return layer != nullptr && layer->hasDescendantBackgroundStyle();
}

int32_t BackgroundCaptureDrawer::lastChildToDraw(const Layer* parent, Canvas*, float) {
  const auto& children = parent->children();
  if (fullSubtreeDepth_ > 0) return static_cast<int32_t>(children.size()) - 1;
  for (int32_t index = static_cast<int32_t>(children.size()) - 1; index >= 0; --index) {
    if (children[static_cast<size_t>(index)]->hasBackgroundStyle()) return index;
  }
  return -1;
}

LayerStyleSource* BackgroundCaptureDrawer::findStyleSource(uint64_t layerId) const {
  return FindCachedStyleSource(cache_, layerId);
}

bool BackgroundCaptureDrawer::shouldKeepStyleSource(const Layer*) const {
  if (cache_ == nullptr) return false;
  return target_ == nullptr || target_->scale == 1.0f;
}

namespace {

std::shared_ptr<StyleSourceImage> StableCopy(const std::shared_ptr<StyleSourceImage>& record,
                                             bool keepExtra) {
  if (record == nullptr || record->image == nullptr) return record;
  auto copy = std::make_shared<StyleSourceImage>(*record);
  if (auto stable = record->image->makeStable()) copy->image = std::move(stable);
  if (!keepExtra) copy->contourExtra = nullptr;
  return copy;
}

}  // namespace

LayerStyleSource* BackgroundCaptureDrawer::keepStyleSource(const Layer* layer,
                                                           std::unique_ptr<LayerStyleSource>& source) {
  if (source == nullptr) return nullptr;
  std::shared_ptr<StyleSourceImage> firstContourContent;
  std::shared_ptr<StyleSourceImage> firstContourContentCopy;
  for (auto& entry : source->entries) {
    if (!entry.has_value()) continue;
    entry->content = StableCopy(entry->content, false);
    entry->contour = StableCopy(entry->contour, false);
    if (entry->contourContent != nullptr && entry->contourContent == firstContourContent) {
      entry->contourContent = firstContourContentCopy;
    } else {
      firstContourContent = entry->contourContent;
      entry->contourContent = StableCopy(entry->contourContent, true);
      firstContourContentCopy = entry->contourContent;
    }
  }
  const auto id = reinterpret_cast<uint64_t>(layer);
  auto found = cache_->styleSources.find(id);
  if (found != cache_->styleSources.end()) {
    source.reset();
    return found->second.get();
  }
  LayerStyleSource* kept = source.get();
  cache_->styleSources[id] = std::move(source);
  return kept;
}

std::unique_ptr<BackgroundDrawer> BackgroundCaptureDrawer::makeChild(Surface* surface,
                                                                     const LayerDrawParams& params,
                                                                     const Rect& localBounds,
                                                                     const Matrix& layerMatrix,
                                                                     const Matrix& offscreenMatrix) {
  if (target_ == nullptr) return nullptr;
  Matrix m = target_->canvasMatrix;
  m.preConcat(layerMatrix);
  const Rect r = RoundedOut(m.mapRect(localBounds));
  auto childTarget = target_->makeChild(surface, r, m, offscreenMatrix);
  if (childTarget == nullptr) return nullptr;
  auto child = std::make_unique<BackgroundCaptureDrawer>(cache_, childTarget);
  if (params.renderRects != nullptr) {
    for (const Rect& rect : *params.renderRects) {
      Rect clipped = rect;
      if (clipped.intersect(childTarget->bounds)) child->captureRegions_.push_back(clipped);
    }
  }
  if (child->captureRegions_.empty()) child->captureRegions_.push_back(childTarget->bounds);
  if (fullSubtreeDepth_ > 0) child->beginFullSubtree();
  return child;
}

namespace {

// The part of the background under `localContent`, as a texture, and where it starts in the
// background's pixels.
std::shared_ptr<Image> CropBackground(Context* context, const std::shared_ptr<Image>& background,
                                      const Matrix& backgroundToLocal, const Rect& localContent,
                                      const std::shared_ptr<ColorSpace>& colorSpace, Point* cropOffset) {
  Matrix localToBackground;
  if (!InvertOrIdentity(backgroundToLocal, &localToBackground)) return nullptr;
  Rect area = localToBackground.mapRect(localContent);
  if (!area.intersect(
          Rect::MakeWH(static_cast<float>(background->width()), static_cast<float>(background->height())))) {
    return nullptr;
  }
  area.roundOut();
  const int32_t width = SaturateToInt(std::ceil(area.right - area.left));
  const int32_t height = SaturateToInt(std::ceil(area.bottom - area.top));
  if (width < 1 || height < 1 || context == nullptr) return nullptr;
  auto surface = Surface::MakeFrom(context, width, height, false, 1, false, 0, colorSpace);
  if (surface == nullptr) return nullptr;
  Canvas* canvas = surface->getCanvas();
  canvas->translate(-area.left, -area.top);
  canvas->drawImage(background, kLinearMipmaps);
  *cropOffset = {area.left, area.top};
  return surface->makeImageSnapshot();
}

}  // namespace

void BackgroundCaptureDrawer::drawBackgroundStyle(const LayerDrawParams& params, Canvas* canvas, Layer* layer,
                                                  float, LayerStyle* style, const LayerStyleSource* source) {
  if (cache_ == nullptr || canvas == nullptr || source == nullptr || target_ == nullptr) return;
  std::shared_ptr<StyleSourceImage> record;
  if (SelectStyleSource(*source, *style, &record) == nullptr) return;
  const Point off = record->offset;
  const float cs = source->contentScale;
  const float ts = target_->scale;
  Matrix m = target_->canvasMatrix;
  m.preConcat(hasMatrixOverride ? matrixOverride : canvas->getMatrix());
  const float rel = (ts == 1.0f || std::fabs(ts) <= kMinDrawScale) ? cs : cs / ts;
  if (std::fabs(rel) <= kMinDrawScale) return;
  const Rect localContent =
      Rect::MakeLTRB(off.x / cs, off.y / cs, (off.x + static_cast<float>(record->image->width())) / cs,
                     (off.y + static_cast<float>(record->image->height())) / cs);
  Rect u = localContent;
  u.scale(rel, rel);
  u.roundOut();
  Matrix inverse;
  if (!InvertOrIdentity(m, &inverse)) return;
  const auto key = MakeLayerStyleKey(layer, style);
  if (cache_->multiRegion && cache_->regionsCoverUnion && ts == 1.0f && !cache_->regions.empty()) {
    Rect unionRect = Rect::MakeEmpty();
    for (const Rect& region : cache_->regions) unionRect.join(region);
    const Rect l = inverse.mapRect(unionRect);
    const float left = l.left * rel - off.x;
    const float top = l.top * rel - off.y;
    cache_->styleClipRects[key] = Rect::MakeLTRB(left, top, left + rel * l.width(), top + rel * l.height());
  }
  auto background = target_->backgroundImage();
  if (background == nullptr) return;
  Matrix mc = inverse;
  mc.preConcat(target_->matrix);
  Point cropOffset;
  auto crop = CropBackground(params.context, background, mc, localContent, params.dstColorSpace, &cropOffset);
  PictureRecorder recorder;
  Canvas* recording = recorder.beginRecording();
  recording->scale(rel, rel);
  recording->concat(inverse);
  recording->concat(target_->matrix);
  if (crop != nullptr) {
    recording->translate(cropOffset.x, cropOffset.y);
    recording->drawImage(crop, kLinearMipmaps);
  } else {
    recording->drawImage(background, kLinearMipmaps);
  }
  auto picture = recorder.finishRecordingAsPicture();
  if (picture == nullptr) return;
  Point offset;
  auto image = Layer::RasterizePicture(std::move(picture), &offset, &u, params.dstColorSpace, false);
  if (image == nullptr) return;
  cache_->snapshots[key].push_back({std::move(image), offset});
}

// --- the pass -------------------------------------------------------------------------------------

std::shared_ptr<BackgroundTarget> Layer::makeBackgroundTarget(Context* context, const Rect& deviceRect,
                                                              const Matrix& matrix, bool fullBounds,
                                                              std::shared_ptr<ColorSpace> colorSpace) {
  if (fullBounds)
    return SurfaceBackgroundTarget::Make(context, deviceRect, 0, 0, matrix, std::move(colorSpace));
  if (!(maxBackgroundOutset_ > 0)) return nullptr;
  const float s = matrix.getMaxScale();
  return SurfaceBackgroundTarget::Make(context, deviceRect, maxBackgroundOutset_ * s,
                                       minBackgroundOutset_ * s, matrix, std::move(colorSpace));
}

void Layer::captureBackgrounds(const LayerDrawParams& params, std::shared_ptr<BackgroundTarget> target,
                               BackgroundCache* cache, const std::vector<Rect>& regions) {
  if (regions.empty() || target == nullptr) return;
  Canvas* canvas = target->getCanvas();
  if (canvas == nullptr) return;
  const int saveCount = canvas->save();
  BackgroundCaptureDrawer drawer(cache, target);
  LayerDrawParams copy = params;
  copy.renderRects = &regions;
  copy.backgroundDrawer = &drawer;
  drawLayer(copy, canvas, 1.0f, BlendMode::SrcOver);
  canvas->restoreToCount(saveCount);
}

}  // namespace vexa
