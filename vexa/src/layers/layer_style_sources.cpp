#include <algorithm>
#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/gpu/contour_recording_context.h"
#include "vexa/src/gpu/contour_shape_probe.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/layers/background_drawer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

int32_t ClampedSide(float value) {
  constexpr float kLimit = 2147483520.0f;
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::ceil(value), -kLimit, kLimit));
}

}  // namespace

std::shared_ptr<Image> Layer::RasterizePicture(std::shared_ptr<Picture> picture, Point* offset,
                                               const Rect* rect, std::shared_ptr<ColorSpace> colorSpace,
                                               bool roundOut) {
  if (picture == nullptr) return nullptr;
  Rect bounds = rect != nullptr ? *rect : picture->getBounds();
  if (roundOut) bounds.roundOut();
  const int32_t width = ClampedSide(bounds.width());
  const int32_t height = ClampedSide(bounds.height());
  const Matrix matrix = Matrix::MakeTrans(-bounds.left, -bounds.top);
  auto image = PictureImage::Make(std::move(picture), width, height, &matrix, std::move(colorSpace));
  if (image != nullptr && offset != nullptr) *offset = {bounds.left, bounds.top};
  return image;
}

std::unique_ptr<LayerStyleSource> Layer::prepareStyleSources(const LayerDrawParams& params,
                                                             const Matrix& matrix) {
  if (layerStyles_.empty() || params.excludeEffects) return nullptr;
  const float contentScale = matrix.getMaxScale();
  if (!(std::fabs(contentScale) > kMinDrawScale)) return nullptr;
  bool contentWanted[2] = {false, false};
  bool contourContentWanted[2] = {false, false};
  bool contourWanted[2] = {false, false};
  bool anyContour = false;
  bool anyContourContent = false;
  for (const auto& style : layerStyles_) {
    const int index = style->excludeChildEffects() ? 1 : 0;
    if (style->contentSourceType() == 1) {
      contourContentWanted[index] = true;
      anyContourContent = true;
    } else {
      contentWanted[index] = true;
    }
    if ((style->extraSourceFlags() & LayerStyle::kContourSource) != 0) {
      contourWanted[index] = true;
      anyContour = true;
    }
  }
  auto source = std::make_unique<LayerStyleSource>();
  source->contentScale = contentScale;
  LayerDrawParams copy = params;
  copy.backgroundDrawer = BackgroundDrawer::Default();
  std::shared_ptr<StyleSourceImage> sharedContourContent;
  if (anyContourContent) sharedContourContent = makeContourContent(copy, contentScale);
  bool kept = false;
  for (int index = 0; index < 2; ++index) {
    if (!contentWanted[index] && !contourContentWanted[index] && !contourWanted[index]) continue;
    copy.excludeEffects = index == 1;
    LayerStyleSource::Entry entry;
    bool failed = false;
    bool needContent = contentWanted[index];
    if (contourWanted[index]) {
      Point offset;
      bool exact = false;
      auto image = makeContourImage(copy, contentScale, &offset, &exact);
      if (image != nullptr) {
        entry.contour = std::make_shared<StyleSourceImage>(StyleSourceImage::Contour, image, offset);
        if (exact) {
          entry.content = std::make_shared<StyleSourceImage>(StyleSourceImage::Content, image, offset);
          needContent = false;
        }
      } else {
        failed = true;
      }
    }
    if (needContent && !failed) {
      PictureRecorder recorder;
      Canvas* canvas = recorder.beginRecording();
      canvas->scale(contentScale, contentScale);
      auto content = getContent();
      bool aboveRemains = false;
      if (content != nullptr) aboveRemains = content->drawDefault(canvas, 1.0f, edgeAntialiasing_);
      drawChildren(copy, canvas, 1.0f, nullptr);
      if (aboveRemains) content->drawForeground(canvas, 1.0f, edgeAntialiasing_);
      Point offset;
      auto image =
          RasterizePicture(recorder.finishRecordingAsPicture(), &offset, nullptr, params.dstColorSpace, true);
      if (image != nullptr) {
        entry.content =
            std::make_shared<StyleSourceImage>(StyleSourceImage::Content, std::move(image), offset);
      } else {
        failed = true;
      }
    }
    if (contourContentWanted[index]) {
      if (sharedContourContent != nullptr) {
        entry.contourContent = sharedContourContent;
        failed = false;
      } else if (entry.contour == nullptr) {
        Point offset;
        auto image = makeContourImage(copy, contentScale, &offset, nullptr);
        if (image != nullptr) {
          entry.contour =
              std::make_shared<StyleSourceImage>(StyleSourceImage::Contour, std::move(image), offset);
          failed = false;
        }
      }
    }
    if (!failed) {
      source->entries[index] = std::move(entry);
      kept = true;
    } else if (!anyContourContent) {
      return nullptr;
    }
  }
  if (!kept) return nullptr;
  if (anyContour) source->contourExtra = getContour();
  return source;
}

std::shared_ptr<Image> Layer::makeContourImage(const LayerDrawParams& params, float scale, Point* offset,
                                               bool* exact) {
  if (!(std::fabs(scale) > kMinDrawScale)) return nullptr;
  ContourRecordingContext recorder;
  Canvas* canvas = recorder.beginRecording();
  canvas->scale(scale, scale);
  LayerDrawParams copy = params;
  copy.recordingContext = &recorder;
  copy.backgroundDrawer = BackgroundDrawer::Default();
  const bool isExact = drawContour(copy, canvas, true);
  auto image =
      RasterizePicture(recorder.finishRecordingAsPicture(), offset, nullptr, params.dstColorSpace, true);
  if (exact != nullptr) *exact = isExact;
  return image;
}

std::shared_ptr<StyleSourceImage> Layer::makeContourContent(const LayerDrawParams& params, float scale) {
  if (!(std::fabs(scale) > kMinDrawScale)) return nullptr;
  ContourRecordingContext recorder;
  Canvas* canvas = recorder.beginRecording();
  canvas->scale(scale, scale);
  if (auto content = getContent()) content->drawContour(canvas, edgeAntialiasing_, true);
  auto contour = MakeLayerContour(recorder.finishRecordingAsPicture(), scale, params.dstColorSpace);
  if (contour == nullptr) return nullptr;
  auto record =
      std::make_shared<StyleSourceImage>(StyleSourceImage::ContourContent, contour->image, contour->offset);
  record->shape = contour->shape;
  return record;
}

void Layer::drawStyle(Canvas* canvas, float alpha, LayerStyle* style, const LayerStyleSource& sources) {
  std::shared_ptr<StyleSourceImage> record;
  const auto* entry = SelectStyleSource(sources, *style, &record);
  if (entry == nullptr) return;
  const int saveCount = canvas->save();
  Matrix toSource = Matrix::MakeScale(1 / sources.contentScale, 1 / sources.contentScale);
  toSource.preTranslate(record->offset.x, record->offset.y);
  canvas->concat(toSource);
  StyleDrawSource drawSource;
  drawSource.content = record;
  drawSource.contentScale = sources.contentScale;
  if ((style->extraSourceFlags() & LayerStyle::kContourSource) != 0) {
    drawSource.extraSources.push_back(MakeContourSource(sources, *entry, record->offset));
  }
  style->draw(canvas, drawSource, alpha, style->blendMode());
  canvas->restoreToCount(saveCount);
}

float Layer::drawLayersBelow(const LayerDrawParams& params, Canvas* canvas) {
  if (parent_ == nullptr) return alpha_;
  const float alpha = parent_->drawLayersBelow(params, canvas);
  auto sources = parent_->prepareStyleSources(params, canvas->getMatrix());
  parent_->drawContents(params, canvas, alpha, sources.get(), this);
  canvas->concat(getMatrixWithScrollRect().asMatrix());
  if (scrollRect_ != nullptr) canvas->clipRect(*scrollRect_, edgeAntialiasing_);
  return alpha * alpha_;
}

std::shared_ptr<Image> Layer::getBackgroundImage(const LayerDrawParams& params, float scale,
                                                 const Rect& contentRect, Point* offset) {
  if (!(std::fabs(scale) > kMinDrawScale)) return nullptr;
  Rect device = contentRect;
  device.scale(scale, scale);
  device.roundOut();
  if (device.isEmpty()) return nullptr;
  const Matrix global = getGlobalMatrix3D().asMatrix();
  Matrix inverse;
  if (!InvertOrIdentity(global, &inverse)) return nullptr;
  PictureRecorder recorder;
  Canvas* canvas = recorder.beginRecording();
  canvas->scale(scale, scale);
  canvas->concat(inverse);
  LayerDrawParams copy = params;
  copy.backgroundDrawer = BackgroundDrawer::Default();
  copy.excludeEffects = false;
  const float alpha = drawLayersBelow(copy, canvas);
  if (auto sources = prepareStyleSources(copy, canvas->getMatrix())) {
    for (const auto& style : layerStyles_) {
      if (style->position() != LayerStylePosition::Below) continue;
      if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) != 0) {
        copy.drawBackgroundStyle(canvas, this, alpha, style.get(), sources.get());
      } else {
        drawStyle(canvas, alpha, style.get(), *sources);
      }
    }
  }
  return RasterizePicture(recorder.finishRecordingAsPicture(), offset, &device, params.dstColorSpace, true);
}

}  // namespace vexa
