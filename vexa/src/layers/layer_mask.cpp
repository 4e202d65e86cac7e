#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/contour_recording_context.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/layers/background_drawer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/picture_contour.h"

namespace vexa {

namespace {

LayerMask EmptyMask(bool inverted) {
  LayerMask mask;
  if (inverted) mask.path.toggleInverseFillType();
  return mask;
}

}  // namespace

LayerMask Layer::buildMask(const LayerDrawParams& params, float scale, const std::optional<Rect>& clip) {
  const int type = maskType_ <= 5 ? maskType_ : 0;
  const bool contour = type == 1 || type == 4;
  const bool inverted = type == 3 || type == 4 || type == 5;
  Matrix3D relative;
  Matrix3D ownInverse;
  if (getGlobalMatrix3D().invert(&ownInverse)) relative.setConcat(ownInverse, mask_->getGlobalMatrix3D());
  auto picture = recordMask(params, contour, scale, relative);
  if (picture == nullptr) return EmptyMask(inverted);
  if (type == 0 || type == 1) {
    Path path;
    if (ExtractPictureContour(picture, &path)) {
      path.transform(Matrix::MakeScale(1 / scale, 1 / scale));
      LayerMask mask;
      mask.path = std::move(path);
      return mask;
    }
  }
  Rect bounds = picture->getBounds();
  if (clip.has_value()) {
    Rect scaledClip = *clip;
    scaledClip.scale(scale, scale);
    if (!bounds.intersect(scaledClip)) return EmptyMask(inverted);
  }
  bounds.roundOut();
  Point offset;
  auto image = RasterizePicture(std::move(picture), &offset, &bounds, params.dstColorSpace, true);
  if (image == nullptr) return EmptyMask(inverted);
  if (type == 2 || type == 5) {
    image = image->makeWithFilter(ImageFilter::ColorFilter(ColorFilter::Luma()));
    if (image == nullptr) return EmptyMask(inverted);
  }
  auto shader = ImageShader::Make(std::move(image), TileMode::Decal, TileMode::Decal,
                                  {FilterMode::Linear, MipmapMode::Linear});
  Matrix local = Matrix::MakeScale(1 / scale, 1 / scale);
  local.preTranslate(offset.x, offset.y);
  LayerMask mask;
  mask.maskFilter = MaskFilter::MakeShader(shader->makeWithMatrix(local), inverted);
  return mask;
}

std::shared_ptr<Picture> Layer::recordMask(const LayerDrawParams& params, bool contour, float scale,
                                           const Matrix3D& relativeMatrix) {
  LayerDrawParams copy = params;
  if (contour) copy.excludeEffects = true;
  copy.backgroundDrawer = BackgroundDrawer::Default();
  ContourRecordingContext contourRecorder;
  PictureRecorder recorder;
  Canvas* canvas = nullptr;
  if (contour) {
    canvas = contourRecorder.beginRecording();
    copy.recordingContext = &contourRecorder;
  } else {
    canvas = recorder.beginRecording();
  }
  canvas->scale(scale, scale);
  canvas->concat(relativeMatrix.asMatrix());
  if (contour) {
    mask_->drawContour(copy, canvas, false);
    return contourRecorder.finishRecordingAsPicture();
  }
  mask_->drawLayer(copy, canvas, mask_->alpha_, BlendMode::SrcOver);
  return recorder.finishRecordingAsPicture();
}

bool Layer::DrawContourForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float,
                               BlendMode) {
  return layer->drawContour(params, canvas, false);
}

bool Layer::drawContour(const LayerDrawParams& params, Canvas* canvas, bool skipOwnMask) {
  if (params.recordingContext != nullptr) {
    const Rect device = canvas->getMatrix().mapRect(getBoundsInternal(Matrix3D(), false));
    if (params.recordingContext->isCovered(device)) return true;
  }
  bool exact = true;
  std::shared_ptr<MaskFilter> maskFilter;
  const int saveCount = canvas->save();
  if (!skipOwnMask) {
    if (!params.excludeEffects && (!filters_.empty() || !layerStyles_.empty())) exact = false;
    if (hasActiveMask()) {
      LayerMask mask = buildMask(params, canvas->getMatrix().getMaxScale(), GetLocalClipBounds(canvas));
      if (mask.maskFilter != nullptr) {
        maskFilter = std::move(mask.maskFilter);
      } else if (!mask.path.isEmpty()) {
        canvas->clipPath(mask.path, mask_->edgeAntialiasing_);
      } else if (!mask.path.isInverseFillType()) {
        canvas->restoreToCount(saveCount);
        return exact;
      }
    }
  }
  if (maskFilter != nullptr) {
    const float f = canvas->getMatrix().getMaxScale();
    Point offset;
    bool imageExact = true;
    auto image = makeContourImage(params, f, &offset, &imageExact);
    if (!imageExact) exact = false;
    if (image != nullptr) {
      Matrix imageMatrix = Matrix::MakeScale(1 / f, 1 / f);
      imageMatrix.preTranslate(offset.x, offset.y);
      Matrix inverse;
      if (InvertOrIdentity(imageMatrix, &inverse)) {
        canvas->concat(imageMatrix);
        CanvasPaint paint;
        paint.paint.setMaskFilter(maskFilter->makeWithMatrix(inverse));
        canvas->drawImage(std::move(image), {FilterMode::Linear, MipmapMode::Linear}, &paint);
      }
    }
    canvas->restoreToCount(saveCount);
    return exact;
  }
  if (auto content = getContent()) {
    if (!content->contourEqualsContent(false)) exact = false;
    content->drawContour(canvas, edgeAntialiasing_, false);
  }
  for (const auto& child : children_) {
    if (child->maskOwner_ != nullptr || !child->visible_ || !(child->alpha_ > 0)) continue;
    if (!drawChild(params, canvas, child.get(), 1.0f, DrawContourForward)) exact = false;
  }
  canvas->restoreToCount(saveCount);
  return exact;
}

}  // namespace vexa
