#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/playback_context.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

class Image;
class Picture;
class RecordingContext;
class Shape;
class Surface;
class TextBlob;

enum class PaintStyle : int32_t { Fill = 0, Stroke = 1 };

// The paint argument of canvas draws: a paint, its stroke (used when the style is Stroke), and an
// image filter applied through a layer. Starts white, source-over, anti-aliased and filled.
struct CanvasPaint {
  Paint paint = DefaultRecordingPaint();
  Stroke stroke;
  std::shared_ptr<ImageFilter> imageFilter;
  PaintStyle style = PaintStyle::Fill;

  const Stroke* strokeOrNull() const { return style == PaintStyle::Stroke ? &stroke : nullptr; }
};

// An open layer: drawing goes into `recorder` until the matching restore.
struct LayerRecord {
  DrawContext* previousContext = nullptr;
  std::unique_ptr<RecordingContext> recorder;
  CanvasPaint paint;

  LayerRecord();
  ~LayerRecord();
};

struct CanvasState {
  Matrix matrix;
  std::unique_ptr<LayerRecord> layer;
};

// The drawing front end: keeps the matrix, the clip and the saved states, picks the cheapest
// primitive for each draw and hands it to its draw context; layers record into pictures that are
// drawn through the layer's paint on restore. Used by one thread at a time.
class Canvas {
 public:
  explicit Canvas(DrawContext* drawContext, Surface* surface = nullptr);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Surface* getSurface() const { return surface_; }
  DrawContext* drawContext() const { return drawContext_; }

  // Drops every saved state and open layer (undrawn), the matrix and the clip.
  void resetStateStack();
  int save();
  int saveLayer(const CanvasPaint* paint);
  int saveLayerAlpha(float alpha);
  void restore();
  int getSaveCount() const { return static_cast<int>(stateStack_.size()); }
  void restoreToCount(int count);

  void translate(float dx, float dy) { matrix_.preTranslate(dx, dy); }
  void scale(float sx, float sy) { matrix_.preScale(sx, sy); }
  void concat(const Matrix& matrix) { matrix_.preConcat(matrix); }
  void setMatrix(const Matrix& matrix) { matrix_ = matrix; }
  void resetMatrix() { matrix_ = Matrix::I(); }
  const Matrix& getMatrix() const { return matrix_; }

  void clipRect(const Rect& rect, bool antiAlias = false);
  void clipPath(const Path& path, bool antiAlias = false);
  const ClipStack& getClipStack() const { return clipStack_; }
  // No value while nothing limits drawing.
  std::optional<Rect> getClipBounds() const;

  void clear(const Color& color = Color::Transparent());
  void drawColor(const Color& color, BlendMode blendMode = BlendMode::SrcOver);
  void drawPaint(const CanvasPaint& paint);
  void drawLine(float x0, float y0, float x1, float y1, const CanvasPaint& paint);
  void drawRect(const Rect& rect, const CanvasPaint& paint);
  void drawOval(const Rect& oval, const CanvasPaint& paint);
  void drawCircle(float centerX, float centerY, float radius, const CanvasPaint& paint);
  void drawRRect(const RRect& rRect, const CanvasPaint& paint);
  void drawPath(const Path& path, const CanvasPaint& paint);
  void drawShape(std::shared_ptr<Shape> shape, const CanvasPaint& paint);
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling = {},
                 const CanvasPaint* paint = nullptr);
  void drawImage(std::shared_ptr<Image> image, float x, float y, const SamplingOptions& sampling = {},
                 const CanvasPaint* paint = nullptr);
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling = {}, const CanvasPaint* paint = nullptr,
                     SrcRectConstraint constraint = SrcRectConstraint::Fast, const Rect* imageRect = nullptr);
  void drawTextBlob(std::shared_ptr<TextBlob> textBlob, float x, float y, const CanvasPaint& paint);
  void drawPicture(std::shared_ptr<Picture> picture);
  void drawPicture(std::shared_ptr<Picture> picture, const Matrix* matrix, const CanvasPaint* paint);
  // Draws the image so that rect's top-left corner lands on the canvas origin, whatever the matrix.
  void drawBackdrop(std::shared_ptr<Image> image, const Rect& rect);

 private:
  void fillClip(const Paint& paint);
  void drawRectWith(const Rect& rect, const Matrix& matrix, const Paint& paint, const Stroke* stroke);
  void drawRRectWith(const RRect& rRect, const Matrix& matrix, const Paint& paint, const Stroke* stroke);
  void drawPathWith(const Path& path, const Matrix& matrix, const Paint& paint, const Stroke* stroke);
  void drawLineWith(const Point line[2], const Matrix& matrix, const Paint& paint, const Stroke& stroke);
  void drawImageWith(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix* extra,
                     const CanvasPaint* paint);
  void drawLayer(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, std::shared_ptr<ImageFilter> filter);

  DrawContext* drawContext_;
  Surface* surface_;
  Matrix matrix_;
  std::deque<std::unique_ptr<CanvasState>> stateStack_;
  ClipStack clipStack_;
};

}  // namespace vexa
