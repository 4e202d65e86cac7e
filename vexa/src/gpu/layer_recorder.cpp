#include "vexa/src/gpu/layer_recorder.h"

#include <cmath>

#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {

namespace {

constexpr float kTolerance = 1.0f / 4096.0f;

bool SamePaint(const LayerPaint& a, const LayerPaint& b) {
  if (a.placement != b.placement || a.style != b.style || a.blendMode != b.blendMode) return false;
  if (!(a.color.red == b.color.red && a.color.green == b.color.green && a.color.blue == b.color.blue &&
        a.color.alpha == b.color.alpha)) {
    return false;
  }
  if (a.shader != b.shader) return false;
  return a.style != 1 || a.stroke == b.stroke;
}

std::shared_ptr<Shader> ShaderOf(const LayerContent* content) {
  return content->getShader();
}

bool IsImageShader(const std::shared_ptr<Shader>& shader) {
  return shader != nullptr && shader->isImageShader();
}

// The contour list of a run: the first member that does not draw an image stands for all; when
// every member draws an image, all of them.
std::vector<const LayerContent*> ContourList(const std::vector<const LayerContent*>& members) {
  for (const auto* member : members) {
    if (!IsImageShader(ShaderOf(member))) return {member};
  }
  return members;
}

}  // namespace

bool LayerRecorder::canAppend(PendingKind kind, const LayerPaint* paint, const Matrix& matrix) const {
  if (pendingKind_ != kind || (paint != nullptr) != pendingPaint_.has_value() ||
      !(matrix == pendingMatrix_)) {
    return false;
  }
  return paint == nullptr || SamePaint(*paint, *pendingPaint_);
}

void LayerRecorder::append(std::unique_ptr<LayerContent> content, const std::optional<LayerPaint>& paint,
                           const Matrix& matrix) {
  if (!matrix.isIdentity()) content = std::make_unique<MatrixContent>(std::move(content), matrix);
  if (paint.has_value() && paint->placement == LayerPlacement::Foreground) {
    foregroundContents_.push_back(std::move(content));
  } else {
    contents_.push_back(std::move(content));
  }
}

void LayerRecorder::flushPending(PendingKind kind, const LayerPaint* paint, const Matrix& matrix) {
  if (pendingKind_ != PendingKind::None) {
    std::optional<ContentPaint> contentPaint;
    if (pendingPaint_.has_value()) contentPaint = pendingPaint_->toContentPaint();
    const ContentPaint* painted = contentPaint.has_value() ? &*contentPaint : nullptr;
    std::unique_ptr<LayerContent> content;
    switch (pendingKind_) {
      case PendingKind::Rects:
        if (pendingRects_.size() == 1) {
          content = std::make_unique<RectContent>(pendingRects_.front(), painted);
        } else {
          content = std::make_unique<RectsContent>(std::move(pendingRects_), painted);
        }
        break;
      case PendingKind::RRects:
        if (pendingRRects_.size() == 1) {
          content = std::make_unique<RRectContent>(pendingRRects_.front(), painted);
        } else {
          content = std::make_unique<RRectsContent>(std::move(pendingRRects_), painted);
        }
        break;
      case PendingKind::Shape: {
        const bool shapeOnly = pendingPaint_.has_value() && pendingPaint_->isShapeOnly();
        if (pendingShape_->isPlainPath() && !shapeOnly) {
          content = std::make_unique<PathContent>(pendingShape_->getPath(), painted);
        } else if (pendingPaint_.has_value()) {
          content = std::make_unique<ShapeContent>(std::move(pendingShape_), painted,
                                                   pendingPaint_->pathEffect, pendingPaint_->strokeAlign);
        } else {
          content = std::make_unique<ShapeContent>(std::move(pendingShape_), nullptr);
        }
        pendingShape_ = nullptr;
        break;
      }
      case PendingKind::None:
        break;
    }
    pendingRects_.clear();
    pendingRRects_.clear();
    append(std::move(content), pendingPaint_, pendingMatrix_);
  }
  pendingKind_ = kind;
  pendingPaint_.reset();
  if (paint != nullptr) pendingPaint_ = *paint;
  pendingMatrix_ = matrix;
}

void LayerRecorder::recordShapeOnly(std::shared_ptr<Shape> shape, const LayerPaint* paint,
                                    const Matrix& matrix) {
  flushPending(PendingKind::Shape, paint, matrix);
  pendingShape_ = std::move(shape);
}

void LayerRecorder::recordRect(const Rect& rect, const LayerPaint* paint, const Matrix& matrix) {
  if (!(rect.right > rect.left) || !(rect.bottom > rect.top)) return;
  if (paint != nullptr && paint->isShapeOnly()) {
    Path path;
    path.addRect(rect, false, 0);
    recordShapeOnly(Shape::MakeFrom(std::move(path)), paint, matrix);
    return;
  }
  if (!canAppend(PendingKind::Rects, paint, matrix)) flushPending(PendingKind::Rects, paint, matrix);
  pendingRects_.push_back(rect);
}

void LayerRecorder::recordRRect(const RRect& rRect, const LayerPaint* paint, const Matrix& matrix) {
  if (!(rRect.rect.right > rRect.rect.left) || !(rRect.rect.bottom > rRect.rect.top)) return;
  if (rRect.type == RRect::Type::Rect) {
    recordRect(rRect.rect, paint, matrix);
    return;
  }
  if (paint != nullptr && paint->isShapeOnly()) {
    Path path;
    path.addRoundRect(rRect);
    recordShapeOnly(Shape::MakeFrom(std::move(path)), paint, matrix);
    return;
  }
  if (!canAppend(PendingKind::RRects, paint, matrix)) flushPending(PendingKind::RRects, paint, matrix);
  pendingRRects_.push_back(rRect);
}

bool LayerRecorder::recordSimplePath(const Path& path, const LayerPaint* paint, const Matrix& matrix) {
  const bool stroked = paint != nullptr && paint->style == 1;
  Point line[2];
  if (path.isLine(line)) {
    // A line without a stroke draws nothing.
    if (!stroked) return true;
    LayerPaint fill = *paint;
    fill.style = 0;
    Rect rect;
    RRect rRect;
    if (paint->stroke.width > kTolerance && paint->stroke.lineToRect(line, &rect)) {
      recordRect(rect, &fill, matrix);
      return true;
    }
    if (paint->stroke.width > kTolerance && paint->stroke.lineToRRect(line, &rRect)) {
      recordRRect(rRect, &fill, matrix);
      return true;
    }
    return false;
  }
  Rect rect;
  bool closed = false;
  if (path.isRect(&rect, &closed) && (!stroked || closed)) {
    recordRect(rect, paint, matrix);
    return true;
  }
  Rect oval;
  if (path.isOval(&oval)) {
    RRect rRect;
    rRect.setOval(oval);
    recordRRect(rRect, paint, matrix);
    return true;
  }
  RRect rRect;
  if (path.isRRect(&rRect)) {
    recordRRect(rRect, paint, matrix);
    return true;
  }
  return false;
}

void LayerRecorder::recordPath(const Path& path, const LayerPaint* paint, const Matrix& matrix) {
  if (path.isEmpty()) return;
  if ((paint == nullptr || !paint->isShapeOnly()) && recordSimplePath(path, paint, matrix)) return;
  recordShapeOnly(Shape::MakeFrom(path), paint, matrix);
}

void LayerRecorder::addRect(const Rect& rect, const LayerPaint* paint) {
  recordRect(rect, paint, matrix_);
}

void LayerRecorder::addRRect(const RRect& rRect, const LayerPaint* paint) {
  recordRRect(rRect, paint, matrix_);
}

void LayerRecorder::addPath(const Path& path, const LayerPaint* paint) {
  recordPath(path, paint, matrix_);
}

void LayerRecorder::addShape(std::shared_ptr<Shape> shape, const LayerPaint* paint) {
  if (shape == nullptr) return;
  if (paint != nullptr && paint->isShapeOnly()) {
    recordShapeOnly(std::move(shape), paint, matrix_);
    return;
  }
  if (shape->isPlainPath()) {
    recordPath(shape->getPath(), paint, matrix_);
    return;
  }
  auto matrixShape = Shape::AsMatrixShape(shape);
  if (matrixShape != nullptr && matrixShape->shape() != nullptr && matrixShape->shape()->isPlainPath()) {
    const Matrix& shapeMatrix = matrixShape->matrix();
    Matrix inverse;
    bool usable = shapeMatrix.isIdentity() || shapeMatrix.invert(&inverse);
    std::optional<LayerPaint> adjusted;
    if (usable && paint != nullptr) {
      adjusted = *paint;
      if (adjusted->shader != nullptr) adjusted->shader = adjusted->shader->makeWithMatrix(inverse);
      if (adjusted->style == 1) {
        const float scaleX = std::hypot(shapeMatrix.getScaleX(), shapeMatrix.getSkewY());
        const float scaleY = std::hypot(shapeMatrix.getSkewX(), shapeMatrix.getScaleY());
        if (std::fabs(scaleX - scaleY) > kTolerance) {
          usable = false;
        } else if (std::fabs(scaleX - 1) > kTolerance) {
          adjusted->stroke.width /= scaleX;
        }
      }
    }
    if (usable) {
      Matrix combined = matrix_;
      combined.preConcat(shapeMatrix);
      if (recordSimplePath(matrixShape->shape()->getPath(), adjusted.has_value() ? &*adjusted : nullptr,
                           combined)) {
        return;
      }
    }
  }
  recordShapeOnly(std::move(shape), paint, matrix_);
}

void LayerRecorder::addTextBlob(std::shared_ptr<TextBlob> textBlob, float x, float y,
                                const LayerPaint* paint) {
  if (textBlob == nullptr) return;
  flushPending(PendingKind::None, nullptr, Matrix::I());
  std::optional<ContentPaint> contentPaint;
  if (paint != nullptr) contentPaint = paint->toContentPaint();
  auto content = std::make_unique<TextContent>(std::move(textBlob), Point{x, y},
                                               contentPaint.has_value() ? &*contentPaint : nullptr);
  std::optional<LayerPaint> placement;
  if (paint != nullptr) placement = *paint;
  append(std::move(content), placement, matrix_);
}

std::unique_ptr<LayerContent> LayerRecorder::finishRecording() {
  flushPending(PendingKind::None, nullptr, Matrix::I());
  if (contents_.empty() && foregroundContents_.empty()) return nullptr;
  if (contents_.size() == 1 && foregroundContents_.empty()) return std::move(contents_.front());
  const size_t foregroundStart = contents_.size();
  std::vector<std::unique_ptr<LayerContent>> all = std::move(contents_);
  for (auto& content : foregroundContents_) all.push_back(std::move(content));
  contents_.clear();
  foregroundContents_.clear();

  std::vector<const LayerContent*> fullLists;
  std::vector<const LayerContent*> coloredLists;
  bool reduced = false;
  bool coloredDiffers = false;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = start + 1;
    while (end < all.size() && all[start]->hasSameGeometry(all[end].get())) ++end;
    std::vector<const LayerContent*> members;
    std::vector<const LayerContent*> colored;
    for (size_t i = start; i < end; ++i) {
      members.push_back(all[i].get());
      if (all[i]->hasColor()) colored.push_back(all[i].get());
    }
    auto full = ContourList(members);
    auto coloredList = ContourList(colored);
    if (members.size() >= 2 && full.size() == 1) reduced = true;
    if (coloredList != full) coloredDiffers = true;
    fullLists.insert(fullLists.end(), full.begin(), full.end());
    coloredLists.insert(coloredLists.end(), coloredList.begin(), coloredList.end());
    start = end;
  }
  if (!reduced) return std::make_unique<ContainerContent>(std::move(all), foregroundStart);
  std::optional<std::vector<const LayerContent*>> colored;
  if (coloredDiffers) colored = std::move(coloredLists);
  return std::make_unique<ContainerContent>(std::move(all), foregroundStart, std::move(fullLists),
                                            std::move(colored));
}

}  // namespace vexa
