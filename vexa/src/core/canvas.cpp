#include "vexa/src/core/canvas.h"

#include <cmath>

#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/layer_paint_context.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/subset_image.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096;

// Opens a layer carrying only the paint's image filter for the length of one draw.
class AutoFilterLayer {
 public:
  AutoFilterLayer(Canvas* canvas, const CanvasPaint* paint) : canvas_(canvas) {
    if (paint != nullptr && paint->imageFilter != nullptr) {
      CanvasPaint layerPaint;
      layerPaint.imageFilter = paint->imageFilter;
      saveCount_ = canvas_->saveLayer(&layerPaint);
    }
  }
  ~AutoFilterLayer() {
    if (saveCount_ >= 0) {
      canvas_->restoreToCount(saveCount_);
    }
  }
  AutoFilterLayer(const AutoFilterLayer&) = delete;
  AutoFilterLayer& operator=(const AutoFilterLayer&) = delete;

 private:
  Canvas* canvas_;
  int saveCount_ = -1;
};

// Whether a rounded rectangle must be drawn as a general path: its corners overlap, or the
// stroke is too wide or too uneven for the rounded-rectangle primitive.
bool RRectNeedsPath(bool forced, const RRect& rRect, const Stroke* stroke, const Matrix& matrix) {
  if (forced) {
    return true;
  }
  const Point* r = rRect.radii;
  float width = rRect.rect.width();
  float height = rRect.rect.height();
  if (rRect.type == RRect::Type::Complex && (r[0].x + r[2].x > width || r[0].y + r[2].y > height ||
                                             r[1].x + r[3].x > width || r[1].y + r[3].y > height)) {
    return true;
  }
  if (stroke == nullptr) {
    return false;
  }
  Point scales = matrix.getAxisScales();
  float deviceX = stroke->width * scales.x;
  float deviceY = stroke->width * scales.y;
  float hx = deviceX * 0.5f;
  float hy = deviceY * 0.5f;
  if (std::sqrt(deviceX * deviceX + deviceY * deviceY) <= kNearlyZero) {
    hx = 0.5f;
    hy = 0.5f;
  }
  bool wide = std::sqrt(hx * hx + hy * hy) > 0.5f;
  int corners = rRect.type == RRect::Type::Simple ? 1 : rRect.type == RRect::Type::Complex ? 4 : 0;
  for (int i = 0; i < corners; ++i) {
    float rx = r[i].x * scales.x;
    float ry = r[i].y * scales.y;
    if (rx < hx || ry < hy || hy * hy * rx > hx * ry * ry || hx * hx * ry > hy * rx * rx) {
      return true;
    }
    if (wide && (rx * 0.5f > ry || ry * 0.5f > rx)) {
      return true;
    }
  }
  return false;
}

bool HasRadiusBelowHalfPixel(const RRect& rRect, float scale) {
  for (const Point& radius : rRect.radii) {
    if (radius.x * scale < 0.5f || radius.y * scale < 0.5f) {
      return true;
    }
  }
  return false;
}

}  // namespace

LayerRecord::LayerRecord() = default;
LayerRecord::~LayerRecord() = default;

Canvas::Canvas(DrawContext* drawContext, Surface* surface) : drawContext_(drawContext), surface_(surface) {}

Canvas::~Canvas() {
  resetStateStack();
}

void Canvas::resetStateStack() {
  matrix_ = Matrix::I();
  // Open layers are discarded undrawn; the draw context returns to the one below them.
  while (!stateStack_.empty()) {
    auto state = std::move(stateStack_.back());
    stateStack_.pop_back();
    if (state->layer != nullptr) {
      drawContext_ = state->layer->previousContext;
    }
  }
  clipStack_ = ClipStack();
}

int Canvas::save() {
  int count = getSaveCount();
  auto state = std::make_unique<CanvasState>();
  state->matrix = matrix_;
  stateStack_.push_back(std::move(state));
  clipStack_.save();
  return count;
}

int Canvas::saveLayer(const CanvasPaint* paint) {
  auto layer = std::make_unique<LayerRecord>();
  layer->previousContext = drawContext_;
  layer->recorder = RecordingContext::Make();
  if (paint != nullptr) {
    layer->paint = *paint;
    layer->paint.paint.setShader(nullptr);
  }
  drawContext_ = layer->recorder.get();
  int count = getSaveCount();
  auto state = std::make_unique<CanvasState>();
  state->matrix = matrix_;
  state->layer = std::move(layer);
  stateStack_.push_back(std::move(state));
  clipStack_.save();
  return count;
}

int Canvas::saveLayerAlpha(float alpha) {
  CanvasPaint paint;
  paint.paint.setColor({1, 1, 1, alpha});
  return saveLayer(&paint);
}

void Canvas::restore() {
  if (stateStack_.empty()) {
    return;
  }
  auto state = std::move(stateStack_.back());
  stateStack_.pop_back();
  matrix_ = state->matrix;
  clipStack_.restore();
  std::unique_ptr<LayerRecord> layer = std::move(state->layer);
  state.reset();
  if (layer == nullptr) {
    return;
  }
  drawContext_ = layer->previousContext;
  auto picture = layer->recorder->finishRecordingAsPicture();
  if (picture != nullptr) {
    drawLayer(std::move(picture), Matrix::I(), ClipStack(), layer->paint.paint, layer->paint.imageFilter);
  }
}

void Canvas::restoreToCount(int count) {
  count = std::max(count, 0);
  while (getSaveCount() > count) {
    restore();
  }
}

void Canvas::clipRect(const Rect& rect, bool antiAlias) {
  clipStack_.clipRect(rect, matrix_, antiAlias);
}

void Canvas::clipPath(const Path& path, bool antiAlias) {
  if (path.isInverseFillType()) {
    clipStack_.clipPath(path, matrix_, antiAlias);
    return;
  }
  Rect rect;
  RRect rRect;
  if (path.isRect(&rect)) {
    clipStack_.clipRect(rect, matrix_, antiAlias);
  } else if (path.isOval(&rect)) {
    rRect.setOval(rect);
    clipStack_.clipRRect(rRect, matrix_, antiAlias);
  } else if (path.isRRect(&rRect)) {
    clipStack_.clipRRect(rRect, matrix_, antiAlias);
  } else {
    clipStack_.clipPath(path, matrix_, antiAlias);
  }
}

std::optional<Rect> Canvas::getClipBounds() const {
  if (clipStack_.state() == ClipState::WideOpen) {
    return std::nullopt;
  }
  return clipStack_.bounds();
}

void Canvas::fillClip(const Paint& paint) {
  if (clipStack_.state() == ClipState::Empty) {
    return;
  }
  Paint devicePaint = paint.makeWithMatrix(matrix_);
  if (clipStack_.state() == ClipState::WideOpen) {
    devicePaint.setAntiAlias(false);
    drawContext_->drawFill(devicePaint);
    return;
  }
  Path everything;
  everything.setFillType(PathFillType::InverseWinding);
  drawContext_->drawPath(everything, Matrix::I(), clipStack_, devicePaint);
}

void Canvas::clear(const Color& color) {
  drawColor(color, BlendMode::Src);
}

void Canvas::drawColor(const Color& color, BlendMode blendMode) {
  Paint paint;
  paint.setColor(color);
  paint.setBlendMode(blendMode);
  paint.setAntiAlias(false);
  fillClip(paint);
}

void Canvas::drawPaint(const CanvasPaint& paint) {
  AutoFilterLayer layer(this, &paint);
  fillClip(paint.paint);
}

void Canvas::drawLine(float x0, float y0, float x1, float y1, const CanvasPaint& paint) {
  AutoFilterLayer layer(this, &paint);
  Point line[2] = {{x0, y0}, {x1, y1}};
  drawLineWith(line, matrix_, paint.paint, paint.stroke);
}

void Canvas::drawLineWith(const Point line[2], const Matrix& matrix, const Paint& paint,
                          const Stroke& stroke) {
  if (stroke.width > kNearlyZero && (line[0].x == line[1].x || line[0].y == line[1].y)) {
    RRect rRect;
    Rect rect;
    if (stroke.cap == LineCap::Round) {
      if (stroke.lineToRRect(line, &rRect)) {
        drawContext_->drawRRect(rRect, matrix, clipStack_, paint, nullptr);
        return;
      }
    } else if (stroke.lineToRect(line, &rect)) {
      drawContext_->drawRect(rect, matrix, clipStack_, paint, nullptr);
      return;
    }
  }
  Path path;
  path.moveTo(line[0]);
  path.lineTo(line[1]);
  drawContext_->drawShape(Shape::MakeFrom(path), matrix, clipStack_, paint, &stroke);
}

void Canvas::drawRect(const Rect& rect, const CanvasPaint& paint) {
  AutoFilterLayer layer(this, &paint);
  drawRectWith(rect, matrix_, paint.paint, paint.strokeOrNull());
}

void Canvas::drawRectWith(const Rect& rect, const Matrix& matrix, const Paint& paint, const Stroke* stroke) {
  if (!rect.isEmpty()) {
    drawContext_->drawRect(rect, matrix, clipStack_, paint, stroke);
    return;
  }
  if (stroke != nullptr) {
    Path path;
    path.addRect(rect);
    drawPathWith(path, matrix, paint, stroke);
  }
}

void Canvas::drawOval(const Rect& oval, const CanvasPaint& paint) {
  RRect rRect;
  rRect.setOval(oval);
  drawRRect(rRect, paint);
}

void Canvas::drawCircle(float centerX, float centerY, float radius, const CanvasPaint& paint) {
  drawOval(Rect::MakeLTRB(centerX - radius, centerY - radius, centerX + radius, centerY + radius), paint);
}

void Canvas::drawRRect(const RRect& rRect, const CanvasPaint& paint) {
  AutoFilterLayer layer(this, &paint);
  drawRRectWith(rRect, matrix_, paint.paint, paint.strokeOrNull());
}

void Canvas::drawRRectWith(const RRect& rRect, const Matrix& matrix, const Paint& paint,
                           const Stroke* stroke) {
  if (rRect.rect.isEmpty()) {
    drawRectWith(rRect.rect, matrix, paint, stroke);
    return;
  }
  float scale = matrix.getMaxScale();
  if (std::fabs(scale) <= kNearlyZero) {
    return;
  }
  int small = 0;
  for (const Point& radius : rRect.radii) {
    if (radius.x * scale < 0.5f || radius.y * scale < 0.5f) {
      small++;
    }
  }
  if (small == 4) {
    drawRectWith(rRect.rect, matrix, paint, stroke);
    return;
  }
  if (RRectNeedsPath(small > 0, rRect, stroke, matrix)) {
    Path path;
    path.addRoundRect(rRect);
    drawPathWith(path, matrix, paint, stroke);
    return;
  }
  drawContext_->drawRRect(rRect, matrix, clipStack_, paint, stroke);
}

void Canvas::drawPath(const Path& path, const CanvasPaint& paint) {
  AutoFilterLayer layer(this, &paint);
  drawPathWith(path, matrix_, paint.paint, paint.strokeOrNull());
}

void Canvas::drawPathWith(const Path& path, const Matrix& matrix, const Paint& paint, const Stroke* stroke) {
  if (path.isEmpty()) {
    if (path.isInverseFillType()) {
      Matrix saved = matrix_;
      matrix_ = matrix;
      fillClip(paint);
      matrix_ = saved;
    }
    return;
  }
  // The shortcuts below describe the inside of a shape; an inverse fill covers its outside.
  if (!path.isInverseFillType()) {
    Point line[2];
    if (path.isLine(line)) {
      if (stroke != nullptr) {
        drawLineWith(line, matrix, paint, *stroke);
      }
      return;
    }
    Rect rect;
    bool closed = false;
    if (path.isRect(&rect, &closed) && !rect.isEmpty() && (stroke == nullptr || closed)) {
      drawContext_->drawRect(rect, matrix, clipStack_, paint, stroke);
      return;
    }
    RRect rRect;
    bool rounded = false;
    if (path.isOval(&rect) && !rect.isEmpty()) {
      rRect.setOval(rect);
      rounded = true;
    } else if (path.isRRect(&rRect) && !rRect.rect.isEmpty()) {
      rounded = true;
    }
    if (rounded) {
      float scale = matrix.getMaxScale();
      bool forced = scale <= kNearlyZero || HasRadiusBelowHalfPixel(rRect, scale);
      if (!RRectNeedsPath(forced, rRect, stroke, matrix)) {
        drawContext_->drawRRect(rRect, matrix, clipStack_, paint, stroke);
        return;
      }
    }
  }
  if (stroke != nullptr) {
    drawContext_->drawShape(Shape::MakeFrom(path), matrix, clipStack_, paint, stroke);
  } else {
    drawContext_->drawPath(path, matrix, clipStack_, paint);
  }
}

void Canvas::drawShape(std::shared_ptr<Shape> shape, const CanvasPaint& paint) {
  if (shape == nullptr) {
    return;
  }
  AutoFilterLayer layer(this, &paint);
  const Stroke* stroke = paint.strokeOrNull();
  if (shape->type() == Shape::Type::Path) {
    drawPathWith(shape->getPath(), matrix_, paint.paint, stroke);
    return;
  }
  if (shape->type() == Shape::Type::Matrix && paint.style == PaintStyle::Fill) {
    auto matrixShape = Shape::AsMatrixShape(shape);
    Matrix inverse;
    if (matrixShape != nullptr && matrixShape->shape()->isPlainPath() &&
        matrixShape->matrix().invert(&inverse)) {
      drawPathWith(matrixShape->shape()->getPath(), Matrix::Concat(matrix_, matrixShape->matrix()),
                   paint.paint.makeWithMatrix(inverse), nullptr);
      return;
    }
  }
  drawContext_->drawShape(std::move(shape), matrix_, clipStack_, paint.paint, stroke);
}

namespace {

// The paint images are drawn with: the canvas paint without its shader, which only tints
// alpha-only images; white when no canvas paint is given.
Paint ImagePaint(const Image& image, const CanvasPaint* paint) {
  if (paint == nullptr) {
    return DefaultRecordingPaint();
  }
  Paint result = paint->paint;
  if (!image.isAlphaOnly()) {
    result.setShader(nullptr);
  }
  return result;
}

}  // namespace

void Canvas::drawBackdrop(std::shared_ptr<Image> image, const Rect& rect) {
  save();
  setMatrix(Matrix::MakeTrans(-rect.left, -rect.top));
  drawImage(std::move(image), {FilterMode::Linear, MipmapMode::Linear});
  restore();
}

void Canvas::drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                       const CanvasPaint* paint) {
  drawImageWith(std::move(image), sampling, nullptr, paint);
}

void Canvas::drawImage(std::shared_ptr<Image> image, float x, float y, const SamplingOptions& sampling,
                       const CanvasPaint* paint) {
  Matrix extra = Matrix::MakeTrans(x, y);
  drawImageWith(std::move(image), sampling, &extra, paint);
}

void Canvas::drawImageWith(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix* extra,
                           const CanvasPaint* paint) {
  if (image == nullptr) {
    return;
  }
  AutoFilterLayer layer(this, paint);
  Paint imagePaint = ImagePaint(*image, paint);
  Matrix matrix = matrix_;
  if (extra != nullptr) {
    Matrix inverse;
    if (!extra->invert(&inverse)) {
      return;
    }
    matrix = Matrix::Concat(matrix_, *extra);
    imagePaint = imagePaint.makeWithMatrix(inverse);
  }
  if (image->type() == Image::kSubset && !image->hasMipmaps()) {
    // The inner image's part is drawn instead, so its texture is shared by every subset.
    const auto& subset = static_cast<const SubsetImage&>(*image);
    const Rect& bounds = subset.subsetBounds();
    const Rect dst = Rect::MakeWH(bounds.width(), bounds.height());
    drawContext_->drawImageRect(subset.source(), bounds, dst, sampling, matrix, clipStack_, imagePaint,
                                SrcRectConstraint::Fast, nullptr);
    return;
  }
  drawContext_->drawImage(std::move(image), sampling, matrix, clipStack_, imagePaint);
}

void Canvas::drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                           const SamplingOptions& sampling, const CanvasPaint* paint,
                           SrcRectConstraint constraint, const Rect* imageRect) {
  if (image == nullptr || src.isEmpty() || dst.isEmpty()) {
    return;
  }
  AutoFilterLayer layer(this, paint);
  Paint imagePaint = ImagePaint(*image, paint);
  Rect source = src;
  Rect movedImageRect;
  if (image->type() == Image::kSubset && !image->hasMipmaps()) {
    const auto& subset = static_cast<const SubsetImage&>(*image);
    const Rect& bounds = subset.subsetBounds();
    const bool keepsInside = src.left >= 0.5f && src.top >= 0.5f && src.right <= bounds.width() - 0.5f &&
                             src.bottom <= bounds.height() - 0.5f;
    if (constraint == SrcRectConstraint::Fast || keepsInside) {
      source.offset(bounds.left, bounds.top);
      if (imageRect != nullptr) {
        movedImageRect = imageRect->makeOffset(bounds.left, bounds.top);
        imageRect = &movedImageRect;
      }
      image = subset.source();
    }
  }
  drawContext_->drawImageRect(std::move(image), source, dst, sampling, matrix_, clipStack_, imagePaint,
                              constraint, imageRect);
}

void Canvas::drawTextBlob(std::shared_ptr<TextBlob> textBlob, float x, float y, const CanvasPaint& paint) {
  auto glyphs = GlyphRunList::Make(std::move(textBlob));
  if (glyphs == nullptr) {
    return;
  }
  AutoFilterLayer layer(this, &paint);
  if (std::fabs(x) <= kNearlyZero && std::fabs(y) <= kNearlyZero) {
    drawContext_->drawGlyphRunList(std::move(glyphs), matrix_, clipStack_, paint.paint, paint.strokeOrNull());
    return;
  }
  Matrix matrix = matrix_;
  matrix.preTranslate(x, y);
  drawContext_->drawGlyphRunList(std::move(glyphs), matrix, clipStack_,
                                 paint.paint.makeWithMatrix(Matrix::MakeTrans(-x, -y)), paint.strokeOrNull());
}

void Canvas::drawPicture(std::shared_ptr<Picture> picture) {
  if (picture != nullptr) {
    drawContext_->drawPicture(std::move(picture), matrix_, clipStack_);
  }
}

void Canvas::drawPicture(std::shared_ptr<Picture> picture, const Matrix* matrix, const CanvasPaint* paint) {
  if (picture == nullptr) {
    return;
  }
  Matrix drawMatrix = matrix_;
  if (matrix != nullptr) {
    drawMatrix.preConcat(*matrix);
  }
  if (paint == nullptr) {
    drawContext_->drawPicture(std::move(picture), drawMatrix, clipStack_);
    return;
  }
  Paint layerPaint = paint->paint;
  layerPaint.setShader(nullptr);
  drawLayer(std::move(picture), drawMatrix, clipStack_, layerPaint, paint->imageFilter);
}

void Canvas::drawLayer(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip,
                       const Paint& paint, std::shared_ptr<ImageFilter> filter) {
  if (filter != nullptr) {
    Point offset = {};
    if (auto image = picture->asImage(&offset)) {
      Point filterOffset = {};
      auto filtered = image->makeWithFilter(filter, &filterOffset);
      if (filtered == nullptr) {
        PrintError("Canvas::drawLayer() Failed to apply filter to image!");
        return;
      }
      const float dx = offset.x + filterOffset.x;
      const float dy = offset.y + filterOffset.y;
      Matrix imageMatrix = matrix;
      imageMatrix.preTranslate(dx, dy);
      drawContext_->drawImage(std::move(filtered), SamplingOptions{FilterMode::Linear, MipmapMode::Linear},
                              imageMatrix, clip, paint.makeWithMatrix(Matrix::MakeTrans(-dx, -dy)));
      return;
    }
  }
  if (filter == nullptr && picture->drawCount() == 1 && paint.getMaskFilter() == nullptr) {
    LayerPaintContext context(drawContext_, paint);
    picture->playback(&context, matrix, clip);
    if (context.drawn()) {
      return;
    }
  }
  drawContext_->drawLayer(std::move(picture), std::move(filter), matrix, clip, paint);
}

}  // namespace vexa
