#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

class Canvas;
struct CanvasPaint;
class PathEffect;
class Shader;
class Shape;
class TextBlob;

// Equal rectangles and radii; the type, which follows from them, is not compared.
inline bool SameRRectGeometry(const RRect& a, const RRect& b) {
  for (int i = 0; i < 4; ++i) {
    if (!(a.radii[i].x == b.radii[i].x && a.radii[i].y == b.radii[i].y)) return false;
  }
  return a.rect == b.rect;
}

// Where a stroke lies relative to the outline it follows.
enum class StrokeAlign : int32_t { Center = 0, Inside = 1, Outside = 2 };

// The paint a content is recorded with. Style 0 fills, 1 strokes with `stroke`.
struct ContentPaint {
  Color color = Color::Black();
  std::shared_ptr<Shader> shader;
  BlendMode blendMode = BlendMode::SrcOver;
  int32_t style = 0;
  Stroke stroke;
};

// What a layer draws, recorded once and then asked for its bounds, hit tests, drawing below and
// above the layer's children, and its contour (its coverage drawn in opaque white). Immutable.
// A content without a colour is pure geometry: it only counts for bounds, hit tests and contours
// when the caller includes colourless contents, and never draws.
class LayerContent {
 public:
  enum class Type : int32_t {
    Rect = 0,
    RRect = 1,
    Path = 2,
    Shape = 3,
    Text = 4,
    Container = 5,
    Rects = 6,
    RRects = 7,
    Matrix = 8,
  };

  virtual ~LayerContent() = default;
  // Local bounds, stroke included.
  virtual Rect getBounds(bool includeColorless = false) const = 0;
  // Bounds of the exact geometry after the matrix.
  virtual Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const = 0;
  virtual bool hitTestPoint(float x, float y, bool includeColorless = false) const = 0;
  // Whether drawing the contour covers exactly the pixels drawing the content covers.
  virtual bool contourEqualsContent(bool includeColorless = false) const = 0;
  virtual bool hasBlendMode() const = 0;
  // Draws the part below the layer's children; true when a part above them remains.
  virtual bool drawDefault(Canvas* canvas, float alpha, bool antiAlias) const = 0;
  virtual void drawForeground(Canvas* canvas, float alpha, bool antiAlias) const = 0;
  virtual void drawContour(Canvas* canvas, bool antiAlias, bool includeColorless = false) const = 0;
  virtual Type type() const = 0;
  // Equal geometry, stroke and colour presence; colours, shaders and blend modes are not compared.
  virtual bool hasSameGeometry(const LayerContent* other) const {
    (void)other;
    return false;
  }
  virtual std::shared_ptr<Shader> getShader() const { return nullptr; }
  virtual bool hasColor() const { return false; }
};

// A content of one geometry and the paint it was recorded with; subclasses supply the geometry.
class PaintedContent : public LayerContent {
 public:
  explicit PaintedContent(const ContentPaint* paint);

  Rect getBounds(bool includeColorless = false) const override;
  bool contourEqualsContent(bool includeColorless = false) const override;
  bool hasBlendMode() const override { return blendMode_ != BlendMode::SrcOver; }
  bool drawDefault(Canvas* canvas, float alpha, bool antiAlias) const override;
  void drawForeground(Canvas*, float, bool) const override {}
  void drawContour(Canvas* canvas, bool antiAlias, bool includeColorless = false) const override;
  bool hasSameGeometry(const LayerContent* other) const override;
  std::shared_ptr<Shader> getShader() const override { return shader_; }
  bool hasColor() const override { return color_.has_value(); }

  const std::optional<Color>& color() const { return color_; }
  BlendMode blendMode() const { return blendMode_; }
  const Stroke* stroke() const { return stroke_.get(); }

 protected:
  virtual Rect onGetBounds() const = 0;
  virtual void onDraw(Canvas* canvas, const CanvasPaint& paint) const = 0;
  // `other` has the same type.
  virtual bool onHasSameGeometry(const LayerContent* other) const = 0;
  // Whether the stroke's reach on the bounds includes miter joins.
  virtual bool boundsIncludeMiter() const { return false; }
  // False when the content does not take part: a colourless one unless included, or alpha 0.
  bool hitGate(bool includeColorless) const;
  bool boundsGate(bool includeColorless) const { return color_.has_value() || includeColorless; }
  // The geometry's path stroked (when stroked), for tight bounds and hit tests.
  Path strokedPath(Path path) const;

  std::optional<Color> color_;
  std::shared_ptr<Shader> shader_;
  BlendMode blendMode_ = BlendMode::SrcOver;
  std::unique_ptr<Stroke> stroke_;
};

class RectContent final : public PaintedContent {
 public:
  RectContent(const Rect& rect, const ContentPaint* paint) : PaintedContent(paint), rect_(rect) {}
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::Rect; }
  const Rect& rect() const { return rect_; }

 protected:
  Rect onGetBounds() const override { return rect_; }
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  Rect rect_;
};

class RRectContent final : public PaintedContent {
 public:
  RRectContent(const RRect& rRect, const ContentPaint* paint) : PaintedContent(paint), rRect_(rRect) {}
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::RRect; }
  const RRect& rRect() const { return rRect_; }

 protected:
  Rect onGetBounds() const override { return rRect_.rect; }
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  RRect rRect_;
};

class PathContent final : public PaintedContent {
 public:
  PathContent(Path path, const ContentPaint* paint) : PaintedContent(paint), path_(std::move(path)) {}
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::Path; }
  const Path& path() const { return path_; }

 protected:
  Rect onGetBounds() const override { return path_.getBounds(); }
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;
  bool boundsIncludeMiter() const override { return true; }

 private:
  Path path_;
};

// A shape, optionally through a path effect, whose stroke may lie inside or outside its outline.
class ShapeContent final : public PaintedContent {
 public:
  ShapeContent(std::shared_ptr<Shape> shape, const ContentPaint* paint,
               std::shared_ptr<PathEffect> pathEffect = nullptr,
               StrokeAlign strokeAlign = StrokeAlign::Center);
  Rect getBounds(bool includeColorless = false) const override;
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::Shape; }
  const std::shared_ptr<Shape>& shape() const { return shape_; }
  StrokeAlign strokeAlign() const { return strokeAlign_; }

 protected:
  Rect onGetBounds() const override;
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  // The outline the stroke covers: after the path effect, at twice the width unless centred.
  Path strokedOutline() const;

  std::shared_ptr<Shape> shape_;
  std::shared_ptr<PathEffect> pathEffect_;
  StrokeAlign strokeAlign_ = StrokeAlign::Center;
  std::shared_ptr<Shape> effectShape_;
};

class TextContent final : public PaintedContent {
 public:
  TextContent(std::shared_ptr<TextBlob> textBlob, const Point& offset, const ContentPaint* paint);
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::Text; }

 protected:
  Rect onGetBounds() const override;
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  std::shared_ptr<TextBlob> textBlob_;
  float x_ = 0;
  float y_ = 0;
};

class RectsContent final : public PaintedContent {
 public:
  RectsContent(std::vector<Rect> rects, const ContentPaint* paint)
      : PaintedContent(paint), rects_(std::move(rects)) {}
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::Rects; }
  const std::vector<Rect>& rects() const { return rects_; }

 protected:
  Rect onGetBounds() const override;
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  std::vector<Rect> rects_;
};

class RRectsContent final : public PaintedContent {
 public:
  RRectsContent(std::vector<RRect> rRects, const ContentPaint* paint)
      : PaintedContent(paint), rRects_(std::move(rRects)) {}
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  Type type() const override { return Type::RRects; }
  const std::vector<RRect>& rRects() const { return rRects_; }

 protected:
  Rect onGetBounds() const override;
  void onDraw(Canvas* canvas, const CanvasPaint& paint) const override;
  bool onHasSameGeometry(const LayerContent* other) const override;

 private:
  std::vector<RRect> rRects_;
};

// One content under a matrix; never wraps a container.
class MatrixContent final : public LayerContent {
 public:
  MatrixContent(std::unique_ptr<LayerContent> content, const Matrix& matrix)
      : content_(std::move(content)), matrix_(matrix) {}
  Rect getBounds(bool includeColorless = false) const override;
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  bool contourEqualsContent(bool includeColorless = false) const override {
    return content_->contourEqualsContent(includeColorless);
  }
  bool hasBlendMode() const override { return content_->hasBlendMode(); }
  bool drawDefault(Canvas* canvas, float alpha, bool antiAlias) const override;
  void drawForeground(Canvas* canvas, float alpha, bool antiAlias) const override;
  void drawContour(Canvas* canvas, bool antiAlias, bool includeColorless = false) const override;
  Type type() const override { return Type::Matrix; }
  bool hasSameGeometry(const LayerContent* other) const override;
  std::shared_ptr<Shader> getShader() const override { return content_->getShader(); }
  bool hasColor() const override { return content_->hasColor(); }
  const LayerContent* content() const { return content_.get(); }
  const Matrix& matrix() const { return matrix_; }

 private:
  std::unique_ptr<LayerContent> content_;
  Matrix matrix_;
};

// Several contents in drawing order: those before `foregroundStart` below the layer's children,
// the others above. The contour lists name the members whose contours stand for all (empty: all).
class ContainerContent final : public LayerContent {
 public:
  ContainerContent(std::vector<std::unique_ptr<LayerContent>> contents, size_t foregroundStart,
                   std::vector<const LayerContent*> contourContents = {},
                   std::optional<std::vector<const LayerContent*>> coloredContourContents = std::nullopt)
      : contents_(std::move(contents)),
        foregroundStart_(foregroundStart),
        contourContents_(std::move(contourContents)),
        coloredContourContents_(std::move(coloredContourContents)) {}
  Rect getBounds(bool includeColorless = false) const override;
  Rect getTightBounds(const Matrix& matrix, bool includeColorless = false) const override;
  bool hitTestPoint(float x, float y, bool includeColorless = false) const override;
  bool contourEqualsContent(bool includeColorless = false) const override;
  bool hasBlendMode() const override;
  bool drawDefault(Canvas* canvas, float alpha, bool antiAlias) const override;
  void drawForeground(Canvas* canvas, float alpha, bool antiAlias) const override;
  void drawContour(Canvas* canvas, bool antiAlias, bool includeColorless = false) const override;
  Type type() const override { return Type::Container; }

  const std::vector<std::unique_ptr<LayerContent>>& contents() const { return contents_; }
  size_t foregroundStart() const { return foregroundStart_; }
  const std::vector<const LayerContent*>& contourContents() const { return contourContents_; }
  const std::optional<std::vector<const LayerContent*>>& coloredContourContents() const {
    return coloredContourContents_;
  }

 private:
  // The members the contour operations go over.
  std::vector<const LayerContent*> contourMembers(bool includeColorless) const;

  std::vector<std::unique_ptr<LayerContent>> contents_;
  size_t foregroundStart_ = 0;
  std::vector<const LayerContent*> contourContents_;
  std::optional<std::vector<const LayerContent*>> coloredContourContents_;
};

}  // namespace vexa
