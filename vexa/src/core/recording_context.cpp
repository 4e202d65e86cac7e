#include "vexa/src/core/recording_context.h"

#include <new>

#include "vexa/src/core/image.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_records.h"

namespace vexa {

RecordingContext::RecordingContext() : allocator_(256, BlockAllocator::kNoMaxBlockSize) {
  resetState();
}

RecordingContext::~RecordingContext() {
  destroyRecords();
}

template <typename T, typename... Args>
void RecordingContext::append(Args&&... args) {
  T* record = allocator_.make<T>(std::forward<Args>(args)...);
  if (record == nullptr) {
    throw std::bad_alloc();
  }
  records_.push_back(record);
}

void RecordingContext::resetState() {
  drawCount_ = 0;
  lastMatrix_ = Matrix::I();
  lastClip_ = ClipStack();
  lastPaint_ = DefaultRecordingPaint();
  lastStroke_ = Stroke();
  hasStroke_ = false;
}

void RecordingContext::destroyRecords() {
  for (PictureRecord* record : records_) {
    record->~PictureRecord();
  }
  records_.clear();
}

void RecordingContext::reset() {
  destroyRecords();
  allocator_.clear();
  resetState();
}

std::shared_ptr<Picture> RecordingContext::finishRecordingAsPicture() {
  if (records_.empty()) {
    return nullptr;
  }
  auto blocks = allocator_.release();
  std::shared_ptr<Picture> picture(new Picture(std::move(blocks), std::move(records_), drawCount_));
  records_.clear();
  resetState();
  return picture;
}

void RecordingContext::recordMatrix(const Matrix& matrix) {
  if (matrix == lastMatrix_) {
    return;
  }
  append<SetMatrixRecord>(matrix);
  lastMatrix_ = matrix;
}

void RecordingContext::recordClip(const ClipStack& clip) {
  if (clip.genID() == lastClip_.genID()) {
    return;
  }
  append<SetClipRecord>(clip);
  lastClip_ = clip;
}

void RecordingContext::recordState(const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                                   const Stroke* stroke) {
  recordMatrix(matrix);
  recordClip(clip);
  if (paint.getBlendMode() == lastPaint_.getBlendMode() && paint.isAntiAlias() == lastPaint_.isAntiAlias() &&
      paint.getShader() == lastPaint_.getShader() && paint.getMaskFilter() == lastPaint_.getMaskFilter() &&
      paint.getColorFilter() == lastPaint_.getColorFilter()) {
    if (!(paint.getColor() == lastPaint_.getColor())) {
      append<SetColorRecord>(paint.getColor());
      lastPaint_.setColor(paint.getColor());
    }
  } else {
    append<SetFillRecord>(paint);
    lastPaint_ = paint;
  }
  if (stroke != nullptr) {
    if (stroke->cap != lastStroke_.cap || stroke->join != lastStroke_.join ||
        stroke->miterLimit != lastStroke_.miterLimit) {
      append<SetStrokeRecord>(*stroke);
      lastStroke_ = *stroke;
    } else if (stroke->width != lastStroke_.width) {
      append<SetStrokeWidthRecord>(stroke->width);
      lastStroke_.width = stroke->width;
    } else if (!hasStroke_) {
      append<SetHasStrokeRecord>(true);
    }
    hasStroke_ = true;
  } else if (hasStroke_) {
    append<SetHasStrokeRecord>(false);
    hasStroke_ = false;
  }
}

void RecordingContext::drawFill(const Paint& paint) {
  if (paint.isOpaque()) {
    reset();
  }
  if (!(paint.getAlpha() > 0)) {
    return;
  }
  recordState(Matrix::I(), ClipStack(), paint, nullptr);
  append<DrawFillRecord>();
  drawCount_++;
}

void RecordingContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                                const Paint& paint, const Stroke* stroke) {
  recordState(matrix, clip, paint, stroke);
  append<DrawRectRecord>(rect);
  drawCount_++;
}

void RecordingContext::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint, const Stroke* stroke) {
  recordState(matrix, clip, paint, stroke);
  append<DrawRRectRecord>(rRect);
  drawCount_++;
}

void RecordingContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                                const Paint& paint) {
  recordState(matrix, clip, paint, nullptr);
  append<DrawPathRecord>(path);
  drawCount_++;
}

void RecordingContext::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint, const Stroke* stroke) {
  recordState(matrix, clip, paint, stroke);
  append<DrawShapeRecord>(std::move(shape));
  drawCount_++;
}

void RecordingContext::drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                                 const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  recordState(matrix, clip, paint, nullptr);
  append<DrawImageRecord>(std::move(image), sampling);
  drawCount_++;
}

void RecordingContext::drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                                     const SamplingOptions& sampling, const Matrix& matrix,
                                     const ClipStack& clip, const Paint& paint, SrcRectConstraint constraint,
                                     const Rect* extra) {
  Rect extraRect = extra != nullptr ? *extra : Rect::MakeEmpty();
  bool sameSize = dst.width() == src.width() && dst.height() == src.height();
  if (!sameSize) {
    recordState(matrix, clip, paint, nullptr);
    append<DrawImageRectToRectRecord>(std::move(image), sampling, src, constraint, extraRect, dst);
    drawCount_++;
    return;
  }
  // The same size: move the source onto the destination through the matrix instead.
  Matrix toDst = Matrix::MakeRectToRect(src, dst);
  Matrix drawMatrix = Matrix::Concat(matrix, toDst);
  Paint drawPaint = paint;
  if (!toDst.isIdentity()) {
    Matrix inverse;
    if (toDst.invert(&inverse)) {
      drawPaint = paint.makeWithMatrix(inverse);
    }
  }
  recordState(drawMatrix, clip, drawPaint, nullptr);
  if (src.left == 0 && src.top == 0 && src.right == static_cast<float>(image->width()) &&
      src.bottom == static_cast<float>(image->height())) {
    append<DrawImageRecord>(std::move(image), sampling);
  } else {
    append<DrawImageRectRecord>(std::move(image), sampling, src, constraint, extraRect);
  }
  drawCount_++;
}

void RecordingContext::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  recordState(matrix, clip, paint, stroke);
  append<DrawGlyphRunListRecord>(std::move(glyphRunList));
  drawCount_++;
}

void RecordingContext::drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix,
                                   const ClipStack& clip) {
  if (picture == nullptr) {
    return;
  }
  if (picture->drawCount() < 2) {
    picture->playback(this, matrix, clip);
    return;
  }
  recordMatrix(matrix);
  recordClip(clip);
  drawCount_ += picture->drawCount();
  append<DrawPictureRecord>(std::move(picture));
}

void RecordingContext::drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                                 const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  recordState(matrix, clip, paint, nullptr);
  append<DrawLayerRecord>(std::move(picture), std::move(filter));
  drawCount_++;
}

}  // namespace vexa
