#pragma once

#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/paint.h"

namespace vexa {

// Draws the single draw of a picture straight into `target` with a layer's paint merged into the
// draw's own, so that the layer needs no offscreen target. `drawn()` tells afterwards whether the
// draw went through; when it did not, the caller draws the layer offscreen.
class LayerPaintContext : public DrawContext {
 public:
  LayerPaintContext(DrawContext* target, const Paint& layerPaint)
      : target_(target), layerPaint_(layerPaint) {}

  bool drawn() const { return drawn_; }

  void drawFill(const Paint& paint) override;
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                const Paint& paint) override;
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Matrix& matrix, const ClipStack& clip,
                     const Paint& paint, SrcRectConstraint constraint, const Rect* extra) override;
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) override;
  // Nested pictures are left to the offscreen path.
  void drawPicture(std::shared_ptr<Picture>, const Matrix&, const ClipStack&) override {}
  void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;

  // Whether a draw in `mode` over a transparent layer leaves exactly its source there, so that
  // drawing it straight under the layer's mode gives what the layer would.
  static bool LeavesSourceOverTransparent(BlendMode mode);

 private:
  // The draw's paint with the layer's alpha, blend mode and colour filter merged in; false when
  // the draw's own blend mode cannot be replaced.
  bool mergePaint(const Paint& paint, Paint* merged) const;

  DrawContext* target_;
  Paint layerPaint_;
  bool drawn_ = false;
};

}  // namespace vexa
