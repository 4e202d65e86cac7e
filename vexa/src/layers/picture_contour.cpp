#include "vexa/src/layers/picture_contour.h"

#include "vexa/src/core/paint.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/rrect.h"

namespace vexa {

namespace {

constexpr size_t kMaxRecords = 30;
constexpr int kMaxVerbs = 2000;

}  // namespace

void ContourCollector::addItem(Path path, const Matrix& matrix, const ClipStack& clip, const Stroke* stroke) {
  if (failed_ || clip.state() == ClipState::Empty) return;
  ContourItem item;
  item.path = std::move(path);
  item.matrix = matrix;
  item.clip = clip;
  if (stroke != nullptr) {
    item.stroke = *stroke;
    item.hasStroke = true;
  }
  items_.push_back(std::move(item));
}

void ContourCollector::drawFill(const Paint& paint) {
  if (!paint.isOpaque()) {
    failed_ = true;
    return;
  }
  Path path;
  path.toggleInverseFillType();
  addItem(std::move(path), Matrix::I(), ClipStack(), nullptr);
}

void ContourCollector::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                                const Paint& paint, const Stroke* stroke) {
  if (!paint.isOpaque()) {
    failed_ = true;
    return;
  }
  Path path;
  path.addRect(rect);
  addItem(std::move(path), matrix, clip, stroke);
}

void ContourCollector::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint, const Stroke* stroke) {
  if (!paint.isOpaque()) {
    failed_ = true;
    return;
  }
  Path path;
  path.addRoundRect(rRect);
  addItem(std::move(path), matrix, clip, stroke);
}

void ContourCollector::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                                const Paint& paint) {
  if (!paint.isOpaque()) {
    failed_ = true;
    return;
  }
  addItem(path, matrix, clip, nullptr);
}

void ContourCollector::drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix,
                                   const ClipStack& clip) {
  if (failed_ || picture == nullptr) return;
  if (picture->drawCount() > kMaxRecords) {
    failed_ = true;
    return;
  }
  ContourCollector nested;
  picture->playback(&nested, matrix, clip, [&nested] { return nested.failed_; });
  Path path;
  if (!nested.buildPath(&path)) {
    failed_ = true;
    return;
  }
  addItem(std::move(path), Matrix::I(), ClipStack(), nullptr);
}

bool ContourCollector::buildPath(Path* out) const {
  if (out == nullptr || failed_) return false;
  Path result;
  for (const ContourItem& item : items_) {
    Path path = item.path;
    if (item.hasStroke && !item.stroke.applyToPath(&path, 1.0f)) return false;
    path.transform(item.matrix);
    const ClipState state = item.clip.state();
    Path clipPath;
    int verbs = result.countVerbs() + path.countVerbs();
    if (state == ClipState::DeviceRect || state == ClipState::Complex) {
      clipPath = item.clip.asPath();
      verbs += clipPath.countVerbs();
    }
    if (verbs > kMaxVerbs) return false;
    switch (state) {
      case ClipState::Empty:
        break;
      case ClipState::WideOpen:
        result.addPath(path, PathOp::Union);
        break;
      case ClipState::DeviceRect: {
        const Rect clipRect = item.clip.bounds();
        const Rect bounds = path.getBounds();
        Rect overlap = bounds;
        if (!path.isInverseFillType() && !overlap.intersect(clipRect)) break;
        if (!path.isInverseFillType() && bounds.left >= clipRect.left && bounds.top >= clipRect.top &&
            bounds.right <= clipRect.right && bounds.bottom <= clipRect.bottom) {
          result.addPath(path, PathOp::Union);
          break;
        }
        path.addPath(clipPath, PathOp::Intersect);
        result.addPath(path, PathOp::Union);
        break;
      }
      case ClipState::Complex:
        path.addPath(clipPath, PathOp::Intersect);
        result.addPath(path, PathOp::Union);
        break;
    }
  }
  *out = std::move(result);
  return true;
}

bool ExtractPictureContour(std::shared_ptr<Picture> picture, Path* out) {
  if (picture == nullptr || out == nullptr || picture->drawCount() > kMaxRecords) return false;
  ContourCollector collector;
  picture->playback(&collector, Matrix::I(), ClipStack(), [&collector] { return collector.failed(); });
  return collector.buildPath(out);
}

}  // namespace vexa
