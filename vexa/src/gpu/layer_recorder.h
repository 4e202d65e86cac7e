#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/layer_content.h"

namespace vexa {

class PathEffect;
class Shader;
class Shape;
class TextBlob;

// Whether a content draws below (Background) or above (Foreground) the layer's children.
enum class LayerPlacement : int32_t { Background = 0, Foreground = 1 };

// The paint of one recorded command.
struct LayerPaint {
  Color color = Color::Black();
  std::shared_ptr<Shader> shader;
  BlendMode blendMode = BlendMode::SrcOver;
  int32_t style = 0;  // 0 fill, 1 stroke
  Stroke stroke;
  StrokeAlign strokeAlign = StrokeAlign::Center;
  std::shared_ptr<PathEffect> pathEffect;
  LayerPlacement placement = LayerPlacement::Background;

  // A stroke that is not centred or goes through a path effect needs a shape content.
  bool isShapeOnly() const {
    return style == 1 && (strokeAlign != StrokeAlign::Center || pathEffect != nullptr);
  }
  ContentPaint toContentPaint() const { return {color, shader, blendMode, style, stroke}; }
};

// Turns what a layer draws into immutable contents: consecutive simple shapes with the same paint
// and matrix batch into one content, and paths and shapes that are really rectangles, rounded
// rectangles, ovals or stroked lines are recorded as those simpler kinds. Used once.
class LayerRecorder {
 public:
  LayerRecorder() = default;
  LayerRecorder(const LayerRecorder&) = delete;
  LayerRecorder& operator=(const LayerRecorder&) = delete;

  void setMatrix(const Matrix& matrix) { matrix_ = matrix; }
  void resetMatrix() { matrix_ = Matrix::I(); }

  // A null paint records colourless geometry.
  void addRect(const Rect& rect, const LayerPaint* paint = nullptr);
  void addRRect(const RRect& rRect, const LayerPaint* paint = nullptr);
  void addPath(const Path& path, const LayerPaint* paint = nullptr);
  void addShape(std::shared_ptr<Shape> shape, const LayerPaint* paint = nullptr);
  void addTextBlob(std::shared_ptr<TextBlob> textBlob, float x, float y, const LayerPaint* paint = nullptr);

  // Null when nothing was recorded.
  std::unique_ptr<LayerContent> finishRecording();

 private:
  enum class PendingKind : int32_t { None = 0, Rects = 1, RRects = 2, Shape = 3 };

  bool canAppend(PendingKind kind, const LayerPaint* paint, const Matrix& matrix) const;
  void flushPending(PendingKind kind, const LayerPaint* paint, const Matrix& matrix);
  void append(std::unique_ptr<LayerContent> content, const std::optional<LayerPaint>& paint,
              const Matrix& matrix);
  void recordRect(const Rect& rect, const LayerPaint* paint, const Matrix& matrix);
  void recordRRect(const RRect& rRect, const LayerPaint* paint, const Matrix& matrix);
  void recordShapeOnly(std::shared_ptr<Shape> shape, const LayerPaint* paint, const Matrix& matrix);
  void recordPath(const Path& path, const LayerPaint* paint, const Matrix& matrix);
  bool recordSimplePath(const Path& path, const LayerPaint* paint, const Matrix& matrix);

  Matrix matrix_;
  std::vector<std::unique_ptr<LayerContent>> contents_;
  std::vector<std::unique_ptr<LayerContent>> foregroundContents_;
  PendingKind pendingKind_ = PendingKind::None;
  std::optional<LayerPaint> pendingPaint_;
  Matrix pendingMatrix_;
  std::vector<Rect> pendingRects_;
  std::vector<RRect> pendingRRects_;
  std::shared_ptr<Shape> pendingShape_;
};

}  // namespace vexa
