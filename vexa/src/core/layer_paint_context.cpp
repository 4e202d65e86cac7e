#include "vexa/src/core/layer_paint_context.h"

namespace vexa {

bool LayerPaintContext::LeavesSourceOverTransparent(BlendMode mode) {
  switch (mode) {
    case BlendMode::Src:
    case BlendMode::SrcOver:
    case BlendMode::DstOver:
    case BlendMode::SrcOut:
    case BlendMode::DstATop:
    case BlendMode::Xor:
    case BlendMode::PlusLighter:
    case BlendMode::Screen:
      return true;
    default:
      return false;
  }
}

bool LayerPaintContext::mergePaint(const Paint& paint, Paint* merged) const {
  if (!LeavesSourceOverTransparent(paint.getBlendMode())) {
    return false;
  }
  *merged = paint;
  merged->setAlpha(paint.getAlpha() * layerPaint_.getAlpha());
  merged->setBlendMode(layerPaint_.getBlendMode());
  merged->setColorFilter(ColorFilter::Compose(paint.getColorFilter(), layerPaint_.getColorFilter()));
  return true;
}

void LayerPaintContext::drawFill(const Paint& paint) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawFill(merged);
    drawn_ = true;
  }
}

void LayerPaintContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint, const Stroke* stroke) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawRect(rect, matrix, clip, merged, stroke);
    drawn_ = true;
  }
}

void LayerPaintContext::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                                  const Paint& paint, const Stroke* stroke) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawRRect(rRect, matrix, clip, merged, stroke);
    drawn_ = true;
  }
}

void LayerPaintContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawPath(path, matrix, clip, merged);
    drawn_ = true;
  }
}

void LayerPaintContext::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                                  const Paint& paint, const Stroke* stroke) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawShape(std::move(shape), matrix, clip, merged, stroke);
    drawn_ = true;
  }
}

void LayerPaintContext::drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawMesh(std::move(mesh), matrix, clip, merged);
    drawn_ = true;
  }
}

void LayerPaintContext::drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                                  const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawImage(std::move(image), sampling, matrix, clip, merged);
    drawn_ = true;
  }
}

void LayerPaintContext::drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                                      const SamplingOptions& sampling, const Matrix& matrix,
                                      const ClipStack& clip, const Paint& paint, SrcRectConstraint constraint,
                                      const Rect* extra) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawImageRect(std::move(image), src, dst, sampling, matrix, clip, merged, constraint, extra);
    drawn_ = true;
  }
}

void LayerPaintContext::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                         const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawGlyphRunList(std::move(glyphRunList), matrix, clip, merged, stroke);
    drawn_ = true;
  }
}

void LayerPaintContext::drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                                  const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  Paint merged;
  if (mergePaint(paint, &merged)) {
    target_->drawLayer(std::move(picture), std::move(filter), matrix, clip, merged);
    drawn_ = true;
  }
}

}  // namespace vexa
