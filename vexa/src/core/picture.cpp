#include "vexa/src/core/picture.h"

#include <cmath>

#include "vexa/src/core/image.h"
#include "vexa/src/core/measure_context.h"
#include "vexa/src/core/picture_records.h"
#include "vexa/src/core/shape.h"

namespace vexa {

bool SetClipRecord::hasUnboundedFill(bool& clipUnbounded) const {
  clipUnbounded = clip.state() == ClipState::WideOpen;
  if (!clipUnbounded) {
    for (const ClipElement& element : clip.elements()) {
      if (element.isValid() && element.geometry.kind() == ClipGeometry::Kind::Path &&
          element.geometry.path().isInverseFillType()) {
        clipUnbounded = true;
        break;
      }
    }
  }
  return false;
}

bool DrawShapeRecord::hasUnboundedFill(bool& clipUnbounded) const {
  return clipUnbounded && shape != nullptr && shape->isInverseFillType();
}

bool DrawPictureRecord::hasUnboundedFill(bool& clipUnbounded) const {
  return clipUnbounded && picture != nullptr && picture->hasUnboundedFill();
}

bool DrawLayerRecord::hasUnboundedFill(bool& clipUnbounded) const {
  return clipUnbounded && picture != nullptr && picture->hasUnboundedFill();
}

void DrawContext::drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip) {
  if (picture != nullptr) {
    picture->playback(this, matrix, clip);
  }
}

Picture::Picture(std::unique_ptr<BlockBuffer> blocks, std::vector<PictureRecord*> records, uint64_t drawCount)
    : blocks_(std::move(blocks)), records_(std::move(records)), drawCount_(drawCount) {
  bool clipUnbounded = true;
  for (const PictureRecord* record : records_) {
    if (record->hasUnboundedFill(clipUnbounded)) {
      hasUnboundedFill_ = true;
      break;
    }
  }
}

Picture::~Picture() {
  for (PictureRecord* record : records_) {
    record->~PictureRecord();
  }
  delete bounds_.exchange(nullptr);
}

void Picture::playback(DrawContext* context, const Matrix& matrix, const ClipStack& clip,
                       const std::function<bool()>& abort) const {
  PlaybackContext state(matrix, clip);
  for (const PictureRecord* record : records_) {
    if (abort && abort()) {
      return;
    }
    record->playback(context, &state);
  }
}

Rect Picture::getBounds() const {
  if (const Rect* cached = bounds_.load(std::memory_order_acquire)) {
    return *cached;
  }
  MeasureContext measure;
  playback(&measure);
  Rect result = measure.bounds();
  auto* copy = new Rect(result);
  Rect* expected = nullptr;
  if (!bounds_.compare_exchange_strong(expected, copy, std::memory_order_acq_rel)) {
    delete copy;
  }
  return result;
}

const PictureRecord* Picture::getFirstDrawRecord(Matrix* matrixOut, ClipStack* clipOut, Paint* paintOut,
                                                 bool* hasStrokeOut) const {
  PlaybackContext state;
  const PictureRecord* found = nullptr;
  for (const PictureRecord* record : records_) {
    if (IsDrawRecord(record->type())) {
      found = record;
      break;
    }
    record->playback(nullptr, &state);
  }
  if (matrixOut != nullptr) {
    *matrixOut = state.matrix();
  }
  if (clipOut != nullptr) {
    *clipOut = state.clip();
  }
  if (paintOut != nullptr) {
    *paintOut = state.paint();
  }
  if (hasStrokeOut != nullptr) {
    *hasStrokeOut = state.hasStroke();
  }
  return found;
}

std::shared_ptr<Image> Picture::asImage(Point* offsetOut, const Matrix* matrix, const ISize* clipSize) const {
  if (drawCount_ != 1) {
    return nullptr;
  }
  Matrix recordedMatrix;
  ClipStack recordedClip;
  Paint paint;
  bool hasStroke = false;
  const PictureRecord* record = getFirstDrawRecord(&recordedMatrix, &recordedClip, &paint, &hasStroke);
  if (record == nullptr || hasStroke || paint.getMaskFilter() != nullptr ||
      paint.getColorFilter() != nullptr || paint.getAlpha() != 1.0f) {
    return nullptr;
  }
  std::shared_ptr<Image> image;
  Point position = {0, 0};
  switch (record->type()) {
    case RecordType::DrawImageWithSampling:
    case RecordType::DrawImageRect: {
      if (record->type() == RecordType::DrawImageWithSampling) {
        image = static_cast<const DrawImageRecord*>(record)->image;
      } else {
        image = static_cast<const DrawImageRectRecord*>(record)->image;
      }
      if (image == nullptr) {
        return nullptr;
      }
      if (image->isAlphaOnly() && (paint.getShader() != nullptr || !(paint.getColor() == Color::White()))) {
        return nullptr;
      }
      if (record->type() == RecordType::DrawImageRect) {
        const Rect& src = static_cast<const DrawImageRectRecord*>(record)->src;
        image = image->makeSubset(src);
        if (image == nullptr) {
          return nullptr;
        }
        position = {src.left, src.top};
      }
      break;
    }
    case RecordType::DrawRect: {
      const auto* shader = dynamic_cast<const ImageShader*>(paint.getShader().get());
      if (shader == nullptr || shader->tileModeX() != TileMode::Clamp ||
          shader->tileModeY() != TileMode::Clamp || shader->image() == nullptr) {
        return nullptr;
      }
      const Rect& rect = static_cast<const DrawRectRecord*>(record)->rect;
      image = shader->image();
      if (rect.left != 0 || rect.top != 0 || rect.width() != static_cast<float>(image->width()) ||
          rect.height() != static_cast<float>(image->height())) {
        return nullptr;
      }
      break;
    }
    default:
      return nullptr;
  }
  Matrix total = matrix != nullptr ? Matrix::Concat(*matrix, recordedMatrix) : recordedMatrix;
  if ((total.getType() & (Matrix::ScaleMask | Matrix::AffineMask | Matrix::PerspectiveMask)) != 0) {
    return nullptr;
  }
  Rect clipRect;
  if (!recordedClip.asRect(matrix, &clipRect)) {
    return nullptr;
  }
  Rect crop = clipRect;
  if (clipSize != nullptr) {
    auto w = static_cast<float>(clipSize->width);
    auto h = static_cast<float>(clipSize->height);
    if (!clipRect.isEmpty() &&
        !(clipRect.left <= 0 && clipRect.top <= 0 && clipRect.right >= w && clipRect.bottom >= h)) {
      return nullptr;
    }
    crop = Rect::MakeWH(w, h);
  }
  Point origin = {position.x + total.getTranslateX(), position.y + total.getTranslateY()};
  if (!crop.isEmpty()) {
    crop.offset(-origin.x, -origin.y);
    if (crop.left != std::round(crop.left) || crop.top != std::round(crop.top) ||
        crop.right != std::round(crop.right) || crop.bottom != std::round(crop.bottom)) {
      return nullptr;
    }
    image = image->makeSubset(crop);
    if (image == nullptr) {
      return nullptr;
    }
    origin.x += crop.left;
    origin.y += crop.top;
  }
  if (offsetOut != nullptr) {
    *offsetOut = origin;
  }
  return image;
}

}  // namespace vexa
