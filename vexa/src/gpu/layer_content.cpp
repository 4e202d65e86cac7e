#include "vexa/src/gpu/layer_content.h"

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/path_effect_shape.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {

namespace {

bool HalfOpenContains(const Rect& rect, float x, float y) {
  return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

Path RectPath(const Rect& rect) {
  Path path;
  path.addRect(rect);
  return path;
}

Path RRectPath(const RRect& rRect) {
  Path path;
  path.addRoundRect(rRect);
  return path;
}

Rect TransformedBounds(Path path, const Matrix& matrix) {
  path.transform(matrix);
  return path.getBounds();
}

Stroke Doubled(const Stroke& stroke) {
  Stroke doubled = stroke;
  doubled.width *= 2;
  return doubled;
}

}  // namespace

PaintedContent::PaintedContent(const ContentPaint* paint) {
  if (paint == nullptr) return;
  blendMode_ = paint->blendMode;
  Color solid = Color::White();
  if (paint->shader != nullptr && paint->shader->asColor(&solid)) {
    solid.alpha *= paint->color.alpha;
    color_ = solid;
  } else {
    color_ = paint->color;
    shader_ = paint->shader;
  }
  if (paint->style == 1) stroke_ = std::make_unique<Stroke>(paint->stroke);
}

Rect PaintedContent::getBounds(bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  Rect bounds = onGetBounds();
  if (stroke_ != nullptr) stroke_->applyToBounds(&bounds, &Matrix::I(), boundsIncludeMiter());
  return bounds;
}

bool PaintedContent::contourEqualsContent(bool includeColorless) const {
  if (!color_.has_value()) return !includeColorless;
  if (color_->alpha <= 0) return false;
  if (shader_ == nullptr || shader_->isImageShader()) return true;
  return shader_->isOpaque();
}

bool PaintedContent::drawDefault(Canvas* canvas, float alpha, bool antiAlias) const {
  if (!color_.has_value() || !(color_->alpha > 0)) return false;
  CanvasPaint paint;
  Color color = *color_;
  color.alpha *= alpha;
  paint.paint.setColor(color);
  paint.paint.setAntiAlias(antiAlias);
  paint.paint.setShader(shader_);
  paint.paint.setBlendMode(blendMode_);
  if (stroke_ != nullptr) {
    paint.style = PaintStyle::Stroke;
    paint.stroke = *stroke_;
  }
  onDraw(canvas, paint);
  return false;
}

void PaintedContent::drawContour(Canvas* canvas, bool antiAlias, bool includeColorless) const {
  if (!color_.has_value() && !includeColorless) return;
  CanvasPaint paint;
  paint.paint.setColor(Color::White());
  paint.paint.setBlendMode(BlendMode::SrcOver);
  paint.paint.setAntiAlias(antiAlias);
  paint.paint.setShader(nullptr);
  paint.stroke = Stroke();
  paint.style = PaintStyle::Fill;
  if (color_.has_value()) {
    if (stroke_ != nullptr) {
      paint.style = PaintStyle::Stroke;
      paint.stroke = *stroke_;
    }
    // Images keep their alpha in the contour.
    if (shader_ != nullptr && shader_->isImageShader()) paint.paint.setShader(shader_);
  }
  onDraw(canvas, paint);
}

bool PaintedContent::hasSameGeometry(const LayerContent* other) const {
  if (other == nullptr || other->type() != type() || other->hasColor() != hasColor()) return false;
  const auto* painted = static_cast<const PaintedContent*>(other);
  if ((stroke_ == nullptr) != (painted->stroke_ == nullptr)) return false;
  if (stroke_ != nullptr && !(*stroke_ == *painted->stroke_)) return false;
  return onHasSameGeometry(other);
}

bool PaintedContent::hitGate(bool includeColorless) const {
  if (color_.has_value()) return color_->alpha > 0;
  return includeColorless;
}

Path PaintedContent::strokedPath(Path path) const {
  if (stroke_ != nullptr) stroke_->applyToPath(&path, 1.0f);
  return path;
}

// Rectangle.

Rect RectContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  if (stroke_ != nullptr) return TransformedBounds(strokedPath(RectPath(rect_)), matrix);
  return matrix.mapRect(rect_);
}

bool RectContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless)) return false;
  if (stroke_ == nullptr) return HalfOpenContains(rect_, x, y);
  return strokedPath(RectPath(rect_)).contains(x, y);
}

void RectContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  canvas->drawRect(rect_, paint);
}

bool RectContent::onHasSameGeometry(const LayerContent* other) const {
  return rect_ == static_cast<const RectContent*>(other)->rect_;
}

// Rounded rectangle.

Rect RRectContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  if (stroke_ != nullptr) return TransformedBounds(strokedPath(RRectPath(rRect_)), matrix);
  return matrix.mapRect(rRect_.rect);
}

bool RRectContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless)) return false;
  return strokedPath(RRectPath(rRect_)).contains(x, y);
}

void RRectContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  canvas->drawRRect(rRect_, paint);
}

bool RRectContent::onHasSameGeometry(const LayerContent* other) const {
  return SameRRectGeometry(rRect_, static_cast<const RRectContent*>(other)->rRect_);
}

// Path.

Rect PathContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  return TransformedBounds(strokedPath(path_), matrix);
}

bool PathContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless)) return false;
  return strokedPath(path_).contains(x, y);
}

void PathContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  canvas->drawPath(path_, paint);
}

bool PathContent::onHasSameGeometry(const LayerContent* other) const {
  return path_ == static_cast<const PathContent*>(other)->path_;
}

// Shape.

ShapeContent::ShapeContent(std::shared_ptr<Shape> shape, const ContentPaint* paint,
                           std::shared_ptr<PathEffect> pathEffect, StrokeAlign strokeAlign)
    : PaintedContent(paint),
      shape_(std::move(shape)),
      pathEffect_(std::move(pathEffect)),
      strokeAlign_(strokeAlign) {
  if (pathEffect_ != nullptr && stroke_ != nullptr) effectShape_ = PathEffectShape::Make(shape_, pathEffect_);
}

Rect ShapeContent::onGetBounds() const {
  return shape_ != nullptr ? shape_->getBounds() : Rect::MakeEmpty();
}

Rect ShapeContent::getBounds(bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  const Rect shapeBounds = onGetBounds();
  Rect bounds = shapeBounds;
  if (stroke_ == nullptr) return bounds;
  switch (strokeAlign_) {
    case StrokeAlign::Center:
      stroke_->applyToBounds(&bounds, &Matrix::I(), true);
      break;
    case StrokeAlign::Outside:
      Doubled(*stroke_).applyToBounds(&bounds, &Matrix::I(), true);
      break;
    case StrokeAlign::Inside:
      stroke_->applyToBounds(&bounds, &Matrix::I(), true);
      if (!bounds.intersect(shapeBounds)) return Rect::MakeEmpty();
      break;
  }
  return bounds;
}

Path ShapeContent::strokedOutline() const {
  const auto& source = effectShape_ != nullptr ? effectShape_ : shape_;
  Path path = source->getPath();
  if (effectShape_ == nullptr && pathEffect_ != nullptr) pathEffect_->filterPath(&path);
  const Stroke stroke = strokeAlign_ == StrokeAlign::Center ? *stroke_ : Doubled(*stroke_);
  stroke.applyToPath(&path, 1.0f);
  return path;
}

Rect ShapeContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless) || shape_ == nullptr) return Rect::MakeEmpty();
  if (stroke_ == nullptr || strokeAlign_ == StrokeAlign::Inside)
    return TransformedBounds(shape_->getPath(), matrix);
  return TransformedBounds(strokedOutline(), matrix);
}

bool ShapeContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless) || shape_ == nullptr) return false;
  const Path fill = shape_->getPath();
  if (stroke_ == nullptr) return fill.contains(x, y);
  if (!strokedOutline().contains(x, y)) return false;
  switch (strokeAlign_) {
    case StrokeAlign::Center:
      return true;
    case StrokeAlign::Outside:
      return !fill.contains(x, y);
    case StrokeAlign::Inside:
      return fill.contains(x, y);
  }
  return false;
}

void ShapeContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  if (shape_ == nullptr) return;
  const auto& toDraw = effectShape_ != nullptr ? effectShape_ : shape_;
  if (paint.style == PaintStyle::Stroke && strokeAlign_ != StrokeAlign::Center) {
    // The stroke at twice the width, clipped to the half inside or outside the outline.
    const int saveCount = canvas->save();
    Path clip = shape_->getPath();
    if (strokeAlign_ == StrokeAlign::Outside) clip.toggleInverseFillType();
    canvas->clipPath(clip, paint.paint.isAntiAlias());
    const Stroke doubled = Doubled(paint.stroke);
    CanvasPaint fill = paint;
    fill.style = PaintStyle::Fill;
    canvas->drawShape(Shape::ApplyStroke(toDraw, &doubled), fill);
    canvas->restoreToCount(saveCount);
    return;
  }
  canvas->drawShape(toDraw, paint);
}

bool ShapeContent::onHasSameGeometry(const LayerContent* other) const {
  const auto* shape = static_cast<const ShapeContent*>(other);
  return shape_ == shape->shape_ && pathEffect_ == shape->pathEffect_ && strokeAlign_ == shape->strokeAlign_;
}

// Text.

TextContent::TextContent(std::shared_ptr<TextBlob> textBlob, const Point& offset, const ContentPaint* paint)
    : PaintedContent(paint), textBlob_(std::move(textBlob)), x_(offset.x), y_(offset.y) {}

Rect TextContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless) || textBlob_ == nullptr) return Rect::MakeEmpty();
  Matrix placed = matrix;
  placed.preTranslate(x_, y_);
  return textBlob_->getTightBounds(&placed);
}

bool TextContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless) || textBlob_ == nullptr) return false;
  return textBlob_->hitTestPoint(x - x_, y - y_, stroke_.get());
}

Rect TextContent::onGetBounds() const {
  if (textBlob_ == nullptr) return Rect::MakeEmpty();
  return textBlob_->getBounds().makeOffset(x_, y_);
}

void TextContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  canvas->drawTextBlob(textBlob_, x_, y_, paint);
}

bool TextContent::onHasSameGeometry(const LayerContent* other) const {
  const auto* text = static_cast<const TextContent*>(other);
  return textBlob_ == text->textBlob_ && x_ == text->x_ && y_ == text->y_;
}

// Rectangles.

Rect RectsContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  if (stroke_ != nullptr) {
    Path path;
    for (const auto& rect : rects_) path.addRect(rect);
    return TransformedBounds(strokedPath(std::move(path)), matrix);
  }
  Rect bounds = Rect::MakeEmpty();
  for (const auto& rect : rects_) bounds.join(matrix.mapRect(rect));
  return bounds;
}

bool RectsContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless)) return false;
  for (const auto& rect : rects_) {
    if (stroke_ == nullptr ? HalfOpenContains(rect, x, y) : strokedPath(RectPath(rect)).contains(x, y))
      return true;
  }
  return false;
}

Rect RectsContent::onGetBounds() const {
  Rect bounds = Rect::MakeEmpty();
  for (const auto& rect : rects_) bounds.join(rect);
  return bounds;
}

void RectsContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  for (const auto& rect : rects_) canvas->drawRect(rect, paint);
}

bool RectsContent::onHasSameGeometry(const LayerContent* other) const {
  const auto& rects = static_cast<const RectsContent*>(other)->rects_;
  if (rects.size() != rects_.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (!(rects[i] == rects_[i])) return false;
  }
  return true;
}

// Rounded rectangles.

Rect RRectsContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  if (!boundsGate(includeColorless)) return Rect::MakeEmpty();
  if (stroke_ != nullptr) {
    Path path;
    for (const auto& rRect : rRects_) path.addRoundRect(rRect);
    return TransformedBounds(strokedPath(std::move(path)), matrix);
  }
  Rect bounds = Rect::MakeEmpty();
  for (const auto& rRect : rRects_) bounds.join(matrix.mapRect(rRect.rect));
  return bounds;
}

bool RRectsContent::hitTestPoint(float x, float y, bool includeColorless) const {
  if (!hitGate(includeColorless)) return false;
  for (const auto& rRect : rRects_) {
    if (strokedPath(RRectPath(rRect)).contains(x, y)) return true;
  }
  return false;
}

Rect RRectsContent::onGetBounds() const {
  Rect bounds = Rect::MakeEmpty();
  for (const auto& rRect : rRects_) bounds.join(rRect.rect);
  return bounds;
}

void RRectsContent::onDraw(Canvas* canvas, const CanvasPaint& paint) const {
  for (const auto& rRect : rRects_) canvas->drawRRect(rRect, paint);
}

bool RRectsContent::onHasSameGeometry(const LayerContent* other) const {
  const auto& rRects = static_cast<const RRectsContent*>(other)->rRects_;
  if (rRects.size() != rRects_.size()) return false;
  for (size_t i = 0; i < rRects.size(); ++i) {
    if (!SameRRectGeometry(rRects[i], rRects_[i])) return false;
  }
  return true;
}

// Matrix.

Rect MatrixContent::getBounds(bool includeColorless) const {
  const Rect bounds = content_->getBounds(includeColorless);
  if (bounds.isEmpty()) return Rect::MakeEmpty();
  return matrix_.mapRect(bounds);
}

Rect MatrixContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  Matrix combined = matrix;
  combined.preConcat(matrix_);
  return content_->getTightBounds(combined, includeColorless);
}

bool MatrixContent::hitTestPoint(float x, float y, bool includeColorless) const {
  Point local = {x, y};
  if (!matrix_.isIdentity()) {
    Matrix inverse;
    if (!matrix_.invert(&inverse)) return false;
    local = inverse.mapXY(x, y);
  }
  return content_->hitTestPoint(local.x, local.y, includeColorless);
}

bool MatrixContent::drawDefault(Canvas* canvas, float alpha, bool antiAlias) const {
  const int saveCount = canvas->save();
  canvas->concat(matrix_);
  const bool result = content_->drawDefault(canvas, alpha, antiAlias);
  canvas->restoreToCount(saveCount);
  return result;
}

void MatrixContent::drawForeground(Canvas* canvas, float alpha, bool antiAlias) const {
  const int saveCount = canvas->save();
  canvas->concat(matrix_);
  content_->drawForeground(canvas, alpha, antiAlias);
  canvas->restoreToCount(saveCount);
}

void MatrixContent::drawContour(Canvas* canvas, bool antiAlias, bool includeColorless) const {
  const int saveCount = canvas->save();
  canvas->concat(matrix_);
  content_->drawContour(canvas, antiAlias, includeColorless);
  canvas->restoreToCount(saveCount);
}

bool MatrixContent::hasSameGeometry(const LayerContent* other) const {
  if (other == nullptr || other->type() != Type::Matrix) return false;
  const auto* matrixContent = static_cast<const MatrixContent*>(other);
  return matrix_ == matrixContent->matrix_ && content_->hasSameGeometry(matrixContent->content_.get());
}

// Container.

std::vector<const LayerContent*> ContainerContent::contourMembers(bool includeColorless) const {
  if (contourContents_.empty()) {
    std::vector<const LayerContent*> all;
    all.reserve(contents_.size());
    for (const auto& content : contents_) all.push_back(content.get());
    return all;
  }
  if (!includeColorless && coloredContourContents_.has_value()) return *coloredContourContents_;
  return contourContents_;
}

Rect ContainerContent::getBounds(bool includeColorless) const {
  Rect bounds = Rect::MakeEmpty();
  for (const auto* content : contourMembers(includeColorless))
    bounds.join(content->getBounds(includeColorless));
  return bounds;
}

Rect ContainerContent::getTightBounds(const Matrix& matrix, bool includeColorless) const {
  Rect bounds = Rect::MakeEmpty();
  for (const auto* content : contourMembers(includeColorless)) {
    bounds.join(content->getTightBounds(matrix, includeColorless));
  }
  return bounds;
}

bool ContainerContent::hitTestPoint(float x, float y, bool includeColorless) const {
  for (const auto& content : contents_) {
    if (content->hitTestPoint(x, y, includeColorless)) return true;
  }
  return false;
}

bool ContainerContent::contourEqualsContent(bool includeColorless) const {
  for (const auto& content : contents_) {
    if (!content->contourEqualsContent(includeColorless)) return false;
  }
  return true;
}

bool ContainerContent::hasBlendMode() const {
  for (const auto& content : contents_) {
    if (content->hasBlendMode()) return true;
  }
  return false;
}

bool ContainerContent::drawDefault(Canvas* canvas, float alpha, bool antiAlias) const {
  const size_t end = std::min(foregroundStart_, contents_.size());
  for (size_t i = 0; i < end; ++i) contents_[i]->drawDefault(canvas, alpha, antiAlias);
  return foregroundStart_ < contents_.size();
}

void ContainerContent::drawForeground(Canvas* canvas, float alpha, bool antiAlias) const {
  for (size_t i = foregroundStart_; i < contents_.size(); ++i)
    contents_[i]->drawDefault(canvas, alpha, antiAlias);
}

void ContainerContent::drawContour(Canvas* canvas, bool antiAlias, bool includeColorless) const {
  for (const auto* content : contourMembers(includeColorless))
    content->drawContour(canvas, antiAlias, includeColorless);
}

}  // namespace vexa
