#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/layers/layer_contour.h"

namespace vexa {

class ColorSpace;

// Replays a contour picture and accepts only draws that all fill one and the same path, so that
// a contour that is one shape can be used as exact geometry.
class ContourShapeProbe final : public DrawContext {
 public:
  // The one shape the picture fills, in the coordinates it was recorded in before the recording
  // scale; nothing when the draws are not all one plain filled path.
  static std::optional<ContourShape> Find(std::shared_ptr<Picture> picture, float scale);

  void drawFill(const Paint&) override { fail(); }
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  void drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) override { fail(); }
  void drawImage(std::shared_ptr<Image>, const SamplingOptions&, const Matrix&, const ClipStack&,
                 const Paint&) override {
    fail();
  }
  void drawImageRect(std::shared_ptr<Image>, const Rect&, const Rect&, const SamplingOptions&, const Matrix&,
                     const ClipStack&, const Paint&, SrcRectConstraint, const Rect*) override {
    fail();
  }
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) override;
  void drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip) override;
  void drawLayer(std::shared_ptr<Picture>, std::shared_ptr<ImageFilter>, const Matrix&, const ClipStack&,
                 const Paint&) override {
    fail();
  }

 private:
  enum class State : int32_t { Empty = 0, OneShape = 1, Failed = 2 };

  explicit ContourShapeProbe(float scale) : scale_(scale) {}
  void fail() { state_ = State::Failed; }
  bool aborted() const { return state_ == State::Failed; }
  // False (and the probe failed) for a draw a single filled shape cannot come from.
  bool acceptDraw(const ClipStack& clip, const Paint& paint, const Stroke* stroke);
  void recordPath(Path path, const Matrix& matrix, std::shared_ptr<Shape> shape);

  State state_ = State::Empty;
  Path path_;
  Matrix matrix_;
  std::shared_ptr<Shape> shape_;
  float scale_ = 1;
};

// The contour of a recorded content: an image of the picture over its bounds rounded outwards
// and, when the picture fills one shape, that shape. Null without a picture or image.
std::shared_ptr<LayerContour> MakeLayerContour(std::shared_ptr<Picture> picture, float scale,
                                               std::shared_ptr<ColorSpace> colorSpace);

}  // namespace vexa
