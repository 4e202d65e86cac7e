#include "vexa/src/core/measure_context.h"

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

void MeasureContext::add(const Rect& local, const Matrix& matrix, const ClipStack& clip, bool unbounded) {
  switch (clip.state()) {
    case ClipState::Empty:
      return;
    case ClipState::WideOpen:
      bounds_.join(matrix.mapRect(local));
      return;
    default:
      break;
  }
  if (unbounded) {
    bounds_.join(clip.bounds());
    return;
  }
  Rect device = matrix.mapRect(local);
  if (device.intersect(clip.bounds())) {
    bounds_.join(device);
  }
}

void MeasureContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint&,
                              const Stroke* stroke) {
  Rect local = rect;
  if (stroke != nullptr) {
    stroke->applyToBounds(&local, &matrix, false);
  }
  add(local, matrix, clip, false);
}

void MeasureContext::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                               const Paint& paint, const Stroke* stroke) {
  drawRect(rRect.rect, matrix, clip, paint, stroke);
}

void MeasureContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint&) {
  add(path.getBounds(), matrix, clip, path.isInverseFillType());
}

void MeasureContext::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                               const Paint&, const Stroke* stroke) {
  if (shape == nullptr) {
    return;
  }
  Rect local = shape->getBounds();
  if (stroke != nullptr) {
    stroke->applyToBounds(&local, &matrix, true);
  }
  add(local, matrix, clip, shape->isInverseFillType());
}

void MeasureContext::drawImage(std::shared_ptr<Image> image, const SamplingOptions&, const Matrix& matrix,
                               const ClipStack& clip, const Paint&) {
  if (image != nullptr) {
    add(image->bounds(), matrix, clip, false);
  }
}

void MeasureContext::drawImageRect(std::shared_ptr<Image>, const Rect&, const Rect& dst,
                                   const SamplingOptions&, const Matrix& matrix, const ClipStack& clip,
                                   const Paint&, SrcRectConstraint, const Rect*) {
  add(dst, matrix, clip, false);
}

void MeasureContext::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                      const ClipStack& clip, const Paint&, const Stroke* stroke) {
  if (glyphRunList == nullptr) {
    return;
  }
  Rect local = glyphRunList->getBounds();
  if (stroke != nullptr) {
    stroke->applyToBounds(&local, &matrix, true);
  }
  add(local, matrix, clip, false);
}

void MeasureContext::drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                               const Matrix& matrix, const ClipStack& clip, const Paint&) {
  if (picture == nullptr) {
    return;
  }
  Rect local = picture->getBounds();
  if (filter != nullptr) {
    local = filter->filterBounds(local);
  }
  add(local, matrix, clip, picture->hasUnboundedFill());
}

}  // namespace vexa
