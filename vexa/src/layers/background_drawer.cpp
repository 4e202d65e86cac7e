#include "vexa/src/layers/background_drawer.h"

#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

LayerStyleKey MakeLayerStyleKey(const Layer* layer, const LayerStyle* style) {
  return {reinterpret_cast<uint64_t>(layer), reinterpret_cast<uint64_t>(style)};
}

void LayerDrawParams::drawBackgroundStyle(Canvas* canvas, Layer* layer, float alpha, LayerStyle* style,
                                          const LayerStyleSource* source) const {
  BackgroundDrawer* drawer = backgroundDrawer != nullptr ? backgroundDrawer : BackgroundDrawer::Default();
  drawer->drawBackgroundStyle(*this, canvas, layer, alpha, style, source);
}

// --- cache ----------------------------------------------------------------------------------------

void BackgroundCache::setDeviceRegions(const std::vector<Rect>& deviceRegions) {
  double sum = 0;
  Rect unionRect = Rect::MakeEmpty();
  for (const Rect& rect : deviceRegions) {
    sum += static_cast<double>(rect.width()) * static_cast<double>(rect.height());
    unionRect.join(rect);
  }
  if (sum > 0) {
    regionsCoverUnion =
        2 * sum >= static_cast<double>(unionRect.width()) * static_cast<double>(unionRect.height());
  } else {
    regionsCoverUnion = true;
  }
}

void BackgroundCache::storeStyleOutput(Context* context, const Layer* layer, const LayerStyle* style,
                                       std::shared_ptr<Picture> picture, const Matrix& matrix,
                                       const Rect& bounds, std::shared_ptr<ColorSpace> colorSpace) {
  PictureRecorder recorder;
  Canvas* canvas = recorder.beginRecording();
  canvas->concat(matrix);
  canvas->drawPicture(std::move(picture));
  auto devicePicture = recorder.finishRecordingAsPicture();
  const Rect device = RoundedOut(matrix.mapRect(bounds));
  if (device.isEmpty()) return;
  if (context != nullptr) {
    const int maxSize = context->gpu()->limits()->maxTextureDimension2D;
    if (maxSize > 0 &&
        (device.width() > static_cast<float>(maxSize) || device.height() > static_cast<float>(maxSize))) {
      return;
    }
  }
  const double area = static_cast<double>(targetHeight) * static_cast<double>(targetWidth) * 4;
  if (area > 0 && area < static_cast<double>(device.width()) * static_cast<double>(device.height())) return;
  Point offset;
  auto image =
      Layer::RasterizePicture(std::move(devicePicture), &offset, &device, std::move(colorSpace), true);
  if (image == nullptr) return;
  Matrix inverse;
  if (!InvertOrIdentity(matrix, &inverse)) return;
  inverse.preTranslate(offset.x, offset.y);
  auto stable = image->makeStable();
  styleOutputs[MakeLayerStyleKey(layer, style)] = {stable != nullptr ? stable : image, inverse};
}

LayerStyleSource* FindCachedStyleSource(const BackgroundCache* cache, uint64_t layerId) {
  if (cache == nullptr) return nullptr;
  auto found = cache->styleSources.find(layerId);
  return found == cache->styleSources.end() ? nullptr : found->second.get();
}

const LayerStyleSource::Entry* SelectStyleSource(const LayerStyleSource& source, const LayerStyle& style,
                                                 std::shared_ptr<StyleSourceImage>* record) {
  const auto& entry = source.entries[style.excludeChildEffects() ? 1 : 0];
  if (!entry.has_value()) return nullptr;
  if (style.contentSourceType() == 1) {
    *record = entry->contourContent != nullptr ? entry->contourContent : entry->contour;
  } else {
    *record = entry->content;
  }
  return *record != nullptr && (*record)->image != nullptr ? &*entry : nullptr;
}

std::shared_ptr<StyleSourceImage> MakeContourSource(const LayerStyleSource& source,
                                                    const LayerStyleSource::Entry& entry,
                                                    const Point& origin) {
  auto contour = std::make_shared<StyleSourceImage>();
  contour->kind = StyleSourceImage::Contour;
  if (entry.contour != nullptr) {
    contour->image = entry.contour->image;
    contour->offset = {entry.contour->offset.x - origin.x, entry.contour->offset.y - origin.y};
  }
  contour->contourExtra = source.contourExtra;
  return contour;
}

// --- default drawer -------------------------------------------------------------------------------

BackgroundDrawer* BackgroundDrawer::Default() {
  static BackgroundDrawer* drawer = new BackgroundDrawer();
  return drawer;
}

void BackgroundDrawer::drawBackgroundStyle(const LayerDrawParams&, Canvas*, Layer*, float, LayerStyle*,
                                           const LayerStyleSource*) {}

bool BackgroundDrawer::needsBackground(const Layer*) const {
  return false;
}

std::unique_ptr<BackgroundDrawer> BackgroundDrawer::makeChild(Surface*, const LayerDrawParams&, const Rect&,
                                                              const Matrix&, const Matrix&) {
  return nullptr;
}

int32_t BackgroundDrawer::lastChildToDraw(const Layer* parent, Canvas*, float) {
  return static_cast<int32_t>(parent->numChildren()) - 1;
}

LayerStyleSource* BackgroundDrawer::findStyleSource(uint64_t) const {
  return nullptr;
}

bool BackgroundDrawer::shouldKeepStyleSource(const Layer*) const {
  return false;
}

LayerStyleSource* BackgroundDrawer::keepStyleSource(const Layer*, std::unique_ptr<LayerStyleSource>& source) {
  source.reset();
  return nullptr;
}

// --- replay drawer --------------------------------------------------------------------------------

LayerStyleSource* BackgroundReplayDrawer::findStyleSource(uint64_t layerId) const {
  return FindCachedStyleSource(cache_, layerId);
}

void BackgroundReplayDrawer::drawBackgroundStyle(const LayerDrawParams& params, Canvas* canvas, Layer* layer,
                                                 float alpha, LayerStyle* style,
                                                 const LayerStyleSource* source) {
  if (source == nullptr || !(std::fabs(source->contentScale) > kMinDrawScale)) return;
  std::shared_ptr<StyleSourceImage> record;
  const auto* entry = SelectStyleSource(*source, *style, &record);
  if (entry == nullptr) return;
  const Point off = record->offset;
  const float cs = source->contentScale;
  const int width = record->image->width();
  const int height = record->image->height();

  std::shared_ptr<Image> background;
  Point backgroundOffset;
  if (cache_ != nullptr) {
    const auto key = MakeLayerStyleKey(layer, style);
    auto found = cache_->snapshots.find(key);
    if (found == cache_->snapshots.end()) return;
    uint64_t& count = consumed_[key];
    if (count >= found->second.size()) return;
    const BackgroundSnapshot& snapshot = found->second[count++];
    background = snapshot.image;
    backgroundOffset = snapshot.offset;
  } else {
    const Rect contentRect = Rect::MakeLTRB(off.x / cs, off.y / cs, (off.x + static_cast<float>(width)) / cs,
                                            (off.y + static_cast<float>(height)) / cs);
    background = layer->getBackgroundImage(params, cs, contentRect, &backgroundOffset);
    if (background == nullptr) return;
  }

  const int saveCount = canvas->save();
  Matrix toSource = Matrix::MakeScale(1 / cs, 1 / cs);
  toSource.preTranslate(off.x, off.y);
  canvas->concat(toSource);
  StyleDrawSource drawSource;
  drawSource.content = record;
  drawSource.contentScale = cs;
  drawSource.extraSources.push_back(std::make_shared<StyleSourceImage>(
      StyleSourceImage::Content, background, Point{backgroundOffset.x - off.x, backgroundOffset.y - off.y}));
  if ((style->extraSourceFlags() & LayerStyle::kContourSource) != 0) {
    drawSource.extraSources.push_back(MakeContourSource(*source, *entry, off));
  }
  if (cache_ == nullptr || !cacheStyleOutputs_) {
    style->draw(canvas, drawSource, alpha, style->blendMode());
  } else {
    drawThroughOutputCache(params, canvas, layer, alpha, style, drawSource, width, height);
  }
  canvas->restoreToCount(saveCount);
}

void BackgroundReplayDrawer::drawThroughOutputCache(const LayerDrawParams& params, Canvas* canvas,
                                                    Layer* layer, float alpha, LayerStyle* style,
                                                    const StyleDrawSource& drawSource, int width,
                                                    int height) {
  const auto key = MakeLayerStyleKey(layer, style);
  const Matrix matrix = canvas->getMatrix();
  if (cache_->styleOutputs.find(key) == cache_->styleOutputs.end()) {
    auto snapshots = cache_->snapshots.find(key);
    if (snapshots == cache_->snapshots.end() || snapshots->second.size() < 2) {
      auto clip = cache_->styleClipRects.find(key);
      PictureRecorder recorder;
      Canvas* recording = recorder.beginRecording();
      if (clip != cache_->styleClipRects.end()) recording->clipRect(clip->second);
      style->draw(recording, drawSource, alpha, style->blendMode());
      if (auto picture = recorder.finishRecordingAsPicture()) {
        Rect bounds = Rect::MakeWH(static_cast<float>(width), static_cast<float>(height));
        const bool meets = clip == cache_->styleClipRects.end() || bounds.intersect(clip->second);
        if (meets && !bounds.isEmpty()) {
          cache_->storeStyleOutput(params.context, layer, style, std::move(picture), matrix, bounds,
                                   params.dstColorSpace);
        }
      }
    }
    if (cache_->styleOutputs.find(key) == cache_->styleOutputs.end())
      cache_->styleOutputs[key] = StyleOutput();
  }
  const StyleOutput& output = cache_->styleOutputs[key];
  if (output.image == nullptr) {
    style->draw(canvas, drawSource, alpha, style->blendMode());
    return;
  }
  const SamplingOptions sampling = {FilterMode::Linear, MipmapMode::Linear};
  const int saveCount = canvas->save();
  if (style->replacesUnderContent()) {
    // The direct draw replaces the coverage of the content inside the output's area: clear it
    // there, then add the output, which holds the style's pixels already weighted by coverage.
    Matrix inverse;
    if (!InvertOrIdentity(output.matrix, &inverse)) {
      canvas->restoreToCount(saveCount);
      return;
    }
    canvas->concat(output.matrix);
    canvas->clipRect(
        Rect::MakeWH(static_cast<float>(output.image->width()), static_cast<float>(output.image->height())));
    canvas->concat(inverse);
    CanvasPaint clear;
    clear.paint.setBlendMode(BlendMode::DstOut);
    canvas->drawImage(drawSource.content->image, 0, 0, sampling, &clear);
    canvas->concat(output.matrix);
    CanvasPaint add;
    add.paint.setBlendMode(BlendMode::Plus);
    canvas->drawImage(output.image, 0, 0, sampling, &add);
  } else {
    canvas->concat(output.matrix);
    canvas->drawImage(output.image, sampling);
  }
  canvas->restoreToCount(saveCount);
}

}  // namespace vexa
